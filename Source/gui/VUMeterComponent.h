#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KavexTorvaAudioProcessor;

// The IN/OUT level meter between the input and output knobs; polls the processor's
// published levels every 16 ms.
class VUMeterComponent : public juce::Component, private juce::Timer
{
public:
    explicit VUMeterComponent (KavexTorvaAudioProcessor&);
    ~VUMeterComponent() override;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    KavexTorvaAudioProcessor& audioProcessor;
    float displayedInputLevel = 0.0f, displayedOutputLevel = 0.0f;
};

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

    // Lets the tests tick the timer and read what it eased to.
    friend struct MeterComponentProbe;
};

namespace kavex
{
// d moves a fraction k of the way to t each tick: the rising k when t is above d, else the falling one.
float easeTowards (float displayed, float target, float risingK, float fallingK);

// The two IN/OUT columns of two bars each; levels are linear 0 ... 1.
void paintLevelMeter (juce::Graphics&, float width, float height, float inputLevel, float outputLevel);
} // namespace kavex

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KavexTorvaAudioProcessor;

// The glowing heat strip across the panel; polls the processor's heat and input level
// every 16 ms.
class TorvaHeroComponent : public juce::Component, private juce::Timer
{
public:
    explicit TorvaHeroComponent (KavexTorvaAudioProcessor&);
    ~TorvaHeroComponent() override;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    KavexTorvaAudioProcessor& audioProcessor;
    float displayedHeat = 0.0f, displayedInputLevel = 0.0f;
};

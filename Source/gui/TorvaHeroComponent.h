#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KavexTorvaAudioProcessor;

// The glowing heat strip across the panel; polls the processor's heat and input level
// every 16 ms and repaints only when what it shows has moved.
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

    // Lets the tests tick the timer and read what it eased to.
    friend struct MeterComponentProbe;
};

namespace kavex
{
// The glowing tube: fill length follows heat, gloss brightens with the input level.
void paintHeroStrip (juce::Graphics&, float width, float height, float heat, float inputLevel);

// Where a strip of that size draws its panel, its inner field and the track the heat fill
// runs along, and the area that changes with heat and input level.
struct HeroLayout
{
    juce::Rectangle<float> panel, field, track, animated;
};

HeroLayout layoutHeroStrip (float width, float height);
} // namespace kavex

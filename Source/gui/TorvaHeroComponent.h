#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KavexTorvaAudioProcessor;

// The glowing heat strip across the panel; its shown heat and input level follow the
// processor's in 16 ms steps, and it repaints only when what it shows has moved.
class TorvaHeroComponent : public juce::Component
{
public:
    explicit TorvaHeroComponent (KavexTorvaAudioProcessor&);

    void paint (juce::Graphics&) override;

    // One 16 ms step: reads the published heat and input level, eases towards them and
    // repaints the field if either moved. The editor calls it from the window's frames.
    void advance();

    // While the effect is bypassed the strip is dimmed and shows no heat: the processor
    // still measures the saturation that is not heard.
    void setBypassed (bool isBypassed);

private:
    KavexTorvaAudioProcessor& audioProcessor;
    float displayedHeat = 0.0f, displayedInputLevel = 0.0f;
    bool bypassed = false;

    // Lets the tests read what it eased to.
    friend struct MeterComponentProbe;
};

namespace kavex
{
// The glowing tube: fill length follows heat, gloss brightens with the input level; a
// dimmed strip is drawn darker.
void paintHeroStrip (juce::Graphics&, float width, float height, float heat, float inputLevel, bool dimmed = false);

// Where a strip of that size draws its panel, its inner field and the track the heat fill
// runs along, and the area that changes with heat and input level.
struct HeroLayout
{
    juce::Rectangle<float> panel, field, track, animated;
};

HeroLayout layoutHeroStrip (float width, float height);
} // namespace kavex

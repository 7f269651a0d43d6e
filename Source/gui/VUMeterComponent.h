#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KavexTorvaAudioProcessor;

// The IN/OUT level meter between the input and output knobs, each column a left and a
// right bar; its shown levels follow the processor's published ones in 16 ms steps, and
// it repaints only when what it shows has moved.
class VUMeterComponent : public juce::Component
{
public:
    explicit VUMeterComponent (KavexTorvaAudioProcessor&);

    void paint (juce::Graphics&) override;

    // One 16 ms step: reads the published levels, eases towards them and repaints the bars
    // that moved. The editor calls it from the window's frames, with the heat strip's.
    void advance();

private:
    KavexTorvaAudioProcessor& audioProcessor;
    float displayedInputLevel[2]{}, displayedOutputLevel[2]{}; // left, right

    // Lets the tests read what it eased to.
    friend struct MeterComponentProbe;
};

namespace kavex
{
// d moves a fraction k of the way to t each tick: the rising k when t is above d, else the falling one.
float easeTowards (float displayed, float target, float risingK, float fallingK);

// The same step, landing on the target once it is closer than snapDistance, the change
// that one pixel or one alpha step of the drawing stands for; the eased value then stops
// moving and no longer asks for a repaint. A snapDistance of 0 never snaps.
float easeAndSnap (float displayed, float target, float risingK, float fallingK, float snapDistance);

struct StereoLevels
{
    float inputLeft = 0.0f, inputRight = 0.0f, outputLeft = 0.0f, outputRight = 0.0f;
};

// Where a meter of that size draws its bars (IN left, IN right, OUT left, OUT right) and
// its two captions.
struct LevelMeterLayout
{
    juce::Rectangle<float> bars[4], captions[2];
};

LevelMeterLayout layoutLevelMeter (float width, float height);

// The two IN/OUT columns, each a left and a right bar; levels are linear 0 ... 1.
void paintLevelMeter (juce::Graphics&, float width, float height, const StereoLevels&);
} // namespace kavex

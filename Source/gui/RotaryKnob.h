#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The knob face: a ring of ticks around a disc that shows one frame of a film strip.
// Angles follow the framework's rotary convention: 0 at 12 o'clock, growing clockwise.
namespace kavex
{
struct TickRing
{
    int count = 11;
    int emphasised = -1; // the tick pointing straight up, drawn longer and brighter; -1 when none
};

// Picks the tick spacing (8 to 32 intervals) that puts one tick exactly, or as nearly
// as possible, at 12 o'clock; among equally good ones the spacing nearest 18 degrees.
TickRing computeTickRing (float startAngle, float endAngle);

struct FilmStrip
{
    enum class Layout
    {
        vertical,
        horizontal,
        single
    };

    Layout layout = Layout::single;
    int numFrames = 1;
    int frameSize = 0;
};

FilmStrip describeFilmStrip (int imageWidth, int imageHeight);

// Strips of three or more frames never show their first and last frame.
int chooseFilmStripFrame (int numFrames, float proportion);

// The slider's value as a linear proportion of its range, or the framework's position
// when the range is empty; limited to 0 ... 1.
float rotaryProportion (const juce::Slider&, float fallbackPosition);

struct RotaryKnobState
{
    float proportion = 0.0f;
    float startAngle = juce::MathConstants<float>::pi * 1.2f;
    float endAngle = juce::MathConstants<float>::pi * 2.8f;
    bool enabled = true;
    // Where a learned controller holds the sound, 0 ... 1 of the sweep, drawn as a second
    // pointer outside the tick ring; none while no controller is in charge.
    std::optional<float> learnedProportion;
};

// The slider property that carries the learned proportion to the drawing (a number, or
// absent while no controller is in charge).
inline const juce::Identifier kLearnedProportionProperty{ "learnedProportion" };

// The second pointer's colour and its reach, in knob radii.
inline const juce::Colour kLearnedPointerColour{ 0xff33c4ff };
inline constexpr float kLearnedPointerInner = 0.78f, kLearnedPointerOuter = 0.96f;

void drawRotaryKnob (juce::Graphics&, juce::Rectangle<int> bounds, const RotaryKnobState&, const juce::Image& knobImage);

// Which film strip a knob's component id asks for; invalid for ids that have none.
juce::Image knobImageForComponentId (const juce::String& componentId);
} // namespace kavex

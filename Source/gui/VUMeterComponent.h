#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class KavexTorvaAudioProcessor;

// The IN/OUT level meter between the input and output knobs: each column a left and a
// right bar in dBFS with a peak-hold line, a clip light above them that stays lit until
// clicked, and the dB scale between the columns. Its shown levels follow the processor's
// published ones in 16 ms steps, and it repaints only what has moved.
class VUMeterComponent : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    explicit VUMeterComponent (KavexTorvaAudioProcessor&);

    void paint (juce::Graphics&) override;
    // Only the clip lights take the mouse; elsewhere clicks go to what lies below.
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;

    // One step: reads the published levels and takes the sample peaks the processor
    // gathered since the last step, eases the bars, moves the peak holds, lights the
    // clip lights, and repaints what moved. The editor calls it from the window's frames,
    // with the heat strip's.
    void advance();

    // While the effect is bypassed the bars are drawn dimmed.
    void setDimmed (bool shouldBeDimmed);

    bool isClipLit (int column) const noexcept { return clipped[(size_t) column]; }

    static constexpr double kStepSeconds = 0.016;
    // A peak-hold line stays this long, then falls at kHoldFallDbPerSecond.
    static constexpr double kPeakHoldSeconds = 1.5;
    static constexpr float kHoldFallDbPerSecond = 20.0f;

private:
    KavexTorvaAudioProcessor& audioProcessor;
    // IN left, IN right, OUT left, OUT right.
    std::array<float, 4> displayed{}, hold{};
    std::array<double, 4> holdAge{};
    std::array<bool, 2> clipped{};
    bool dimmed = false;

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

// The meter's scale: its bottom, and the marks written beside the bars.
inline constexpr float kMeterFloorDb = -60.0f;
inline constexpr std::array<float, 5> kMeterScaleMarksDb{ 0.0f, -6.0f, -12.0f, -24.0f, -48.0f };

// How much of a bar a linear level lights: 0 at the floor and below, 1 at 0 dBFS and above,
// linear in dB between.
float meterFraction (float linearLevel) noexcept;

// What the meter shows, in linear levels: IN left, IN right, OUT left, OUT right. A hold
// of 0 draws no hold line.
struct MeterReadings
{
    std::array<float, 4> levels{}, holds{};
    std::array<bool, 2> clipped{}; // IN, OUT
    bool dimmed = false;
};

// Where a meter of that size draws its bars (IN left, IN right, OUT left, OUT right), its
// two captions, its two clip lights and its scale.
struct LevelMeterLayout
{
    juce::Rectangle<float> bars[4], captions[2], clipLights[2], scale;
};

LevelMeterLayout layoutLevelMeter (float width, float height);

// The y of a level in dB on a bar of that area.
float meterLevelY (juce::Rectangle<float> bar, float db) noexcept;

void paintLevelMeter (juce::Graphics&, float width, float height, const MeterReadings&);
} // namespace kavex

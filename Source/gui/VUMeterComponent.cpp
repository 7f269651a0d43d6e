/*
 * Draws a stereo input and output level meter and moves it one fixed time step per call. Each step
 * reads levels and peaks from the processor's atomics, updates the eased levels, hold lines and
 * clip flags, and requests repaints just for the rectangles that changed. Painting, hit testing
 * and those repaint requests all derive their rectangles from the same layout function, so they
 * agree at whatever size the component has. Levels stay linear in the state and are turned into dB
 * fractions when drawn or compared in pixels.
 */
#include "VUMeterComponent.h"

#include "AssetLoaders.h"
#include "Palette.h"

#include "../PluginProcessor.h"

#include <cmath>

namespace
{
// Fractions of the remaining distance covered per step: from 0 towards 1 a bar shows 0.76, then
// 0.9424; from 1 towards 0 it shows 0.58, then 0.3364.
constexpr float kRisingK = 0.76f, kFallingK = 0.42f;
// A dimmed bar keeps this share of its brightness.
constexpr float kDimmedBrightness = 0.42f;
constexpr float kClipLightHeight = 5.0f, kClipLightGap = 4.0f;

const juce::Colour kTrough{ 0xff060708 };
const juce::Colour kHoldLine{ 0xffffc46a };
const juce::Colour kClipLit{ 0xffff2a1a }, kClipUnlit{ 0xff2b1412 };
const juce::Colour kScaleTick{ 0xffd8c39a };

juce::Colour dimmedIf (juce::Colour c, bool dimmed)
{
    return dimmed ? c.withMultipliedBrightness (kDimmedBrightness) : c;
}

// Paints from back to front: trough, lit part, hold line. The trough is never dimmed, and the hold
// line comes last so that it stays visible over a lit bar.
void paintBar (juce::Graphics& g, juce::Rectangle<float> bar, float level, float hold, bool dimmed)
{
    if (bar.isEmpty())
        return;

    g.setColour (kTrough);
    g.fillRoundedRectangle (bar, 1.5f);

    const auto h = bar.getHeight();
    const auto f = h * kavex::meterFraction (level);

    if (f > 0.0f)
    {
        // The gradient spans the lit part only, so a short bar still runs bright to dark.
        const auto midX = bar.getCentreX();
        g.setGradientFill ({ dimmedIf (juce::Colour (0xffff4020), dimmed), midX, bar.getBottom(),
            dimmedIf (juce::Colour (0xffb01008), dimmed), midX, bar.getBottom() - f, false });
        g.fillRoundedRectangle (bar.withTop (bar.getBottom() - f), 1.4f);
    }

    if (const auto holdFraction = kavex::meterFraction (hold); holdFraction > 0.0f)
    {
        // The line is 2 px thick and hangs down from y, so the lower limit keeps it inside the bar
        // when the hold is just above the floor.
        const auto y = juce::jlimit (bar.getY(), bar.getBottom() - 2.0f, bar.getBottom() - h * holdFraction);
        g.setColour (dimmedIf (kHoldLine, dimmed));
        g.fillRect (bar.getX(), y, bar.getWidth(), 2.0f);
    }
}

void paintClipLight (juce::Graphics& g, juce::Rectangle<float> light, bool lit)
{
    if (light.isEmpty())
        return;

    g.setColour (lit ? kClipLit : kClipUnlit);
    g.fillRoundedRectangle (light, 1.5f);
}

// The bar supplies only the vertical mapping. The marks fit both columns because their bars share
// the same top and height.
void paintScale (juce::Graphics& g, juce::Rectangle<float> scale, juce::Rectangle<float> bar)
{
    if (scale.getWidth() < 8.0f || bar.isEmpty())
        return;

    g.setFont (kavex::makeBodyMonoFont (7.5f, juce::Font::bold, 0.0f));

    for (const auto db : kavex::kMeterScaleMarksDb)
    {
        // Whole pixel rows, so that the mark is one crisp line.
        const auto y = std::floor (kavex::meterLevelY (bar, db));
        g.setColour (kScaleTick);
        g.fillRect (scale.getX() + 1.0f, y, 3.0f, 1.0f);
        g.fillRect (scale.getRight() - 4.0f, y, 3.0f, 1.0f);

        g.setColour (kavex::kLabelTone.withAlpha ((juce::uint8) 0xc8));
        // The text box reaches from 4 px above the tick to 5 px below it, so the 0 dB label sticks
        // out above the bar's top.
        g.drawText (juce::String (juce::roundToInt (db)), juce::Rectangle<float> (scale.getX() + 4.0f, y - 4.0f, scale.getWidth() - 8.0f, 9.0f),
            juce::Justification::centred, false);
    }
}

// The order is that of the layout's bars and of the peak list in advance(); all three are indexed
// together. The four loads are separate, so they need not stem from the same audio block.
std::array<float, 4> targetsOf (const KavexTorvaAudioProcessor& p)
{
    return { p.inputLevelLeft.load(), p.inputLevelRight.load(), p.outputLevelLeft.load(), p.outputLevelRight.load() };
}
} // namespace

namespace kavex
{
float meterFraction (float linearLevel) noexcept
{
    // Written as a negated comparison so that NaN also counts as silence, along with zero and
    // negative values, and never reaches the logarithm.
    if (! (linearLevel > 0.0f))
        return 0.0f;

    const auto db = 20.0f * std::log10 (linearLevel);
    // With the floor at -60 dB, a level of -30 dB gives (-30 + 60) / 60 = 0.5.
    return juce::jlimit (0.0f, 1.0f, (db - kMeterFloorDb) / -kMeterFloorDb);
}

// Takes dB where meterFraction takes a linear level, but maps it the same way, so ticks line up
// with the bars. On a bar 100 px high, -12 dB lies 80 px above the bottom.
float meterLevelY (juce::Rectangle<float> bar, float db) noexcept
{
    const auto fraction = juce::jlimit (0.0f, 1.0f, (db - kMeterFloorDb) / -kMeterFloorDb);
    return bar.getBottom() - fraction * bar.getHeight();
}

// At 100 by 200 the columns are 40 wide, starting at x = 2 and x = 58. In the first, the bars are
// 8 wide at x = 10 and x = 26, and the scale fills x = 34 to 66. Sizes are clamped at zero, so a
// component that is too small gets empty rectangles, which the painters skip.
LevelMeterLayout layoutLevelMeter (float width, float height)
{
    const auto a = juce::jmax (0.0f, width - 4.0f), b = juce::jmax (0.0f, height - 12.0f);
    const auto cw = juce::jmax (0.0f, juce::jmin (a, (a - 16.0f) / 2.0f));
    const auto gap = juce::jmin (a - cw, 16.0f);
    const juce::Rectangle<float> columns[] = { { 2.0f, 6.0f, cw, b }, { 2.0f + cw + gap, 6.0f, juce::jmax (0.0f, a - cw - gap), b } };

    LevelMeterLayout layout;
    for (size_t c = 0; c < 2; ++c)
    {
        const auto x = columns[c].getX(), y = columns[c].getY(), w = columns[c].getWidth(), h = columns[c].getHeight();
        const auto ch = juce::jmin (h, 16.0f);
        // The clip light sits over both bars, the bars below it.
        const auto top = juce::jmin (h - ch, kClipLightHeight + kClipLightGap);
        const auto bh = juce::jmax (0.0f, h - ch - top);
        const auto bars = juce::jmax (0.0f, w - 16.0f);
        const auto b1 = juce::jmin (bars, (bars - 8.0f) / 2.0f);
        const auto s = juce::jmin (bars - b1, 8.0f);

        layout.bars[2 * c] = { x + 8.0f, y + top, juce::jmax (0.0f, b1), bh };
        layout.bars[2 * c + 1] = { x + 8.0f + b1 + s, y + top, juce::jmax (0.0f, bars - b1 - s), bh };
        layout.clipLights[c] = { x + 8.0f, y, bars, juce::jmin (kClipLightHeight, top) };
        layout.captions[c] = { x, y + h - ch, w, ch };
    }

    const auto& inRight = layout.bars[1];
    layout.scale = { inRight.getRight(), inRight.getY(), juce::jmax (0.0f, layout.bars[2].getX() - inRight.getRight()), inRight.getHeight() };
    return layout;
}

float easeTowards (float displayed, float target, float risingK, float fallingK)
{
    return displayed + (target > displayed ? risingK : fallingK) * (target - displayed);
}

float easeAndSnap (float displayed, float target, float risingK, float fallingK, float snapDistance)
{
    const auto eased = easeTowards (displayed, target, risingK, fallingK);
    // The comparison is strict, which is why a snap distance of 0 leaves the eased value alone.
    return std::abs (target - eased) < snapDistance ? target : eased;
}

void paintLevelMeter (juce::Graphics& g, float width, float height, const MeterReadings& readings)
{
    const auto layout = layoutLevelMeter (width, height);

    // A frame usually repaints only some bars; the others would still cost their edge
    // tables inside the clip's bounds before being clipped away entirely.
    for (size_t i = 0; i < 4; ++i)
        if (g.clipRegionIntersects (layout.bars[i].getSmallestIntegerContainer()))
            paintBar (g, layout.bars[i], readings.levels[i], readings.holds[i], readings.dimmed);

    for (size_t c = 0; c < 2; ++c)
        if (g.clipRegionIntersects (layout.clipLights[c].getSmallestIntegerContainer()))
            paintClipLight (g, layout.clipLights[c], readings.clipped[c]);

    // Widened by 5 px above and below because the outermost labels overhang the scale's rectangle;
    // otherwise a repaint touching just the overhang would leave them out.
    if (g.clipRegionIntersects (layout.scale.getSmallestIntegerContainer().expanded (0, 5)))
        paintScale (g, layout.scale, layout.bars[1]);

    g.setColour (kLabelTone);
    g.setFont (makeBodyMonoFont (8.8f, juce::Font::bold, 0.01f));
    for (size_t c = 0; c < 2; ++c)
        if (const auto caption = layout.captions[c].toNearestInt(); g.clipRegionIntersects (caption))
            g.drawText (c == 0 ? "IN" : "OUT", caption, juce::Justification::centred, false);
}
} // namespace kavex

VUMeterComponent::VUMeterComponent (KavexTorvaAudioProcessor& p)
    : audioProcessor (p)
{
    setInterceptsMouseClicks (true, false);
    setTooltip ("Lit when a sample reached 0 dBFS; click to reset");
}

void VUMeterComponent::paint (juce::Graphics& g)
{
    // The values are matched by position, so their order must follow the fields of MeterReadings.
    kavex::paintLevelMeter (g, (float) getWidth(), (float) getHeight(), { displayed, hold, clipped, dimmed });
}

bool VUMeterComponent::hitTest (int x, int y)
{
    const auto layout = kavex::layoutLevelMeter ((float) getWidth(), (float) getHeight());

    // The margin turns a light 5 px high into a target 11 px high. Empty lights are ruled out
    // first, since widening would give them an area to click.
    for (const auto& light : layout.clipLights)
        if (! light.isEmpty() && light.expanded (2.0f, 3.0f).contains ((float) x, (float) y))
            return true;

    return false;
}

void VUMeterComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto layout = kavex::layoutLevelMeter ((float) getWidth(), (float) getHeight());

    for (size_t c = 0; c < 2; ++c)
    {
        // Uses the same margins as hitTest, so each click let through on a lit light resets it.
        // The next peak at full scale lights it again.
        if (clipped[c] && layout.clipLights[c].expanded (2.0f, 3.0f).contains (e.position))
        {
            clipped[c] = false;
            repaint (layout.clipLights[c].getSmallestIntegerContainer());
        }
    }
}

void VUMeterComponent::setDimmed (bool shouldBeDimmed)
{
    if (dimmed == shouldBeDimmed)
        return;

    dimmed = shouldBeDimmed;
    const auto layout = kavex::layoutLevelMeter ((float) getWidth(), (float) getHeight());

    // Clip lights, scale and captions look the same when dimmed, so the bars alone need
    // repainting.
    for (const auto& bar : layout.bars)
        repaint (bar.getSmallestIntegerContainer());
}

// Each call counts as 16 ms whatever time has really passed, so the caller's rate sets the speed
// of the easing, the hold and its fall.
void VUMeterComponent::advance()
{
    const auto layout = kavex::layoutLevelMeter ((float) getWidth(), (float) getHeight());
    const auto barHeight = layout.bars[0].getHeight();
    const auto targets = targetsOf (audioProcessor);
    std::atomic<float>* const peaks[] = { &audioProcessor.inputPeakLeft, &audioProcessor.inputPeakRight,
        &audioProcessor.outputPeakLeft, &audioProcessor.outputPeakRight };
    // The factor for one step: 20 dB per second over 0.016 s is 0.32 dB, or about 0.964. A hold
    // line falls from 0 dB to the floor in about 3 seconds.
    const auto holdFall = std::pow (10.0f, -kHoldFallDbPerSecond * (float) kStepSeconds / 20.0f);
    // Where a level is drawn, in pixels; without a bar to draw into nothing snaps.
    const auto pixel = [barHeight] (float level)
    { return std::floor (kavex::meterFraction (level) * barHeight); };

    for (size_t i = 0; i < displayed.size(); ++i)
    {
        // Eased in linear level as ever; it lands on its target once both are drawn in
        // the same pixel row, and then stops asking for repaints.
        auto next = kavex::easeTowards (displayed[i], targets[i], kRisingK, kFallingK);

        // Compared in pixel rows, not by a fixed linear distance, because on a dB scale the same
        // linear difference covers more rows at low levels.
        if (barHeight >= 1.0f && juce::exactlyEqual (pixel (next), pixel (targets[i])))
            next = targets[i];

        // Taken, so that the next block starts a new maximum: nothing between two steps is lost.
        const auto peak = peaks[i]->exchange (0.0f);
        auto nextHold = hold[i];

        // An equal peak also restarts the wait, so a steady tone holds its line in place, and in
        // silence 0 >= 0 keeps the age at zero.
        if (peak >= nextHold)
        {
            nextHold = peak;
            holdAge[i] = 0.0;
        }
        else if ((holdAge[i] += kStepSeconds) > kPeakHoldSeconds)
        {
            // The line never falls below the current peak. The age keeps growing here, so the fall
            // continues without a new wait until a peak reaches the line.
            nextHold = juce::jmax (peak, nextHold * holdFall);

            // Below the floor the line is invisible; setting it to exactly 0 ends the decay and
            // the repaints it would go on requesting.
            if (kavex::meterFraction (nextHold) <= 0.0f)
                nextHold = 0.0f;
        }

        // Halving the index maps bars 0 and 1 to IN, 2 and 3 to OUT, so either channel lights the
        // shared light. Nothing in this step turns it off.
        if (peak >= 1.0f && ! clipped[i / 2])
        {
            clipped[i / 2] = true;
            repaint (layout.clipLights[i / 2].getSmallestIntegerContainer());
        }

        // Only the bars that moved are drawn again; the troughs' rounded corners stay inside.
        if (! juce::exactlyEqual (next, displayed[i]) || ! juce::exactlyEqual (nextHold, hold[i]))
            repaint (layout.bars[i].getSmallestIntegerContainer());

        displayed[i] = next;
        hold[i] = nextHold;
    }
}

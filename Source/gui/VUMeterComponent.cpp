#include "VUMeterComponent.h"

#include "AssetLoaders.h"
#include "Palette.h"

#include "../PluginProcessor.h"

namespace
{
constexpr float kRisingK = 0.76f, kFallingK = 0.42f;

void paintBar (juce::Graphics& g, juce::Rectangle<float> bar, float level)
{
    if (bar.isEmpty())
        return;

    g.setColour (juce::Colour (0xff060708));
    g.fillRoundedRectangle (bar, 1.5f);

    const auto h = bar.getHeight();
    const auto f = juce::jmin (h, h * juce::jlimit (0.0f, 1.0f, level));

    if (f <= 0.0f)
        return;

    // The gradient spans the lit part only, so a short bar still runs bright to dark.
    const auto midX = bar.getCentreX();
    g.setGradientFill ({ juce::Colour (0xffff4020), midX, bar.getBottom(),
        juce::Colour (0xffb01008), midX, bar.getBottom() - f, false });
    g.fillRoundedRectangle (bar.withTop (bar.getBottom() - f), 1.4f);
}
} // namespace

namespace kavex
{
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
        const auto bh = juce::jmax (0.0f, h - ch);
        const auto bars = juce::jmax (0.0f, w - 16.0f);
        const auto b1 = juce::jmin (bars, (bars - 8.0f) / 2.0f);
        const auto s = juce::jmin (bars - b1, 8.0f);

        layout.bars[2 * c] = { x + 8.0f, y, juce::jmax (0.0f, b1), bh };
        layout.bars[2 * c + 1] = { x + 8.0f + b1 + s, y, juce::jmax (0.0f, bars - b1 - s), bh };
        layout.captions[c] = { x, y + h - ch, w, ch };
    }
    return layout;
}

float easeTowards (float displayed, float target, float risingK, float fallingK)
{
    return displayed + (target > displayed ? risingK : fallingK) * (target - displayed);
}

float easeAndSnap (float displayed, float target, float risingK, float fallingK, float snapDistance)
{
    const auto eased = easeTowards (displayed, target, risingK, fallingK);
    return std::abs (target - eased) < snapDistance ? target : eased;
}

void paintLevelMeter (juce::Graphics& g, float width, float height, const StereoLevels& levels)
{
    const auto layout = layoutLevelMeter (width, height);
    const float barLevels[] = { levels.inputLeft, levels.inputRight, levels.outputLeft, levels.outputRight };

    // A frame usually repaints only some bars; the others would still cost their edge
    // tables inside the clip's bounds before being clipped away entirely.
    for (size_t i = 0; i < 4; ++i)
        if (g.clipRegionIntersects (layout.bars[i].getSmallestIntegerContainer()))
            paintBar (g, layout.bars[i], barLevels[i]);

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
    setInterceptsMouseClicks (false, false);
}

void VUMeterComponent::paint (juce::Graphics& g)
{
    kavex::paintLevelMeter (g, (float) getWidth(), (float) getHeight(),
        { displayedInputLevel[0], displayedInputLevel[1], displayedOutputLevel[0], displayedOutputLevel[1] });
}

void VUMeterComponent::advance()
{
    // One pixel of bar height; without a bar to draw into there is nothing to snap to.
    const auto layout = kavex::layoutLevelMeter ((float) getWidth(), (float) getHeight());
    const auto barHeight = layout.bars[0].getHeight();
    const auto snap = barHeight >= 1.0f ? 1.0f / barHeight : 0.0f;
    const std::atomic<float>* const targets[] = { &audioProcessor.inputLevelLeft, &audioProcessor.inputLevelRight,
        &audioProcessor.outputLevelLeft, &audioProcessor.outputLevelRight };
    float* const displayed[] = { &displayedInputLevel[0], &displayedInputLevel[1], &displayedOutputLevel[0], &displayedOutputLevel[1] };

    // Only the bars that moved are drawn again; the troughs' rounded corners stay inside.
    for (size_t i = 0; i < std::size (displayed); ++i)
    {
        const auto next = kavex::easeAndSnap (*displayed[i], targets[i]->load(), kRisingK, kFallingK, snap);

        if (! juce::exactlyEqual (next, *displayed[i]))
            repaint (layout.bars[i].getSmallestIntegerContainer());

        *displayed[i] = next;
    }
}

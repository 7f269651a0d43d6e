#include "VUMeterComponent.h"

#include "AssetLoaders.h"
#include "Palette.h"

#include "../PluginProcessor.h"

namespace
{
constexpr int kRefreshMs = 16;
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

void paintColumn (juce::Graphics& g, juce::Rectangle<float> column, float left, float right, const juce::String& caption)
{
    const auto x = column.getX(), y = column.getY(), w = column.getWidth(), h = column.getHeight();
    const auto ch = juce::jmin (h, 16.0f);
    const auto bh = juce::jmax (0.0f, h - ch);
    const auto a = juce::jmax (0.0f, w - 16.0f);
    const auto b1 = juce::jmin (a, (a - 8.0f) / 2.0f);
    const auto s = juce::jmin (a - b1, 8.0f);

    paintBar (g, { x + 8.0f, y, juce::jmax (0.0f, b1), bh }, left);
    paintBar (g, { x + 8.0f + b1 + s, y, juce::jmax (0.0f, a - b1 - s), bh }, right);

    g.setColour (kavex::kLabelTone);
    g.setFont (kavex::makeBodyMonoFont (8.8f, juce::Font::bold, 0.01f));
    g.drawText (caption, juce::Rectangle<float> (x, y + h - ch, w, ch).toNearestInt(), juce::Justification::centred, false);
}

// Column height within the component, and the caption's share of it.
float columnHeight (float height)
{
    return juce::jmax (0.0f, height - 12.0f);
}
} // namespace

namespace kavex
{
float easeTowards (float displayed, float target, float risingK, float fallingK)
{
    return displayed + (target > displayed ? risingK : fallingK) * (target - displayed);
}

float easeAndSnap (float displayed, float target, float risingK, float fallingK, float snapDistance)
{
    const auto eased = easeTowards (displayed, target, risingK, fallingK);
    return std::abs (target - eased) < snapDistance ? target : eased;
}

float levelMeterBarHeight (float height)
{
    const auto h = columnHeight (height);
    return juce::jmax (0.0f, h - juce::jmin (h, 16.0f));
}

void paintLevelMeter (juce::Graphics& g, float width, float height, const StereoLevels& levels)
{
    const auto a = juce::jmax (0.0f, width - 4.0f), b = columnHeight (height);
    const auto cw = juce::jmax (0.0f, juce::jmin (a, (a - 16.0f) / 2.0f));
    const auto gap = juce::jmin (a - cw, 16.0f);

    paintColumn (g, { 2.0f, 6.0f, cw, b }, levels.inputLeft, levels.inputRight, "IN");
    paintColumn (g, { 2.0f + cw + gap, 6.0f, juce::jmax (0.0f, a - cw - gap), b }, levels.outputLeft, levels.outputRight, "OUT");
}
} // namespace kavex

VUMeterComponent::VUMeterComponent (KavexTorvaAudioProcessor& p)
    : audioProcessor (p)
{
    setInterceptsMouseClicks (false, false);
    startTimer (kRefreshMs);
}

VUMeterComponent::~VUMeterComponent()
{
    stopTimer();
}

void VUMeterComponent::paint (juce::Graphics& g)
{
    kavex::paintLevelMeter (g, (float) getWidth(), (float) getHeight(),
        { displayedInputLevel[0], displayedInputLevel[1], displayedOutputLevel[0], displayedOutputLevel[1] });
}

void VUMeterComponent::timerCallback()
{
    // One pixel of bar height; without a bar to draw into there is nothing to snap to.
    const auto barHeight = kavex::levelMeterBarHeight ((float) getHeight());
    const auto snap = barHeight >= 1.0f ? 1.0f / barHeight : 0.0f;
    const std::atomic<float>* const targets[] = { &audioProcessor.inputLevelLeft, &audioProcessor.inputLevelRight,
        &audioProcessor.outputLevelLeft, &audioProcessor.outputLevelRight };
    float* const displayed[] = { &displayedInputLevel[0], &displayedInputLevel[1], &displayedOutputLevel[0], &displayedOutputLevel[1] };

    auto changed = false;
    for (size_t i = 0; i < std::size (displayed); ++i)
    {
        const auto next = kavex::easeAndSnap (*displayed[i], targets[i]->load(), kRisingK, kFallingK, snap);
        changed = changed || ! juce::exactlyEqual (next, *displayed[i]);
        *displayed[i] = next;
    }

    if (changed)
        repaint();
}

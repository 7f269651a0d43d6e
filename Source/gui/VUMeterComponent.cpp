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

void paintColumn (juce::Graphics& g, juce::Rectangle<float> column, float level, const juce::String& caption)
{
    const auto x = column.getX(), y = column.getY(), w = column.getWidth(), h = column.getHeight();
    const auto ch = juce::jmin (h, 16.0f);
    const auto bh = juce::jmax (0.0f, h - ch);
    const auto a = juce::jmax (0.0f, w - 16.0f);
    const auto b1 = juce::jmin (a, (a - 8.0f) / 2.0f);
    const auto s = juce::jmin (a - b1, 8.0f);

    // Both bars show the same measurement; the second reads four per cent lower.
    paintBar (g, { x + 8.0f, y, juce::jmax (0.0f, b1), bh }, level);
    paintBar (g, { x + 8.0f + b1 + s, y, juce::jmax (0.0f, a - b1 - s), bh }, juce::jlimit (0.0f, 1.0f, level * 0.96f));

    g.setColour (kavex::kLabelTone);
    g.setFont (kavex::makeBodyMonoFont (8.8f, juce::Font::bold, 0.01f));
    g.drawText (caption, juce::Rectangle<float> (x, y + h - ch, w, ch).toNearestInt(), juce::Justification::centred, false);
}
} // namespace

namespace kavex
{
float easeTowards (float displayed, float target, float risingK, float fallingK)
{
    return displayed + (target > displayed ? risingK : fallingK) * (target - displayed);
}

void paintLevelMeter (juce::Graphics& g, float width, float height, float inputLevel, float outputLevel)
{
    const auto a = juce::jmax (0.0f, width - 4.0f), b = juce::jmax (0.0f, height - 12.0f);
    const auto cw = juce::jmax (0.0f, juce::jmin (a, (a - 16.0f) / 2.0f));
    const auto gap = juce::jmin (a - cw, 16.0f);

    paintColumn (g, { 2.0f, 6.0f, cw, b }, inputLevel, "IN");
    paintColumn (g, { 2.0f + cw + gap, 6.0f, juce::jmax (0.0f, a - cw - gap), b }, outputLevel, "OUT");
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
    kavex::paintLevelMeter (g, (float) getWidth(), (float) getHeight(), displayedInputLevel, displayedOutputLevel);
}

void VUMeterComponent::timerCallback()
{
    displayedInputLevel = kavex::easeTowards (displayedInputLevel, audioProcessor.inputLevel.load(), kRisingK, kFallingK);
    displayedOutputLevel = kavex::easeTowards (displayedOutputLevel, audioProcessor.outputLevel.load(), kRisingK, kFallingK);
    repaint();
}

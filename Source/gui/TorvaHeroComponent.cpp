#include "TorvaHeroComponent.h"
#include "VUMeterComponent.h"

#include "../PluginProcessor.h"

namespace
{
constexpr float kHeatRisingK = 0.80f, kHeatFallingK = 0.36f;
constexpr float kInputRisingK = 0.68f, kInputFallingK = 0.34f;

void fillRounded (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> area, float corner)
{
    g.setColour (colour);
    g.fillRoundedRectangle (area, corner);
}

void paintHeatFill (juce::Graphics& g, juce::Rectangle<float> track, float heat)
{
    const auto tt = track.getY(), th = track.getHeight();
    const auto fw = heat * track.getWidth();
    const auto midY = tt + th / 2.0f;

    // The gradient stretches with the fill, so a short fill still shows the whole colour run.
    juce::ColourGradient gradient (juce::Colour (0xfffff2bf), 15.0f, midY, juce::Colour (0xffff5f23), 15.0f + fw, midY, false);
    gradient.addColour (0.52, juce::Colour (0xffffa733));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle ({ 15.0f, tt, fw, th }, th / 2.0f);

    const auto strength = 0.24f + 0.62f * heat;
    fillRounded (g, juce::Colour (0xffff531f).withAlpha (0.42f * strength),
        { 11.0f, tt - 1.0f, juce::jmax (0.0f, fw + 8.0f), juce::jmax (0.0f, th + 2.0f) }, 0.7f * th);
    fillRounded (g, juce::Colour (0xffffb24f).withAlpha (0.23f * strength),
        { 7.0f, tt - 2.0f, juce::jmax (0.0f, fw + 16.0f), juce::jmax (0.0f, th + 4.0f) }, 0.8f * th);
}
} // namespace

namespace kavex
{
HeroLayout layoutHeroStrip (float width, float height)
{
    const auto w0 = juce::jmax (0.0f, juce::jmax (0.0f, width - 4.0f) - 6.0f);
    const auto h0 = juce::jmax (0.0f, juce::jmax (0.0f, height - 4.0f) - 10.0f);
    const auto iw = juce::jmax (0.0f, w0 - 16.0f), ih = juce::jmax (0.0f, h0 - 10.0f);

    HeroLayout layout;
    layout.panel = { 5.0f, 7.0f, w0, h0 };
    layout.field = { 13.0f, 12.0f, iw, ih };
    layout.track = { 15.0f, 12.0f + 0.28f * ih, juce::jmax (0.0f, iw - 4.0f), juce::jmax (0.0f, 0.44f * ih) };

    // The fill's outer glow at full heat reaches furthest; the gloss and the rim stay inside the field.
    const auto& t = layout.track;
    layout.animated = layout.field.getUnion ({ 7.0f, t.getY() - 2.0f, t.getWidth() + 16.0f, t.getHeight() + 4.0f });
    return layout;
}

void paintHeroStrip (juce::Graphics& g, float width, float height, float heat, float inputLevel, bool dimmed)
{
    const auto h = juce::jlimit (0.0f, 1.0f, heat);
    const auto i = juce::jlimit (0.0f, 1.0f, inputLevel);
    const auto layout = layoutHeroStrip (width, height);

    fillRounded (g, juce::Colour (0xb80d1014), layout.panel, 5.0f);
    g.setColour (juce::Colour (0x7a252a32));
    g.drawRoundedRectangle (layout.panel, 5.0f, 1.0f);

    const auto iw = layout.field.getWidth(), ih = layout.field.getHeight();
    g.setGradientFill ({ juce::Colour (0xb2050709), 13.0f + iw / 2.0f, 12.0f,
        juce::Colour (0xb20c0f13), 13.0f + iw / 2.0f, 12.0f + ih, false });
    g.fillRoundedRectangle (layout.field, 0.45f * ih);

    const auto& track = layout.track;
    fillRounded (g, juce::Colour (0xad06080b), track, track.getHeight() / 2.0f);

    if (h > 0.01f && h * track.getWidth() > 2.0f)
        paintHeatFill (g, track, h);

    const auto u = 0.32f * ih;
    fillRounded (g, juce::Colour (0xff1a1f27), { 13.0f + 0.05f * u, 13.5f, u, ih - 3.0f }, 0.35f * u);
    fillRounded (g, juce::Colour (0xff1a1f27), { 13.0f + iw - 1.55f * u, 13.5f, u, ih - 3.0f }, 0.35f * u);

    fillRounded (g, juce::Colours::white.withAlpha (0.13f + 0.09f * i), { 13.0f, 13.0f, iw, juce::jmax (0.0f, 0.36f * ih) }, 0.3f * ih);

    // A veil over the field rather than other colours for each layer.
    if (dimmed)
        fillRounded (g, juce::Colours::black.withAlpha (0.55f), layout.field, 0.45f * ih);

    g.setColour (juce::Colours::white.withAlpha (0.05f + 0.05f * h));
    g.drawRoundedRectangle ({ 13.6f, 12.6f, juce::jmax (0.0f, iw - 1.2f), juce::jmax (0.0f, ih - 1.2f) }, 0.42f * ih, 0.8f);
}
} // namespace kavex

TorvaHeroComponent::TorvaHeroComponent (KavexTorvaAudioProcessor& p)
    : audioProcessor (p)
{
    setInterceptsMouseClicks (false, false);
}

void TorvaHeroComponent::paint (juce::Graphics& g)
{
    kavex::paintHeroStrip (g, (float) getWidth(), (float) getHeight(), displayedHeat, displayedInputLevel, bypassed);
}

void TorvaHeroComponent::setBypassed (bool isBypassed)
{
    if (bypassed == isBypassed)
        return;

    bypassed = isBypassed;
    // Leaving the bypass, the heat glows up from nothing as it did when the sound started.
    displayedHeat = 0.0f;
    repaint (kavex::layoutHeroStrip ((float) getWidth(), (float) getHeight()).animated.getSmallestIntegerContainer());
}

void TorvaHeroComponent::advance()
{
    // The heat drives the fill's length over the track and the glows' and the rim's alpha;
    // the input level only the gloss's alpha. Each snaps within the finer of its steps.
    const auto layout = kavex::layoutHeroStrip ((float) getWidth(), (float) getHeight());
    const auto trackWidth = layout.track.getWidth();
    constexpr auto kHeatAlphaSteps = 255.0f * 0.42f * 0.62f; // the inner glow, the steepest alpha
    constexpr auto kInputAlphaSteps = 255.0f * 0.09f;
    const auto heatSnap = trackWidth >= 1.0f ? juce::jmin (1.0f / trackWidth, 1.0f / kHeatAlphaSteps) : 0.0f;
    const auto inputSnap = trackWidth >= 1.0f ? 1.0f / kInputAlphaSteps : 0.0f;

    const auto heat = bypassed ? 0.0f : kavex::easeAndSnap (displayedHeat, audioProcessor.heatLevel.load(), kHeatRisingK, kHeatFallingK, heatSnap);
    const auto input = kavex::easeAndSnap (displayedInputLevel, audioProcessor.inputLevel.load(), kInputRisingK, kInputFallingK, inputSnap);
    const auto changed = ! juce::exactlyEqual (heat, displayedHeat) || ! juce::exactlyEqual (input, displayedInputLevel);
    displayedHeat = heat;
    displayedInputLevel = input;

    // The panel around the field never changes.
    if (changed)
        repaint (layout.animated.getSmallestIntegerContainer());
}

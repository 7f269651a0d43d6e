#include <gtest/gtest.h>

#include "gui/AssetLoaders.h"
#include "gui/EditorZoom.h"
#include "gui/ImageProbes.h"
#include "gui/VUMeterComponent.h"
#include "support/EditorRig.h"

#include <cstdlib>

using kavex::test::EditorRig;

namespace
{
::testing::AssertionResult isNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto off = [] (juce::uint8 a, juce::uint8 b)
    { return std::abs ((int) a - (int) b); };

    if (off (actual.getRed(), expected.getRed()) <= tolerance && off (actual.getGreen(), expected.getGreen()) <= tolerance && off (actual.getBlue(), expected.getBlue()) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "0x" << actual.toDisplayString (true) << " is not within " << tolerance
                                         << " of 0x" << expected.toDisplayString (true);
}

// Black of this alpha laid over colour.
juce::Colour shaded (juce::Colour colour, int blackAlpha)
{
    return colour.overlaidWith (juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) blackAlpha));
}

const juce::Colour kWoodLight{ 0xffb56932 }, kWoodDark{ 0xff5f3417 };
const juce::Colour kFallbackPanelTop{ 0xff191a1d }, kFallbackPanelBottom{ 0xff0a0b0e };
const juce::Colour kSettingsPanel{ 0xff1b1b1d };

// Bare panel spots: clear of every child and every painted text, in both views.
const juce::Point<int> kTopSpot{ 60, 1 }, kBottomSpot{ 60, 258 };

class EditorPainting : public ::testing::Test
{
protected:
    void openSettings()
    {
        rig.showOnDesktop();
        rig.click (rig.child ("settings-button"));
    }

    juce::Colour at (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); }

    EditorRig rig;
};

TEST_F (EditorPainting, WithoutPanelImageThePanelIsTheDarkGradient)
{
    if (kavex::loadPanelBackgroundImage().isValid())
        GTEST_SKIP() << "the panel image is present";

    const auto image = rig.snapshot();
    EXPECT_TRUE (isNear (at (image, kTopSpot), kFallbackPanelTop, 1));
    EXPECT_TRUE (isNear (at (image, kBottomSpot), kFallbackPanelBottom, 1));
}

TEST_F (EditorPainting, WithPanelImageThePanelIsTheImageUnderItsVeil)
{
    const auto panel = kavex::loadPanelBackgroundImage();
    if (! panel.isValid())
        GTEST_SKIP() << "no panel image among the assets";

    const auto image = rig.snapshot();
    const float wp = 842.0f, hp = 260.0f;

    // Along the veil's own axis, from the top right (alpha 0x8c) to the bottom left (0xcc).
    for (const auto p : { kTopSpot, kBottomSpot, juce::Point<int>{ 600, 60 } })
    {
        const auto source = panel.getPixelAt ((int) ((float) (p.x - 24) / wp * (float) panel.getWidth()),
            (int) ((float) p.y / hp * (float) panel.getHeight()));
        const juce::Point<float> from{ 24.0f + wp, 0.0f }, to{ 24.0f, hp };
        const auto axis = to - from;
        const auto t = juce::jlimit (0.0f, 1.0f, ((p.toFloat() - from).getDotProduct (axis)) / axis.getDotProduct (axis));
        const auto veil = juce::roundToInt (0x8c + t * (0xcc - 0x8c));
        // The faint warm glow adds at most 6 % of a light colour.
        EXPECT_TRUE (isNear (at (image, p), shaded (source, veil), 16)) << p.toString();
    }
}

TEST_F (EditorPainting, FallbackWoodCheeksRunFromLightToDarkWithABlackInnerLine)
{
    if (kavex::loadSideWoodTextureImage().isValid())
        GTEST_SKIP() << "the wood texture is present";

    const auto image = rig.snapshot();

    for (const auto outerX : { 0, 889 })
        EXPECT_TRUE (isNear (image.getPixelAt (outerX, 0), kWoodLight, 2)) << outerX;

    // The window's resizing corner lies over the right cheek's bottom; both cheeks run alike.
    EXPECT_TRUE (isNear (image.getPixelAt (0, 259), kWoodDark, 2));
    EXPECT_TRUE (isNear (image.getPixelAt (889, 236), image.getPixelAt (0, 236), 1));

    // The one-pixel line of black at alpha 0x99 where each cheek meets the panel.
    for (const auto innerX : { 23, 866 })
        for (const auto y : { 0, 130, 259 })
            EXPECT_TRUE (isNear (image.getPixelAt (innerX, y), shaded (image.getPixelAt (innerX == 23 ? 22 : 867, y), 0x99), 2))
                << innerX << ", " << y;
}

TEST_F (EditorPainting, TexturedWoodCheeksAreTheTextureShadedWithABlackInnerLine)
{
    const auto left = kavex::loadSideWoodTextureImage();
    const auto right = kavex::loadSideWoodTextureImageMirrored();
    if (! left.isValid() || ! right.isValid())
        GTEST_SKIP() << "no wood texture among the assets";

    const auto image = rig.snapshot();

    // The texture is as broad as the cheek in its own pixels: the shipped one has two per
    // pixel of the cheek, which at 100 % are seen as their mean.
    ASSERT_EQ (left.getWidth() % 24, 0);
    const auto density = left.getWidth() / 24;
    const auto texel = [density] (const juce::Image& texture, int x, int y)
    {
        int r = 0, g = 0, b = 0;

        for (int dy = 0; dy < density; ++dy)
            for (int dx = 0; dx < density; ++dx)
            {
                const auto c = texture.getPixelAt ((x * density + dx) % texture.getWidth(), (y * density + dy) % texture.getHeight());
                r += c.getRed(), g += c.getGreen(), b += c.getBlue();
            }

        const auto n = density * density;
        return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
    };

    for (const auto y : { 0, 97, 259 })
    {
        // Outer edges carry the lighter shade (0x26); the texture is tiled from each cheek's
        // corner. The window's resizing corner lies over the right cheek's bottom.
        EXPECT_TRUE (isNear (image.getPixelAt (0, y), shaded (texel (left, 0, y), 0x26), 4)) << y;

        if (y < 240)
            EXPECT_TRUE (isNear (image.getPixelAt (889, y), shaded (texel (right, 23, y), 0x26), 4)) << y;

        // Inner edges: the darker shade (0x59), then the black line over it.
        EXPECT_TRUE (isNear (image.getPixelAt (23, y), shaded (shaded (texel (left, 23, y), 0x59), 0x99), 4)) << y;
        EXPECT_TRUE (isNear (image.getPixelAt (866, y), shaded (shaded (texel (right, 0, y), 0x59), 0x99), 4)) << y;
    }
}

TEST_F (EditorPainting, WithoutLogoTheProductNameIsWrittenAndNoBrandMarkIsDrawn)
{
    if (kavex::loadTorvaLogoDrawable() != nullptr || kavex::loadPanelBackgroundImage().isValid())
        GTEST_SKIP() << "logo or panel image present";

    const auto image = rig.snapshot();

    // The name is centred in (40, 14, 802, 38): some pixels there leave the gradient.
    auto written = 0;
    for (int y = 24; y < 42; ++y)
        for (int x = 400; x < 490; ++x)
            written += isNear (image.getPixelAt (x, y), image.getPixelAt (x, 12), 3) ? 0 : 1;

    EXPECT_GT (written, 20);

    if (kavex::loadBrandMarkDrawable() == nullptr)
        for (int y = 233; y < 253; ++y)
            for (int x = 836; x < 856; ++x)
                ASSERT_TRUE (isNear (image.getPixelAt (x, y), image.getPixelAt (60, y), 1)) << x << ", " << y;
}

TEST_F (EditorPainting, SettingsViewIsAFlatPanelWithoutLogoOrBrandMark)
{
    openSettings();
    const auto image = rig.snapshot();

    EXPECT_EQ (at (image, kTopSpot), kSettingsPanel);
    EXPECT_EQ (at (image, kBottomSpot), kSettingsPanel);
    EXPECT_EQ (image.getPixelAt (24, 130), juce::Colour (0xff343438)) << "the settings panel's outline";

    // Where the logo or its name would be, and under the brand mark's box (below the footer).
    for (const auto area : { juce::Rectangle<int> (300, 18, 290, 26), juce::Rectangle<int> (836, 245, 20, 8) })
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y), kSettingsPanel) << x << ", " << y;

    // The headings are painted in the label tone.
    auto headingPixels = 0;
    for (int y = 20; y < 40; ++y)
        for (int x = 44; x < 140; ++x)
            headingPixels += isNear (image.getPixelAt (x, y), juce::Colour (0xffd8c39a), 40) ? 1 : 0;

    EXPECT_GT (headingPixels, 20) << "\"SETTINGS\"";
}

TEST_F (EditorPainting, RepaintsWithTheSamePixelsFromItsCachedBackdrop)
{
    const auto first = rig.snapshot();
    const auto second = rig.snapshot();

    for (int y = 0; y < first.getHeight(); y += 7)
        for (int x = 0; x < first.getWidth(); x += 7)
            ASSERT_EQ (first.getPixelAt (x, y), second.getPixelAt (x, y)) << x << ", " << y;
}
TEST_F (EditorPainting, EachViewPaintsItsOwnBackdropAfterASwitch)
{
    rig.showOnDesktop();
    const auto mainView = rig.snapshot();

    rig.click (rig.child ("settings-button"));
    const auto settingsView = rig.snapshot();
    EXPECT_EQ (at (settingsView, kTopSpot), kSettingsPanel);
    EXPECT_NE (at (mainView, kTopSpot), kSettingsPanel);

    rig.click (rig.child ("settings-button"));
    const auto mainAgain = rig.snapshot();

    // The logo's band and a bare panel spot come back exactly as they were.
    for (int y = 14; y < 66; y += 3)
        for (int x = 300; x < 590; x += 3)
            ASSERT_EQ (mainAgain.getPixelAt (x, y), mainView.getPixelAt (x, y)) << x << ", " << y;

    EXPECT_EQ (at (mainAgain, kBottomSpot), at (mainView, kBottomSpot));
}
// A running signal lights the meter and the heat strip inside the whole editor: the lit
// height and length follow the published values through the geometry at the editor's size.
TEST_F (EditorPainting, ASignalLightsTheMeterAndTheHeatStripInPlace)
{
    juce::AudioBuffer<float> buffer (2, EditorRig::kBlockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;

    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, phase += juce::MathConstants<double>::twoPi * 220.0 / EditorRig::kSampleRate)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, i, 0.5f * (float) std::sin (phase));

        rig.processor.processBlock (buffer, midi);
    }

    const auto input = rig.processor.inputLevel.load();
    const auto heat = rig.processor.heatLevel.load();
    ASSERT_GT (input, 0.2f);
    ASSERT_LT (input, 0.9f);
    ASSERT_GT (heat, 0.05f);
    ASSERT_LT (heat, 0.9f);

    // The window's frames, played for long enough that the eased values settle on the
    // published ones.
    rig.frames (40);

    const auto image = rig.snapshot();
    kavex::test::saveRender (image, kavex::loadPanelBackgroundImage().isValid() ? "editor-with-signal" : "editor-with-signal-fallback");

    auto lit = [] (juce::Colour c)
    { return c.getRed() > 150 && c.getGreen() < 120; };

    // The "IN" column's first bar: x 394 to 410, from y 127 to 224 in the editor, its level
    // in dB on a 60 dB scale.
    const auto fill = 97.0f * kavex::meterFraction (rig.processor.inputLevelLeft.load());
    const auto litTop = 224.0f - fill;
    EXPECT_TRUE (lit (image.getPixelAt (402, 222))) << image.getPixelAt (402, 222).toDisplayString (true);
    EXPECT_TRUE (lit (image.getPixelAt (402, juce::roundToInt (litTop) + 2)));
    EXPECT_FALSE (lit (image.getPixelAt (402, juce::roundToInt (litTop) - 3)));

    // The heat fill runs from x 77 along the track's middle line at y 88, heat × 736 long.
    const auto fillEnd = 77.0f + 736.0f * heat;
    const auto glowing = image.getPixelAt (juce::roundToInt (77.0f + 0.5f * (fillEnd - 77.0f)), 88);
    EXPECT_GT (glowing.getRed(), 200) << glowing.toDisplayString (true);
    EXPECT_GT (glowing.getGreen(), 100) << glowing.toDisplayString (true);

    const auto nearEnd = image.getPixelAt (juce::roundToInt (fillEnd) - 4, 88);
    EXPECT_GT (nearEnd.getRed(), 200) << nearEnd.toDisplayString (true);

    const auto beyond = image.getPixelAt (juce::roundToInt (fillEnd) + 24, 88);
    EXPECT_LT (beyond.getRed(), 60) << beyond.toDisplayString (true);
}

//==============================================================================
// Each target pixel is the mean of the source pixels whose centres fall inside it: a box
// filter for whole factors, its nearest kin for the others.
juce::Image downscaled (const juce::Image& source, int width, int height)
{
    auto result = kavex::test::makeCanvas (width, height);
    const auto fx = (double) source.getWidth() / width, fy = (double) source.getHeight() / height;

    for (int y = 0; y < height; ++y)
    {
        const auto y0 = (int) std::ceil (y * fy - 0.5), y1 = (int) std::ceil ((y + 1) * fy - 0.5);

        for (int x = 0; x < width; ++x)
        {
            const auto x0 = (int) std::ceil (x * fx - 0.5), x1 = (int) std::ceil ((x + 1) * fx - 0.5);
            int r = 0, g = 0, b = 0, n = 0;

            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx, ++n)
                {
                    const auto c = source.getPixelAt (sx, sy);
                    r += c.getRed(), g += c.getGreen(), b += c.getBlue();
                }

            n = juce::jmax (n, 1);
            result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((r + n / 2) / n), (juce::uint8) ((g + n / 2) / n), (juce::uint8) ((b + n / 2) / n)));
        }
    }

    return result;
}

// The mean difference of each channel over the whole image, the largest of the three.
double meanChannelDifference (const juce::Image& a, const juce::Image& b)
{
    double sums[3]{};

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sums[0] += std::abs (p.getRed() - q.getRed());
            sums[1] += std::abs (p.getGreen() - q.getGreen());
            sums[2] += std::abs (p.getBlue() - q.getBlue());
        }

    return *std::max_element (std::begin (sums), std::end (sums)) / ((double) a.getWidth() * a.getHeight());
}

// How much neighbouring pixels differ inside area (given at 100 %, scaled to the image):
// artwork drawn from pixels of its own keeps this at any zoom, artwork stretched from
// fewer pixels loses it in proportion.
double detail (const juce::Image& image, juce::Rectangle<int> areaAt100, double zoom)
{
    const auto area = areaAt100.toDouble() * zoom;
    double sum = 0.0;
    int count = 0;

    for (auto y = (int) area.getY(); y < (int) area.getBottom(); ++y)
        for (auto x = (int) area.getX(); x + 1 < (int) area.getRight(); ++x, ++count)
            sum += kavex::test::channelDistance (image.getPixelAt (x, y), image.getPixelAt (x + 1, y));

    return sum / juce::jmax (count, 1);
}

TEST_F (EditorPainting, EveryZoomLooksLike100PercentAndDrawsItsArtworkFromEnoughPixels)
{
    const kavex::zoom::ScopedWorkAreaForTesting screen ({ 0, 0, 4000, 3000 });
    auto& editor = dynamic_cast<KavexTorvaAudioProcessorEditor&> (*rig.editor);
    const auto withArtwork = kavex::loadPanelBackgroundImage().isValid();
    const juce::String suffix (withArtwork ? "" : "-fallback");

    const auto at100 = rig.snapshot();
    kavex::test::saveRender (at100, "editor-zoom-100" + suffix);

    // Bare panel, the wood of the left cheek and the drive knob's disc, at 100 %.
    const std::pair<const char*, juce::Rectangle<int>> artwork[]{
        { "panel", { 560, 2, 160, 20 } },
        { "wood", { 1, 2, 21, 256 } },
        { "knob", { 190, 156, 28, 28 } },
    };

    for (const auto percent : { 75, 125, 150, 200 })
    {
        editor.setZoom (percent);
        const auto zoomed = rig.editor->createComponentSnapshot (rig.editor->getLocalBounds(), true, 1.0f);
        ASSERT_EQ (zoomed.getWidth(), kavex::zoom::sizeFor (percent).x);
        kavex::test::saveRender (zoomed, "editor-zoom-" + juce::String (percent).paddedLeft ('0', 3) + suffix);

        // Compared at the smaller of the two sizes.
        const auto difference = percent > 100 ? meanChannelDifference (downscaled (zoomed, 890, 260), at100)
                                              : meanChannelDifference (zoomed, downscaled (at100, zoomed.getWidth(), zoomed.getHeight()));
        EXPECT_LE (difference, 3.0) << percent << " %";

        if (! withArtwork || percent <= 100)
            continue;

        // Stretched from 100 %, a region keeps about 100 / percent of its detail; the same
        // measure of 1x artwork drawn at the zoom comes out at the stretched one's, within 1 %.
        const auto zoom = percent / 100.0;
        const auto stretched = at100.rescaled (zoomed.getWidth(), zoomed.getHeight(), juce::Graphics::mediumResamplingQuality);

        for (const auto& [name, area] : artwork)
        {
            const auto own = detail (zoomed, area, zoom), fromOneX = detail (stretched, area, zoom);
            EXPECT_GT (own, 1.15 * fromOneX) << name << " at " << percent << " %: " << own << " against " << fromOneX << " stretched";
        }
    }
}
} // namespace

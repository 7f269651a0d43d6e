#include "gui/TorvaHeroComponent.h"
#include "gui/VUMeterComponent.h"

#include "PluginProcessor.h"
#include "gui/ImageProbes.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour kBackdrop (0xff808080);

TEST (MeterEasing, FallsAndRisesAtTheirOwnRates)
{
    auto d = 1.0f;
    d = kavex::easeTowards (d, 0.0f, 0.76f, 0.42f);
    EXPECT_NEAR (d, 0.58f, 1.0e-6f);
    for (int tick = 2; tick <= 8; ++tick)
        d = kavex::easeTowards (d, 0.0f, 0.76f, 0.42f);
    EXPECT_GT (d, 0.01f); // eight ticks are not yet enough
    d = kavex::easeTowards (d, 0.0f, 0.76f, 0.42f);
    EXPECT_LT (d, 0.01f); // nine are, about 0.14 s

    EXPECT_NEAR (kavex::easeTowards (0.0f, 1.0f, 0.76f, 0.42f), 0.76f, 1.0e-6f);
    EXPECT_NEAR (kavex::easeTowards (0.2f, 0.2f, 0.76f, 0.42f), 0.2f, 1.0e-6f);
}

juce::Image renderMeter (const kavex::StereoLevels& levels)
{
    return kavex::test::render (132, 134, kBackdrop, [&] (juce::Graphics& g)
        { kavex::paintLevelMeter (g, 132.0f, 134.0f, levels); });
}

TEST (LevelMeter, BarsFillFromTheBottomInProportionToTheirChannelsLevel)
{
    const auto image = renderMeter ({ 0.5f, 0.25f, 1.0f, 0.75f });
    const juce::Colour trough (0xff060708);

    // IN bars at x 10 (left) and 34 (right), 16 wide, y 6 ... 112. At 0.5 the left fills
    // 53 px (from y 59), at 0.25 the right 26.5 px (from y 85.5).
    EXPECT_EQ (image.getPixelAt (18, 57), trough);
    EXPECT_GT (image.getPixelAt (18, 60).getRed(), 0xa0);
    EXPECT_EQ (image.getPixelAt (42, 84), trough);
    EXPECT_GT (image.getPixelAt (42, 87).getRed(), 0xa0);

    // Bright at the bottom, darker towards the top of the fill.
    EXPECT_GT (image.getPixelAt (18, 110).getRed(), image.getPixelAt (18, 62).getRed() + 40);
    EXPECT_LT (kavex::test::channelDistance (image.getPixelAt (18, 111), juce::Colour (0xffff4020)), 12);

    // OUT: the left bar at x 82 lit to the top, the right one at 106 to 0.75 of it (y 32.5).
    EXPECT_GT (image.getPixelAt (90, 7).getRed(), 0x9a);
    EXPECT_EQ (image.getPixelAt (114, 31), juce::Colour (0xff060708));
    EXPECT_GT (image.getPixelAt (114, 34).getRed(), 0x9a);

    // Gaps between bars and columns stay untouched.
    EXPECT_EQ (image.getPixelAt (30, 100), kBackdrop);
    EXPECT_EQ (image.getPixelAt (66, 100), kBackdrop);
    EXPECT_EQ (image.getPixelAt (18, 3), kBackdrop);
}

TEST (LevelMeter, LevelsOutsideTheRangeFillAllOrNothingAndCaptionsSitBelow)
{
    const auto image = renderMeter ({ -0.5f, -0.5f, 1.7f, 1.7f });
    EXPECT_EQ (image.getPixelAt (18, 108), juce::Colour (0xff060708));
    EXPECT_GT (image.getPixelAt (90, 8).getRed(), 0x9a);

    // Captions in (2, 112, 56, 16) and (74, 112, 56, 16): some label-tone pixels in each.
    auto captionPixels = [&] (int x0)
    {
        int n = 0;
        for (int y = 112; y < 128; ++y)
            for (int x = x0; x < x0 + 56; ++x)
                n += image.getPixelAt (x, y).getRed() > 0xb0 && image.getPixelAt (x, y).getBlue() < 0xa0 ? 1 : 0;
        return n;
    };
    EXPECT_GT (captionPixels (2), 5);
    EXPECT_GT (captionPixels (74), 5);
}

juce::Image renderHero (float heat, float input)
{
    return kavex::test::render (766, 32, juce::Colours::black, [&] (juce::Graphics& g)
        { kavex::paintHeroStrip (g, 766.0f, 32.0f, heat, input); });
}

int lastBrightColumn (const juce::Image& image, int y)
{
    int last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y).getRed() > 0xa0)
            last = x;
    return last;
}

TEST (HeroStrip, HeatFillsTheTrackInProportion)
{
    // Track (15, 14.24, 736, 3.52): at heat 0.5 the fill ends at 15 + 368 = 383.
    const auto half = renderHero (0.5f, 0.0f);
    EXPECT_NEAR (lastBrightColumn (half, 16), 382, 2);
    EXPECT_GT (half.getPixelAt (30, 16).getGreen(), 0xc0);  // the pale start of the colour run
    EXPECT_LT (half.getPixelAt (375, 16).getGreen(), 0xa8); // the red end

    const auto full = renderHero (1.0f, 0.0f);
    EXPECT_GT (lastBrightColumn (full, 16), 700);
}

TEST (HeroStrip, NoFillAtOnePerCentAndTheRimFollowsHeat)
{
    const auto cold = renderHero (0.01f, 0.0f);
    EXPECT_EQ (lastBrightColumn (cold, 16), -1);
    EXPECT_LT (cold.getPixelAt (200, 16).getRed(), 0x30);

    const auto clamped = renderHero (-3.0f, 0.0f);
    EXPECT_EQ (clamped.getPixelAt (200, 16), cold.getPixelAt (200, 16));

    // The gloss over the top of the field brightens with the input level.
    const auto loud = renderHero (0.01f, 1.0f);
    EXPECT_GT (loud.getPixelAt (300, 13).getRed(), cold.getPixelAt (300, 13).getRed() + 10);
}

class MeterComponents : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    KavexTorvaAudioProcessor processor;
};

// The real components start from zero, whatever the processor publishes, until their first step.
TEST_F (MeterComponents, StartEmptyAndRenderAtTheEditorsSizes)
{
    processor.inputLevel = 1.0f;
    processor.outputLevel = 1.0f;
    processor.heatLevel = 1.0f;

    VUMeterComponent meter (processor);
    meter.setBounds (0, 0, 132, 134);
    const auto meterImage = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (meterImage.getPixelAt (18, 60), juce::Colour (0xff060708));

    TorvaHeroComponent hero (processor);
    hero.setBounds (0, 0, 766, 32);
    const auto heroImage = hero.createComponentSnapshot (hero.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (lastBrightColumn (heroImage, 16), -1);
}

// What a person checks in the meter and the strip at twice the size (a HiDPI screen): the
// bars reach their levels, the captions are there, the heat fills half the track. The
// renders stay in the build folder for a look.
TEST (LevelMeterPictures, AtTwiceTheSizeTheBarsAndTheFillReachTheirLevels)
{
    const juce::Colour backdrop (0xff15171a), trough (0xff060708);
    const auto meter = kavex::test::render (264, 268, backdrop, [] (juce::Graphics& g)
        {
        g.addTransform (juce::AffineTransform::scale (2.0f));
        kavex::paintLevelMeter (g, 132.0f, 134.0f, { 0.62f, 0.55f, 0.41f, 0.36f }); });
    kavex::test::saveRender (meter, "meter-in-062-055-out-041-036");

    // The bars stand on y 224 and are 212 high: IN (x 20 .. 52) lit up to 224 - 0.62 * 212
    // = 92.6, OUT (x 164 .. 196) up to 224 - 0.41 * 212 = 137.1.
    EXPECT_EQ (meter.getPixelAt (36, 90), trough);
    EXPECT_GT (meter.getPixelAt (36, 95).getRed(), 0xa0);
    EXPECT_EQ (meter.getPixelAt (180, 135), trough);
    EXPECT_GT (meter.getPixelAt (180, 140).getRed(), 0xa0);
    EXPECT_GT (meter.getPixelAt (36, 220).getRed(), meter.getPixelAt (36, 97).getRed() + 40) << "bright at the foot";

    const auto captionPixels = [&] (int x0)
    {
        int n = 0;
        for (int y = 224; y < 256; ++y)
            for (int x = x0; x < x0 + 112; ++x)
                n += meter.getPixelAt (x, y).getRed() > 0xb0 && meter.getPixelAt (x, y).getBlue() < 0xa0 ? 1 : 0;
        return n;
    };
    EXPECT_GT (captionPixels (4), 20) << "IN";
    EXPECT_GT (captionPixels (148), 20) << "OUT";

    const auto hero = kavex::test::render (1532, 64, backdrop, [] (juce::Graphics& g)
        {
        g.addTransform (juce::AffineTransform::scale (2.0f));
        kavex::paintHeroStrip (g, 766.0f, 32.0f, 0.5f, 0.6f); });
    kavex::test::saveRender (hero, "hero-heat-05");

    // Half of the 736-wide track from x 15, doubled: the fill ends at 766.
    EXPECT_NEAR (lastBrightColumn (hero, 32), 765, 3);
}
} // namespace

// Steps a component as the editor's frames do, and reads what it eased to.
struct MeterComponentProbe
{
    template <typename Component>
    static void tick (Component& component, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            component.advance();
    }

    // The left bars; the right ones ease by the same law.
    static std::pair<float, float> shown (const VUMeterComponent& meter) { return { meter.displayedInputLevel[0], meter.displayedOutputLevel[0] }; }
    static std::pair<float, float> shown (const TorvaHeroComponent& hero) { return { hero.displayedHeat, hero.displayedInputLevel }; }
};

namespace
{
// Each tick moves the shown level 0.76 of the way up or 0.42 of the way down: from 0 to
// 0.76 of a full-scale target, from 1 to 0.58 when it drops to 0, below 0.01 after nine
// ticks but not after eight.
TEST_F (MeterComponents, MeterEasesUpAndDownAtItsOwnRatesOnEachTick)
{
    VUMeterComponent meter (processor);
    processor.inputLevelLeft = 1.0f;
    processor.outputLevelLeft = 0.5f;

    MeterComponentProbe::tick (meter);
    EXPECT_NEAR (MeterComponentProbe::shown (meter).first, 0.76f, 1.0e-6f);
    EXPECT_NEAR (MeterComponentProbe::shown (meter).second, 0.38f, 1.0e-6f);

    MeterComponentProbe::tick (meter, 40);
    processor.inputLevelLeft = 0.0f;
    processor.outputLevelLeft = 0.0f;

    MeterComponentProbe::tick (meter);
    EXPECT_NEAR (MeterComponentProbe::shown (meter).first, 0.58f, 1.0e-5f);
    EXPECT_NEAR (MeterComponentProbe::shown (meter).second, 0.29f, 1.0e-5f);

    MeterComponentProbe::tick (meter, 7);
    EXPECT_GT (MeterComponentProbe::shown (meter).first, 0.01f) << "eight ticks are not yet enough";
    MeterComponentProbe::tick (meter);
    EXPECT_LT (MeterComponentProbe::shown (meter).first, 0.01f) << "nine are, about 0.14 s";
}

// The heat rises 0.80 and falls 0.36 of the way per tick, the gloss's input level 0.68 and 0.34.
TEST_F (MeterComponents, HeatStripEasesHeatAndInputAtTheirOwnRatesOnEachTick)
{
    TorvaHeroComponent hero (processor);
    processor.heatLevel = 1.0f;
    processor.inputLevel = 1.0f;

    MeterComponentProbe::tick (hero);
    EXPECT_NEAR (MeterComponentProbe::shown (hero).first, 0.80f, 1.0e-6f);
    EXPECT_NEAR (MeterComponentProbe::shown (hero).second, 0.68f, 1.0e-6f);

    MeterComponentProbe::tick (hero, 40);
    processor.heatLevel = 0.0f;
    processor.inputLevel = 0.0f;

    MeterComponentProbe::tick (hero);
    EXPECT_NEAR (MeterComponentProbe::shown (hero).first, 0.64f, 1.0e-5f);
    EXPECT_NEAR (MeterComponentProbe::shown (hero).second, 0.66f, 1.0e-5f);
}
} // namespace

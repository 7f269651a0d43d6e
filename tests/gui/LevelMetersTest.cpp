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

juce::Image renderMeter (const kavex::MeterReadings& readings)
{
    return kavex::test::render (132, 134, kBackdrop, [&] (juce::Graphics& g)
        { kavex::paintLevelMeter (g, 132.0f, 134.0f, readings); });
}

kavex::MeterReadings levels (float inLeft, float inRight, float outLeft, float outRight)
{
    kavex::MeterReadings readings;
    readings.levels = { inLeft, inRight, outLeft, outRight };
    return readings;
}

TEST (LevelMeter, FractionOfABarIsLinearInDecibelsFromMinusSixtyToZero)
{
    const std::pair<float, float> cases[]{ { 1.0f, 1.0f }, { 2.0f, 1.0f }, { 0.1f, 2.0f / 3.0f }, { 0.01f, 1.0f / 3.0f },
        { 0.001f, 0.0f }, { 0.0001f, 0.0f }, { 0.0f, 0.0f }, { -0.5f, 0.0f } };

    for (const auto [level, fraction] : cases)
        EXPECT_NEAR (kavex::meterFraction (level), fraction, 1.0e-5f) << level;

    EXPECT_NEAR (kavex::meterFraction (std::sqrt (0.1f)), 50.0f / 60.0f, 1.0e-5f) << "-10 dB";
}

TEST (LevelMeter, BarsFillFromTheBottomByTheirChannelsLevelInDecibels)
{
    const auto image = renderMeter (levels (0.5f, 0.25f, 1.0f, 0.75f));
    const juce::Colour trough (0xff060708);

    // IN bars at x 10 (left) and 34 (right), 16 wide, y 15 ... 112 (97 px) below the clip
    // light. 0.5 is -6.02 dB, 0.8997 of the 60 dB scale: lit from y 24.7; 0.25 is
    // -12.04 dB, 0.7993: from y 34.5.
    EXPECT_EQ (image.getPixelAt (18, 23), trough);
    EXPECT_GT (image.getPixelAt (18, 26).getRed(), 0xa0);
    EXPECT_EQ (image.getPixelAt (42, 33), trough);
    EXPECT_GT (image.getPixelAt (42, 36).getRed(), 0xa0);

    // Bright at the bottom, darker towards the top of the fill.
    EXPECT_GT (image.getPixelAt (18, 110).getRed(), image.getPixelAt (18, 28).getRed() + 40);
    EXPECT_LT (kavex::test::channelDistance (image.getPixelAt (18, 111), juce::Colour (0xffff4020)), 12);

    // OUT: the left bar at x 82 lit to the top, the right one at 106 to -2.5 dB (y 19.0).
    EXPECT_GT (image.getPixelAt (90, 16).getRed(), 0x9a);
    EXPECT_EQ (image.getPixelAt (114, 17), trough);
    EXPECT_GT (image.getPixelAt (114, 21).getRed(), 0x9a);

    // Gaps between bars and columns stay untouched, as does the margin above.
    EXPECT_EQ (image.getPixelAt (30, 100), kBackdrop);
    EXPECT_EQ (image.getPixelAt (66, 104), kBackdrop);
    EXPECT_EQ (image.getPixelAt (18, 3), kBackdrop);
}

TEST (LevelMeter, LevelsOutsideTheRangeFillAllOrNothingAndCaptionsSitBelow)
{
    const auto image = renderMeter (levels (-0.5f, -0.5f, 1.7f, 1.7f));
    EXPECT_EQ (image.getPixelAt (18, 108), juce::Colour (0xff060708));
    EXPECT_GT (image.getPixelAt (90, 17).getRed(), 0x9a);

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

// The clip lights over each column's bars (6 .. 11), dark until a column clipped; the hold
// line two pixels high at the held level; and the dimmed bars darker than the lit ones.
TEST (LevelMeter, ClipLightsHoldLinesAndDimmingAreDrawnWhereTheyBelong)
{
    auto readings = levels (0.1f, 0.1f, 0.1f, 0.1f);
    readings.holds = { 0.5f, 0.0f, 0.0f, 0.0f };
    readings.clipped = { false, true };
    const auto image = renderMeter (readings);

    EXPECT_LT (image.getPixelAt (30, 8).getRed(), 0x40) << "IN unlit";
    EXPECT_GT (image.getPixelAt (102, 8).getRed(), 0xf0) << "OUT lit";
    EXPECT_LT (image.getPixelAt (102, 8).getGreen(), 0x40);

    // 0.5 held: the line's top at y 24.7, amber; the right bar holds nothing there.
    const auto amber = [] (juce::Colour c)
    { return c.getRed() > 0xe0 && c.getGreen() > 0xa0 && c.getBlue() < 0x90; };
    EXPECT_TRUE (amber (image.getPixelAt (18, 25)));
    EXPECT_FALSE (amber (image.getPixelAt (42, 25)));
    EXPECT_FALSE (amber (image.getPixelAt (18, 29)));

    readings.dimmed = true;
    const auto dimmed = renderMeter (readings);
    // -20 dB lights the bars from y 47.7; well inside the fill the dimmed red is far darker.
    EXPECT_LT (dimmed.getPixelAt (18, 100).getRed() * 2, image.getPixelAt (18, 100).getRed());
    EXPECT_GT (dimmed.getPixelAt (102, 8).getRed(), 0xf0) << "a clip stays a warning";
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
        kavex::paintLevelMeter (g, 132.0f, 134.0f, levels (0.62f, 0.55f, 0.41f, 0.36f)); });
    kavex::test::saveRender (meter, "meter-in-062-055-out-041-036");

    // The bars stand on y 224 and are 194 high: IN (x 20 .. 52) at 0.62, -4.15 dB, 0.9308 of
    // the scale, lit up to 224 - 180.6 = 43.4; OUT (x 164 .. 196) at 0.41, -7.74 dB, 0.8710,
    // up to 55.0.
    EXPECT_EQ (meter.getPixelAt (36, 41), trough);
    EXPECT_GT (meter.getPixelAt (36, 46).getRed(), 0xa0);
    EXPECT_EQ (meter.getPixelAt (180, 53), trough);
    EXPECT_GT (meter.getPixelAt (180, 58).getRed(), 0xa0);
    EXPECT_GT (meter.getPixelAt (36, 220).getRed(), meter.getPixelAt (36, 48).getRed() + 40) << "bright at the foot";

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
    static std::pair<float, float> shown (const VUMeterComponent& meter) { return { meter.displayed[0], meter.displayed[2] }; }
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

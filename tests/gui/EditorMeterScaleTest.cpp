#include <gtest/gtest.h>

#include "gui/ImageProbes.h"
#include "gui/VUMeterComponent.h"
#include "support/EditorRig.h"

#include <cmath>

using kavex::test::EditorRig;

namespace
{
// In the editor at 890 x 260: the meter at (384, 112); the IN bars at x 394 and 418, 16
// wide, from y 127 (0 dBFS) down to 224 (-60 dBFS); the scale's left ticks at x 435 ... 437;
// the IN clip light over both IN bars at y 118 ... 123.
constexpr int kInBarX[] = { 394, 418 };
constexpr int kBarTop = 127, kBarBottom = 224;
constexpr int kTickX = 436;
const juce::Point<int> kInClipLight{ 414, 120 };
const juce::Colour kTickColour{ 0xffd8c39a };

class EditorMeterScale : public ::testing::Test
{
protected:
    // A signal that swings between +a and -a from sample to sample: every block, however
    // short, reads exactly a, and a is also its sample peak.
    void playAlternating (float amplitude, int numBlocks)
    {
        juce::AudioBuffer<float> buffer (2, EditorRig::kBlockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < numBlocks; ++block)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, i % 2 == 0 ? amplitude : -amplitude);

            rig.processor.processBlock (buffer, midi);
        }
    }

    void playSilence (int numBlocks) { playAlternating (0.0f, numBlocks); }

    // The rows drawn in the scale's tick colour, top to bottom: one per mark.
    static std::vector<int> tickRows (const juce::Image& image)
    {
        std::vector<int> rows;

        for (int y = kBarTop - 6; y <= kBarBottom; ++y)
            if (image.getPixelAt (kTickX, y) == kTickColour)
                rows.push_back (y);

        return rows;
    }

    // The first row from the top of the bar's middle column that is lit (the bar or its
    // hold line), or kBarBottom when none is.
    static int litTop (const juce::Image& image, int barX)
    {
        for (int y = kBarTop; y < kBarBottom; ++y)
            if (image.getPixelAt (barX + 8, y).getRed() > 100)
                return y;

        return kBarBottom;
    }

    static bool amber (juce::Colour c) { return c.getRed() > 0xe0 && c.getGreen() > 0xa0 && c.getBlue() < 0x90; }

    // The top row of the hold line: the first amber row of the bar's middle column.
    static int holdTop (const juce::Image& image, int barX)
    {
        for (int y = kBarTop; y < kBarBottom; ++y)
            if (amber (image.getPixelAt (barX + 8, y)))
                return y;

        return -1;
    }

    EditorRig rig;
};

// The scale reads 0, -6, -12, -24 and -48 dBFS from the top; a level of -6, -12 or -24 dBFS
// lights its bar up to that mark.
TEST_F (EditorMeterScale, ABarsTopSitsOnTheMarkOfItsLevel)
{
    auto image = rig.snapshot();
    const auto rows = tickRows (image);
    ASSERT_EQ (rows.size(), 5u);

    // The marks where the mathematics puts them: 97 px for 60 dB.
    const float marks[] = { 0.0f, -6.0f, -12.0f, -24.0f, -48.0f };
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_NEAR ((float) rows[i], (float) kBarBottom - 97.0f * (60.0f + marks[i]) / 60.0f, 1.0f) << marks[i];

    // Rising levels, so that each is reached with the 3 ms attack.
    for (const auto [db, mark] : { std::pair{ -24.0f, 3 }, std::pair{ -12.0f, 2 }, std::pair{ -6.0f, 1 } })
    {
        playAlternating (juce::Decibels::decibelsToGain (db), 300);
        rig.frames (60);
        image = rig.snapshot();
        kavex::test::saveRender (image, "editor-meter-at-" + juce::String (juce::roundToInt (-db)) + "-dbfs");

        for (const auto barX : kInBarX)
            EXPECT_NEAR (litTop (image, barX), rows[(std::size_t) mark], 1) << db << " dBFS, bar at x " << barX;
    }
}

// The hold line stays at the peak for 1.5 s of frames after the signal stops, then falls.
TEST_F (EditorMeterScale, PeakHoldStaysOneAndAHalfSecondsThenFalls)
{
    // The frame that takes the peak starts the hold.
    playAlternating (juce::Decibels::decibelsToGain (-6.0f), 300);
    rig.frames (1);
    const auto mark = tickRows (rig.snapshot()).at (1);

    playSilence (600);
    rig.frames (85); // 1.36 s since the peak
    auto image = rig.snapshot();
    EXPECT_NEAR (holdTop (image, kInBarX[0]), mark, 1) << "held";
    EXPECT_LT (image.getPixelAt (kInBarX[0] + 8, mark + 5).getRed(), 40) << "while the bar below it has fallen";

    rig.frames (6); // 1.46 s
    EXPECT_NEAR (holdTop (rig.snapshot(), kInBarX[0]), mark, 1) << "still held at 1.46 s";

    rig.frames (14); // 1.68 s: 0.18 s of falling at 20 dB/s, 3.6 dB or 5.8 px
    image = rig.snapshot();
    kavex::test::saveRender (image, "editor-meter-hold-falling");
    EXPECT_GE (holdTop (image, kInBarX[0]), mark + 4) << "falling";
    EXPECT_LE (holdTop (image, kInBarX[0]), mark + 8);
}

// One full-scale sample, even in a block that a frame does not see on its own, lights the
// IN clip light; it stays lit through seconds of silence until it is clicked.
TEST_F (EditorMeterScale, OneFullScaleSampleLightsTheClipLightUntilClicked)
{
    rig.showOnDesktop();
    const auto light = [this]
    { return rig.snapshot().getPixelAt (kInClipLight.x, kInClipLight.y); };
    EXPECT_LT (light().getRed(), 0x60) << "dark at first";

    juce::AudioBuffer<float> buffer (2, EditorRig::kBlockSize);
    buffer.clear();
    buffer.setSample (0, 17, 1.0f);
    juce::MidiBuffer midi;
    rig.processor.processBlock (buffer, midi);
    playSilence (9);

    auto* meter = rig.childrenOfType<VUMeterComponent>().at (0);
    rig.frames (1);
    EXPECT_TRUE (meter->isClipLit (0));
    EXPECT_GT (light().getRed(), 0xf0);

    playSilence (100);
    rig.frames (400);
    EXPECT_GT (light().getRed(), 0xf0) << "still lit after 6 s";

    rig.clickAt (kInClipLight);
    EXPECT_FALSE (meter->isClipLit (0));
    EXPECT_LT (light().getRed(), 0x60) << "dark again";

    playAlternating (0.999f, 10);
    rig.frames (2);
    EXPECT_FALSE (meter->isClipLit (0)) << "0.999 is below 0 dBFS";
}

//==============================================================================
// While bypassed, by the button or by the host, the heat strip shows no heat and the
// knobs and the meter's bars are drawn darker; the bypass button is lit.
class EditorBypassView : public ::testing::Test
{
protected:
    void playDriven (int numBlocks, bool bypassedByHost)
    {
        juce::AudioBuffer<float> buffer (2, EditorRig::kBlockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < numBlocks; ++block)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, phase += juce::MathConstants<double>::twoPi * 220.0 / EditorRig::kSampleRate)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.6f * (float) std::sin (phase));

            if (bypassedByHost)
                rig.processor.processBlockBypassed (buffer, midi);
            else
                rig.processor.processBlock (buffer, midi);
        }
    }

    // Pixels of the heat strip's track in the heat fill's warm hues, however dimmed.
    static int heatPixels (const juce::Image& image)
    {
        int n = 0;
        for (int y = 85; y <= 91; ++y)
            for (int x = 70; x < 820; ++x)
                if (const auto c = image.getPixelAt (x, y); c.getRed() >= 60 && c.getRed() > 2 * c.getBlue() + 20)
                    ++n;
        return n;
    }

    static double meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
    {
        double sum = 0.0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += image.getPixelAt (x, y).getPerceivedBrightness();
        return sum / (double) (area.getWidth() * area.getHeight());
    }

    struct Measures
    {
        int heat;
        double knob, bars;
        juce::Colour bypassFace;
    };

    Measures measure (const juce::String& renderName)
    {
        rig.tick();
        rig.frames (40);
        const auto image = rig.snapshot();
        kavex::test::saveRender (image, renderName);
        // The drive knob's face and ticks; the IN bars' lit lower half.
        return { heatPixels (image), meanBrightness (image, { 170, 136, 68, 68 }), meanBrightness (image, { 396, 180, 12, 40 }), image.getPixelAt (740, 30) };
    }

    void expectDimmed (const Measures& on, const Measures& off)
    {
        EXPECT_GT (off.heat, 200) << "heat shows while not bypassed";
        EXPECT_EQ (on.heat, 0) << "no heat while bypassed";
        EXPECT_LT (on.knob, off.knob * 0.7) << "knob dimmed";
        EXPECT_LT (on.bars, off.bars * 0.6) << "bars dimmed";
        EXPECT_GT (on.bypassFace.getRed(), off.bypassFace.getRed() + 25) << "button lit";
        EXPECT_GT (on.bypassFace.getRed(), on.bypassFace.getBlue() + 25) << "lit warm";
    }

    EditorRig rig;
    double phase = 0.0;
};

TEST_F (EditorBypassView, TheButtonsBypassDimsTheEditorAndTakesTheHeatAway)
{
    rig.showOnDesktop();
    rig.setParameter ("drive", 80.0f);
    playDriven (200, false);
    const auto off = measure ("editor-not-bypassed");

    rig.click (rig.child ("bypass-button"));
    ASSERT_EQ (rig.parameter ("bypass"), 1.0f);
    playDriven (200, false);
    ASSERT_GT (rig.processor.heatLevel.load(), 0.05f) << "the processor still measures the heat";
    const auto on = measure ("editor-bypassed-by-the-button");
    expectDimmed (on, off);

    rig.click (rig.child ("bypass-button"));
    playDriven (200, false);
    EXPECT_GT (measure ("editor-bypass-released").heat, 200) << "the heat comes back";
}

TEST_F (EditorBypassView, TheHostsBypassDimsTheEditorWithoutTouchingTheParameter)
{
    rig.setParameter ("drive", 80.0f);
    playDriven (200, false);
    const auto off = measure ("editor-before-host-bypass");

    playDriven (200, true);
    const auto on = measure ("editor-bypassed-by-the-host");
    EXPECT_EQ (rig.parameter ("bypass"), 0.0f);
    expectDimmed (on, off);
    EXPECT_EQ (rig.child<juce::Button> ("bypass-button").getButtonText(), "BYPASS ON");

    playDriven (200, false);
    const auto after = measure ("editor-after-host-bypass");
    EXPECT_GT (after.heat, 200);
    EXPECT_NEAR (after.knob, off.knob, off.knob * 0.05);
    EXPECT_EQ (rig.child<juce::Button> ("bypass-button").getButtonText(), "BYPASS OFF");
}
} // namespace

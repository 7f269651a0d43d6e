#include <gtest/gtest.h>

#include "gui/ImageProbes.h"
#include "gui/TorvaHeroComponent.h"
#include "gui/VUMeterComponent.h"
#include "support/EditorRig.h"
#include "support/GuiHelpers.h"
#include "support/SignalHelpers.h"

#include <functional>

using kavex::test::EditorRig;

namespace
{
// Stands in for a component's image cache and counts the repaint requests that reach it:
// the framework hands every repaint of a visible component to its cache first.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    explicit RepaintCounter (juce::Component& c)
        : component (c) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return count (component.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override { return count (area); }
    void releaseResources() override {}

    int requests = 0;
    juce::RectangleList<int> areas;

private:
    bool count (juce::Rectangle<int> area)
    {
        ++requests;
        areas.add (area);
        return false; // asks no further: the peer is not needed here
    }

    juce::Component& component;
};

// The meter's bars in the editor: x of the IN left, IN right, OUT left and OUT right bar,
// each 16 wide, lit from y 224 upwards to 127 at 0 dBFS.
constexpr int kBarX[] = { 394, 418, 466, 490 };
constexpr int kBarBottom = 224, kBarTop = 127;

class EditorMeters : public ::testing::Test
{
protected:
    // Blocks of the signal, left and right given per sample by the functions.
    void play (int numBlocks, float leftAmplitude, float rightAmplitude)
    {
        juce::AudioBuffer<float> buffer (2, EditorRig::kBlockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < numBlocks; ++block)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, phase += juce::MathConstants<double>::twoPi * 220.0 / EditorRig::kSampleRate)
            {
                buffer.setSample (0, i, leftAmplitude * (float) std::sin (phase));
                buffer.setSample (1, i, rightAmplitude * (float) std::sin (phase));
            }
            rig.processor.processBlock (buffer, midi);
        }
    }

    // Frames of the editor's window 16 ms apart, one meter step each.
    void playFrames (int ticks) { rig.frames (ticks); }

    static bool lit (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 120; }

    // How far up from the bottom a bar's middle column is lit.
    static int litHeight (const juce::Image& image, int barX)
    {
        int height = 0;
        for (int y = kBarBottom - 2; y >= kBarTop && lit (image.getPixelAt (barX + 8, y)); --y)
            ++height;
        return height;
    }

    EditorRig rig;
    double phase = 0.0;
};

TEST_F (EditorMeters, ALeftOnlySignalLightsOnlyTheLeftBarsOfBothColumns)
{
    play (200, 0.5f, 0.0f);
    playFrames (40);
    const auto image = rig.snapshot();
    kavex::test::saveRender (image, "editor-left-only-signal");

    // IN left at about 0.38 of 106 px (the input gain's default is below unity), OUT left
    // lit too; both right bars dark.
    EXPECT_GT (litHeight (image, kBarX[0]), 25);
    EXPECT_GT (litHeight (image, kBarX[2]), 20);
    EXPECT_EQ (litHeight (image, kBarX[1]), 0);
    EXPECT_EQ (litHeight (image, kBarX[3]), 0);
    EXPECT_EQ (rig.processor.inputLevelRight.load(), 0.0f);
    EXPECT_GT (rig.processor.inputLevelLeft.load(), 0.25f);
    EXPECT_EQ (rig.processor.outputLevelRight.load(), 0.0f);
    // The combined level the heat strip reads spans both channels' swings.
    EXPECT_GE (rig.processor.inputLevel.load(), rig.processor.inputLevelLeft.load());
}

TEST_F (EditorMeters, IdenticalChannelsGiveEqualBars)
{
    play (200, 0.5f, 0.5f);
    playFrames (40);
    const auto image = rig.snapshot();

    EXPECT_GT (litHeight (image, kBarX[0]), 25);
    // Inside the troughs, clear of their rounded corners where the panel shows through.
    for (const auto [left, right] : { std::pair{ kBarX[0], kBarX[1] }, std::pair{ kBarX[2], kBarX[3] } })
        for (int y = kBarTop + 2; y < kBarBottom - 2; ++y)
            for (int dx = 2; dx < 14; ++dx)
                ASSERT_EQ (image.getPixelAt (left + dx, y), image.getPixelAt (right + dx, y)) << left << " + " << dx << ", " << y;
}

// A frame repaints scattered parts of the window at once; each must come out as a repaint
// of the whole window draws it, and nothing outside them may be touched.
TEST_F (EditorMeters, ScatteredRepaintsDrawWhatAWholeRepaintDrawsThere)
{
    play (200, 0.5f, 0.3f);
    playFrames (40);
    const auto whole = rig.snapshot();
    const auto meter = rig.childrenOfType<VUMeterComponent>().at (0)->getBounds();
    const auto hero = rig.childrenOfType<TorvaHeroComponent>().at (0)->getBounds();

    // IN left, OUT left and OUT right but not IN right, the "IN" caption, and the part of
    // the heat strip that moves.
    juce::RectangleList<int> areas;
    for (const auto x : { kBarX[0], kBarX[2], kBarX[3] })
        areas.add ({ x, kBarTop, 16, kBarBottom - kBarTop });
    areas.add ({ meter.getX() + 2, meter.getY() + 112, 56, 16 });
    areas.add (kavex::layoutHeroStrip ((float) hero.getWidth(), (float) hero.getHeight()).animated.getSmallestIntegerContainer() + hero.getPosition());

    const juce::Colour untouched (0xff00ff00);
    juce::Image part (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), false);
    part.clear (part.getBounds(), untouched);
    {
        juce::Graphics g (part);
        g.reduceClipRegion (areas);
        rig.editor->paintEntireComponent (g, true);
    }

    // Along a cut through a shape its last column may come out a shade different, as it
    // does in any partial repaint.
    const auto shade = [] (juce::Colour a, juce::Colour b)
    { return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 && std::abs (a.getBlue() - b.getBlue()) <= 2; };

    for (int y = 0; y < whole.getHeight(); ++y)
        for (int x = 0; x < whole.getWidth(); ++x)
        {
            if (areas.containsPoint ({ x, y }))
                ASSERT_TRUE (shade (part.getPixelAt (x, y), whole.getPixelAt (x, y))) << x << ", " << y;
            else
                ASSERT_EQ (part.getPixelAt (x, y), untouched) << x << ", " << y;
        }
}

class EditorRepaints : public EditorMeters
{
protected:
    void SetUp() override
    {
        meter = rig.childrenOfType<VUMeterComponent>().at (0);
        hero = rig.childrenOfType<TorvaHeroComponent>().at (0);
        meter->setCachedComponentImage (meterRequests = new RepaintCounter (*meter));
        hero->setCachedComponentImage (heroRequests = new RepaintCounter (*hero));
        resetCounts(); // handing over a cache asks for one repaint itself
    }

    void TearDown() override
    {
        meter->setCachedComponentImage (nullptr);
        hero->setCachedComponentImage (nullptr);
    }

    void resetCounts() { meterRequests->requests = heroRequests->requests = 0; }

    VUMeterComponent* meter = nullptr;
    TorvaHeroComponent* hero = nullptr;
    RepaintCounter *meterRequests = nullptr, *heroRequests = nullptr; // owned by the components
};

TEST_F (EditorRepaints, ASettledEditorAsksForNoRepaintOverASecondOfTicks)
{
    rig.renderBlock();
    playFrames (60);
    EXPECT_EQ (meterRequests->requests, 0);
    EXPECT_EQ (heroRequests->requests, 0);
}

TEST_F (EditorRepaints, ASignalRepaintsAndTheFallAfterItComesToRest)
{
    for (int tick = 0; tick < 30; ++tick)
    {
        play (4, 0.2f + 0.01f * (float) tick, 0.3f);
        playFrames (1);
    }
    EXPECT_GE (meterRequests->requests, 25);
    EXPECT_GE (heroRequests->requests, 25);

    // Silence long enough for the published levels to decay to nothing, then the displayed
    // values follow; once they are within a pixel of it they land on it and stop. The peak
    // holds wait 1.5 s and fall 20 dB a second to the 60 dB floor: 4.5 s of frames.
    play (20000, 0.0f, 0.0f);
    ASSERT_EQ (rig.processor.inputLevel.load(), 0.0f);
    ASSERT_EQ (rig.processor.outputLevelLeft.load(), 0.0f);
    ASSERT_EQ (rig.processor.heatLevel.load(), 0.0f);
    playFrames (290);

    resetCounts();
    playFrames (60);
    EXPECT_EQ (meterRequests->requests, 0);
    EXPECT_EQ (heroRequests->requests, 0);
}

// A frame that completes a 16 ms step eases the meter and the heat strip together, so that
// the window draws both in the frame it then shows; a frame that completes none moves neither.
TEST_F (EditorRepaints, OneFrameStepsTheMeterAndTheHeatStripTogether)
{
    play (40, 0.5f, 0.5f);
    rig.frame (1.0);
    EXPECT_GT (meterRequests->requests, 0);
    EXPECT_GT (heroRequests->requests, 0);

    resetCounts();
    rig.frame (1.010);
    EXPECT_EQ (meterRequests->requests, 0) << "10 ms: no step yet";
    EXPECT_EQ (heroRequests->requests, 0) << "10 ms: no step yet";

    rig.frame (1.020);
    EXPECT_GT (meterRequests->requests, 0) << "20 ms: the second step";
    EXPECT_GT (heroRequests->requests, 0) << "20 ms: the second step";
}

// On screen the window's own frames drive the meter, with no ticking by anyone else.
TEST_F (EditorMeters, OnScreenTheWindowsFramesMoveTheMeter)
{
    rig.showOnDesktop();
    play (200, 0.5f, 0.5f);
    EXPECT_TRUE (kavex::test::dispatchMessagesUntil ([this]
        { return litHeight (rig.snapshot(), kBarX[0]) > 25; },
        5000));
}

// Each tick repaints only part of a component; whatever changed on screen must lie inside it.
class RepaintAreas : public ::testing::Test
{
protected:
    // Publishes, steps the component once, and checks that every pixel that
    // differs from the picture before lies inside the areas the tick asked to repaint.
    void expectTickRepaintsWhatChanges (juce::Component& component, const std::function<void()>& publish, const juce::String& what)
    {
        const auto before = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        publish();
        auto* counter = new RepaintCounter (component);
        component.setCachedComponentImage (counter);
        counter->areas.clear();
        if (auto* meter = dynamic_cast<VUMeterComponent*> (&component))
            meter->advance();
        else if (auto* hero = dynamic_cast<TorvaHeroComponent*> (&component))
            hero->advance();
        const auto areas = counter->areas;
        component.setCachedComponentImage (nullptr);
        const auto after = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);

        int changed = 0;
        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
                if (after.getPixelAt (x, y) != before.getPixelAt (x, y))
                {
                    ++changed;
                    ASSERT_TRUE (areas.containsPoint ({ x, y })) << what << ": " << x << ", " << y << " changed outside " << areas.getBounds().toString();
                }
        EXPECT_GT (changed, 0) << what;
        EXPECT_LT (areas.getBounds().getWidth() * areas.getBounds().getHeight(), component.getWidth() * component.getHeight()) << what << ": the whole component";
    }

    juce::ScopedJuceInitialiser_GUI gui;
    KavexTorvaAudioProcessor processor;
};

TEST_F (RepaintAreas, TheMeterRepaintsTheBarsThatMoveAndTheyCoverEveryChange)
{
    VUMeterComponent meter (processor);
    meter.setBounds (0, 0, 132, 134);
    meter.setVisible (true);

    expectTickRepaintsWhatChanges (
        meter, [&]
        { processor.inputLevelLeft = 0.8f; },
        "IN left rises");
    expectTickRepaintsWhatChanges (
        meter, [&]
        { processor.outputLevelRight = 0.5f; processor.inputLevelLeft = 0.1f; },
        "OUT right rises, IN left falls");
}

TEST_F (RepaintAreas, TheHeatStripRepaintsItsFieldAndItCoversEveryChange)
{
    TorvaHeroComponent hero (processor);
    hero.setBounds (0, 0, 766, 32);
    hero.setVisible (true);

    expectTickRepaintsWhatChanges (
        hero, [&]
        { processor.heatLevel = 1.0f; },
        "heat to full");
    expectTickRepaintsWhatChanges (
        hero, [&]
        { processor.inputLevel = 0.9f; },
        "input level up");
    expectTickRepaintsWhatChanges (
        hero, [&]
        { processor.heatLevel = 0.1f; },
        "heat falls");
}
} // namespace

//==============================================================================
TEST (MeterEasing, LandsOnTheTargetWithinOnePixelOfIt)
{
    // A 106-px bar: one pixel is 0.0094 of the level. Falling by 0.58 a tick, 1 leaves
    // 0.58^8 = 0.0128 after eight ticks, then 0.58^9 = 0.0074: within the pixel, so 0.
    constexpr float kPixel = 1.0f / 106.0f;
    auto d = 1.0f;
    for (int tick = 0; tick < 8; ++tick)
        d = kavex::easeAndSnap (d, 0.0f, 0.76f, 0.42f, kPixel);
    EXPECT_NEAR (d, std::pow (0.58f, 8.0f), 1.0e-6f);
    EXPECT_EQ (kavex::easeAndSnap (d, 0.0f, 0.76f, 0.42f, kPixel), 0.0f);

    // Rising, 1 - 0.24^3 = 0.9862 is still 1.5 px short; 1 - 0.24^4 is not.
    d = 0.0f;
    for (int tick = 0; tick < 3; ++tick)
        d = kavex::easeAndSnap (d, 1.0f, 0.76f, 0.42f, kPixel);
    EXPECT_NEAR (d, 1.0f - std::pow (0.24f, 3.0f), 1.0e-6f);
    EXPECT_EQ (kavex::easeAndSnap (d, 1.0f, 0.76f, 0.42f, kPixel), 1.0f);

    // Without a pixel to measure by it never jumps.
    EXPECT_NEAR (kavex::easeAndSnap (0.0074f, 0.0f, 0.76f, 0.42f, 0.0f), 0.0074f * 0.58f, 1.0e-7f);
}

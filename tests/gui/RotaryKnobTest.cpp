#include "gui/KavexTorvaLookAndFeel.h"
#include "gui/RotaryKnob.h"

#include "gui/AssetLoaders.h"
#include "gui/ImageProbes.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr auto kPi = juce::MathConstants<float>::pi;

// A point at angle theta, measured clockwise from 12 o'clock, as the framework's rotary angles are.
juce::Point<int> pointAt (juce::Point<float> centre, float radius, float theta)
{
    return { (int) std::floor (centre.x + radius * std::sin (theta)), (int) std::floor (centre.y - radius * std::cos (theta)) };
}

juce::Image renderKnob (int size, const kavex::RotaryKnobState& state, const juce::Image& strip = {})
{
    return kavex::test::render (size, size, juce::Colours::black,
        [&] (juce::Graphics& g)
        { kavex::drawRotaryKnob (g, { 0, 0, size, size }, state, strip); });
}

TEST (TickRing, SearchPutsATickAtTheTopEighteenDegreesApartWherePossible)
{
    const struct
    {
        float start, end;
        int count, emphasised;
    } cases[] = {
        { 1.2f * kPi, 2.8f * kPi, 17, 8 },  // the framework's default: the top in the middle, 288 / 16 degrees
        { 1.3f * kPi, 2.8f * kPi, 16, 7 },  // J = 7 / 15: 15 intervals hit the top exactly, 18 degrees apart
        { 0.5f * kPi, 2.5f * kPi, 21, 15 }, // J = 0.75 on a full turn: 20 intervals of 18 degrees
        { 0.0f, kPi, 11, -1 },              // the top is the very first tick
        { 0.2f * kPi, 1.8f * kPi, 11, -1 }, // the sweep never passes the top
        { 2.8f * kPi, 1.2f * kPi, 11, -1 }, // end below start: a 0.4 pi sweep across the bottom
    };

    for (const auto& c : cases)
    {
        const auto ring = kavex::computeTickRing (c.start, c.end);
        EXPECT_EQ (ring.count, c.count) << c.start << " " << c.end;
        EXPECT_EQ (ring.emphasised, c.emphasised) << c.start << " " << c.end;
    }
}

TEST (FilmStrip, LayoutFromTheImageShape)
{
    const struct
    {
        int w, h;
        kavex::FilmStrip::Layout layout;
        int frames, frameSize;
    } cases[] = {
        { 224, 224 * 101, kavex::FilmStrip::Layout::vertical, 101, 224 },
        { 50, 130, kavex::FilmStrip::Layout::vertical, 2, 50 }, // leftover rows ignored
        { 300, 100, kavex::FilmStrip::Layout::horizontal, 3, 100 },
        { 64, 100, kavex::FilmStrip::Layout::single, 1, 0 },
        { 0, 0, kavex::FilmStrip::Layout::single, 1, 0 },
    };

    for (const auto& c : cases)
    {
        const auto strip = kavex::describeFilmStrip (c.w, c.h);
        EXPECT_EQ (strip.layout, c.layout) << c.w << "x" << c.h;
        if (c.layout != kavex::FilmStrip::Layout::single)
        {
            EXPECT_EQ (strip.numFrames, c.frames) << c.w << "x" << c.h;
            EXPECT_EQ (strip.frameSize, c.frameSize) << c.w << "x" << c.h;
        }
    }
}

TEST (FilmStrip, FrameChoiceSkipsTheEndFramesOfLongStrips)
{
    const struct
    {
        int frames;
        float p;
        int index;
    } cases[] = {
        { 101, 0.0f, 1 },
        { 101, 0.5f, 50 },
        { 101, 1.0f, 99 },
        { 101, 0.25f, 26 }, // 1 + round (24.5)
        { 2, 0.3f, 0 },
        { 2, 0.7f, 1 },
        { 3, 0.0f, 1 },
        { 3, 1.0f, 1 },
        { 1, 0.8f, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kavex::chooseFilmStripFrame (c.frames, c.p), c.index) << c.frames << " frames at " << c.p;
}

// Each frame a flat colour that names its index, so the drawn disc tells which frame it shows.
juce::Colour frameColour (int index)
{
    return juce::Colour ((juce::uint8) (index * 2), (juce::uint8) (250 - index * 2), 77);
}

juce::Image codedStrip (int frames, bool vertical, int size = 40)
{
    juce::Image strip (juce::Image::ARGB, vertical ? size : size * frames, vertical ? size * frames : size, true, juce::SoftwareImageType());
    juce::Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        g.setColour (frameColour (i));
        g.fillRect (vertical ? 0 : i * size, vertical ? i * size : 0, size, size);
    }
    return strip;
}

TEST (RotaryKnob, DiscShowsTheChosenFrameOfVerticalAndHorizontalStrips)
{
    const struct
    {
        int frames;
        bool vertical;
        float p;
        int index;
    } cases[] = {
        { 101, true, 0.5f, 50 },
        { 101, true, 0.0f, 1 },
        { 101, true, 1.0f, 99 },
        { 2, true, 0.3f, 0 },
        { 2, true, 0.7f, 1 },
        { 12, false, 1.0f, 10 },
    };

    for (const auto& c : cases)
    {
        const auto image = renderKnob (112, { c.p }, codedStrip (c.frames, c.vertical));
        EXPECT_LE (kavex::test::channelDistance (image.getPixelAt (56, 56), frameColour (c.index)), 2)
            << c.frames << " frames at " << c.p;
        // Clipped to the disc (25 ... 87): the square frame's corner stays out.
        EXPECT_NE (image.getPixelAt (27, 27), frameColour (c.index));
    }
}

TEST (RotaryKnob, SinglePictureIsDrawnWholeAndCentredInTheDisc)
{
    auto picture = kavex::test::makeCanvas (64, 100, juce::Colour (0xff2060c0));
    const auto image = renderKnob (112, {}, picture);

    // 62 px high disc: the 64 x 100 picture becomes about 39.7 x 62, centred on x 56.
    EXPECT_EQ (image.getPixelAt (56, 26), juce::Colour (0xff2060c0));
    EXPECT_EQ (image.getPixelAt (40, 56), juce::Colour (0xff2060c0));
    EXPECT_NE (image.getPixelAt (34, 56), juce::Colour (0xff2060c0));
}

// The centre of the pointer's pixels relative to the knob's centre, over the disc inside 0.5 r.
juce::Point<float> pointerCentroid (const juce::Image& image, juce::Point<float> centre, float radius,
    const std::function<bool (juce::Colour)>& isPointer)
{
    juce::Point<float> sum;
    int count = 0;
    for (int y = (int) (centre.y - radius); y <= (int) (centre.y + radius); ++y)
        for (int x = (int) (centre.x - radius); x <= (int) (centre.x + radius); ++x)
            if (juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (centre) < radius && isPointer (image.getPixelAt (x, y)))
            {
                sum += juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f) - centre;
                ++count;
            }
    return count < 10 ? juce::Point<float>() : sum / (float) count;
}

enum class Direction
{
    lowerLeft,
    up,
    lowerRight
};

void expectPointsTo (juce::Point<float> c, Direction direction, const juce::String& what)
{
    switch (direction)
    {
        case Direction::up:
            EXPECT_LT (std::abs (c.x), 1.5f) << what << ": " << c.toString();
            EXPECT_LT (c.y, -6.0f) << what << ": " << c.toString();
            break;
        case Direction::lowerLeft:
            EXPECT_LT (c.x, -4.0f) << what << ": " << c.toString();
            EXPECT_GT (c.y, 4.0f) << what << ": " << c.toString();
            break;
        case Direction::lowerRight:
            EXPECT_GT (c.x, 4.0f) << what << ": " << c.toString();
            EXPECT_GT (c.y, 4.0f) << what << ": " << c.toString();
            break;
    }
}

const struct
{
    float p;
    Direction direction;
} kScaleEnds[] = { { 0.0f, Direction::lowerLeft }, { 0.5f, Direction::up }, { 1.0f, Direction::lowerRight } };

TEST (RotaryKnob, FallbackIsADarkDiscWithALightPointerAtTheValueAngle)
{
    const juce::Point<float> centre{ 56.0f, 56.0f };
    const juce::Colour disc (0xff242830), pointer (0xfff2ede3);

    // p = 0.5 of 1.2 pi ... 2.8 pi is 2 pi: straight up.
    auto image = renderKnob (112, { 0.5f });
    EXPECT_LE (kavex::test::channelDistance (image.getPixelAt (56, 44), pointer), 40);
    EXPECT_EQ (image.getPixelAt (68, 56), disc);
    EXPECT_EQ (image.getPixelAt (56, 68), disc);
    EXPECT_EQ (image.getPixelAt (56, 56 - 30), disc); // beyond the pointer's 0.4 r, inside the disc's 0.64 D

    image = renderKnob (112, { 0.0f });
    const auto p = pointAt (centre, 14.0f, 1.2f * kPi);
    EXPECT_LE (kavex::test::channelDistance (image.getPixelAt (p.x, p.y), pointer), 60);
    EXPECT_EQ (image.getPixelAt (56, 44), disc);

    for (const auto& c : kScaleEnds)
        expectPointsTo (pointerCentroid (renderKnob (112, { c.p }), centre, 27.0f, [] (juce::Colour x)
                            { return x.getBrightness() > 0.8f; }),
            c.direction, "fallback at " + juce::String (c.p));
}

// The shipped film strips turn their pointer with the same angles as the tick ring.
TEST (RotaryKnob, FilmStripPointersFollowTheScale)
{
    const auto folder = kavex::test::assetFolder();
    const struct
    {
        const char* file;
        std::function<bool (juce::Colour)> isPointer;
    } strips[] = {
        { "hise_knob_big.png", [] (juce::Colour x) // orange
            { return x.getRed() > 0xb0 && x.getRed() - x.getBlue() > 0x50; } },
        { "hise_knob_small.png", [] (juce::Colour x) // off-white, brighter than the lit metal
            { return x.getBrightness() > 0.8f && x.getSaturation() < 0.2f; } },
    };

    for (const auto& strip : strips)
    {
        const auto image = kavex::loadImageFile (folder.getChildFile (strip.file));
        ASSERT_TRUE (image.isValid()) << strip.file;

        for (const auto& c : kScaleEnds)
        {
            const auto knob = renderKnob (112, { c.p }, image);
            // Inside the 31-px disc, clear of the ticks.
            expectPointsTo (pointerCentroid (knob, { 56.0f, 56.0f }, 30.0f, strip.isPointer), c.direction,
                juce::String (strip.file) + " at " + juce::String (c.p));
        }
    }
}

// Counts the lit runs on a circle through the ticks.
int countTicks (const juce::Image& image, juce::Point<float> centre, float radius)
{
    int runs = 0;
    bool wasLit = false;
    for (int step = 0; step < 1440; ++step)
    {
        const auto p = pointAt (centre, radius, kPi + (float) step * 2.0f * kPi / 1440.0f); // from the bottom
        const auto lit = image.getPixelAt (p.x, p.y).getBrightness() > 0.35f;
        runs += lit && ! wasLit ? 1 : 0;
        wasLit = lit;
    }
    return runs;
}

TEST (RotaryKnob, SeventeenTicksWithTheGapAtTheBottomAndTheTopTickLongerAndBrighter)
{
    // Twice the size, so tick ends fall on whole pixels: centre (112, 112), r = 107.
    const juce::Point<float> centre{ 112.0f, 112.0f };
    const auto image = kavex::test::render (224, 224, juce::Colours::black, [] (juce::Graphics& g)
        {
        g.addTransform (juce::AffineTransform::scale (2.0f));
        kavex::drawRotaryKnob (g, { 0, 0, 112, 112 }, {}, {}); });

    EXPECT_EQ (countTicks (image, centre, 71.0f), 17);

    // 6 o'clock is in the gap; 9 o'clock (1.5 pi, the fourth tick) and 3 o'clock carry minor ticks.
    EXPECT_LT (image.getPixelAt (112, 112 + 71).getBrightness(), 0.05f);
    EXPECT_GT (image.getPixelAt (112 - 72, 112).getBrightness(), 0.4f);
    EXPECT_GT (image.getPixelAt (112 + 71, 112).getBrightness(), 0.4f);

    // Major ticks run to 0.70 r = 74.9; the top one on to 0.76 r = 81.3.
    const auto sideMajor = [&] (float radius)
    {
        const auto p = pointAt (centre, radius, 1.8f * kPi); // the sixth tick, major, 36 degrees before the top
        return image.getPixelAt (p.x, p.y);
    };
    EXPECT_GT (sideMajor (72.0f).getBrightness(), 0.5f);
    EXPECT_LT (sideMajor (78.0f).getBrightness(), 0.1f);
    EXPECT_GT (image.getPixelAt (112, 112 - 78).getBrightness(), 0.5f);
    EXPECT_LT (image.getPixelAt (112, 112 - 84).getBrightness(), 0.1f);

    // And brighter: the main text colour over the major ticks' grey.
    EXPECT_GT (image.getPixelAt (112, 112 - 70).getBlue(), sideMajor (70.0f).getBlue() + 25)
        << image.getPixelAt (112, 112 - 70).toDisplayString (true) << " " << sideMajor (70.0f).toDisplayString (true);

    // The minor tick 18 degrees after the top ends at 0.69 r = 73.8.
    const auto minorMiddle = pointAt (centre, 71.0f, 0.1f * kPi);
    const auto minorBeyond = pointAt (centre, 75.0f, 0.1f * kPi);
    EXPECT_GT (image.getPixelAt (minorMiddle.x, minorMiddle.y).getBrightness(), 0.4f);
    EXPECT_LT (image.getPixelAt (minorBeyond.x, minorBeyond.y).getBrightness(), 0.2f);
}

TEST (RotaryKnob, SmallBoundsStillGiveAThirtyFourPixelKnob)
{
    const auto image = kavex::test::render (60, 60, juce::Colours::black,
        [] (juce::Graphics& g)
        { kavex::drawRotaryKnob (g, { 20, 20, 20, 20 }, {}, {}); });

    // D = 34 centred on (30, 30): the fallback disc reaches 10.9 px, past the 20-px bounds.
    EXPECT_EQ (image.getPixelAt (30, 39), juce::Colour (0xff242830));
    EXPECT_NE (image.getPixelAt (30, 41), juce::Colour (0xff242830));
    EXPECT_GT (image.getPixelAt (30, 18).getBrightness(), 0.2f); // the top tick, 10.5 ... 11.9 px up
}

class KnobThroughLookAndFeel : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    KavexTorvaLookAndFeel lookAndFeel;
};

TEST_F (KnobThroughLookAndFeel, SkewedRangeStillMovesLinearlyAndDisabledKnobsDim)
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (-24.0, 24.0);
    slider.setSkewFactorFromMidPoint (-12.0);
    slider.setValue (0.0, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (kavex::rotaryProportion (slider, 0.9f), 0.5f);

    slider.setRange (3.0, 3.0);
    EXPECT_FLOAT_EQ (kavex::rotaryProportion (slider, 0.9f), 0.9f);
    EXPECT_FLOAT_EQ (kavex::rotaryProportion (slider, 1.7f), 1.0f);

    slider.setRange (0.0, 1.0);
    slider.setComponentID ("no-image");
    slider.setLookAndFeel (&lookAndFeel);
    slider.setBounds (0, 0, 112, 112);
    auto enabled = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
    slider.setEnabled (false);
    auto disabled = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
    slider.setLookAndFeel (nullptr);

    // Over nothing, the tick's coverage is its alpha: 0.97 enabled, 0.56 disabled for the body.
    EXPECT_GT (enabled.getPixelAt (56, 20).getAlpha(), 0xf0);
    EXPECT_GT (disabled.getPixelAt (56, 20).getAlpha(), 0x90);
    EXPECT_LT (disabled.getPixelAt (56, 20).getAlpha(), 0xc8);
}

// Knobs as they ship, on a piece of the panel, at three values: for a person to look at.
TEST (RotaryKnob, RendersOfTheShippedKnobsAtThreeValues)
{
    const auto folder = kavex::test::assetFolder();
    const auto big = kavex::loadImageFile (folder.getChildFile ("hise_knob_big.png"));
    const auto small = kavex::loadImageFile (folder.getChildFile ("hise_knob_small.png"));
    ASSERT_TRUE (big.isValid());
    ASSERT_TRUE (small.isValid());

    constexpr int kScale = 2;
    const auto image = kavex::test::render (3 * 112 * kScale + 3 * 100 * kScale, 112 * kScale, juce::Colour (0xff15171a),
        [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale ((float) kScale));
            const float values[] = { 0.0f, 0.5f, 1.0f };
            for (int i = 0; i < 3; ++i)
            {
                kavex::drawRotaryKnob (g, { i * 112, 0, 112, 112 }, { values[i] }, big);
                kavex::drawRotaryKnob (g, { 336 + i * 100, 6, 100, 100 }, { values[i] }, small);
            }
        });

    // The strip's own pointer agrees with the value: at p = 0.5 it points straight up, where
    // the big knob's face is lit by the pointer's colour.
    const auto pointerTip = image.getPixelAt ((112 + 56) * kScale, (56 - 15) * kScale);
    EXPECT_GT (pointerTip.getRed(), 0xb0);

    kavex::test::saveRender (image, "knobs-at-0-half-1");
}
} // namespace

/*
 * Draws parts of the editor's look into small off-screen images and compares chosen pixels with
 * expected colours, so no window is opened. The gear tests share one path: renderGear paints the
 * icon enlarged, and atPolar picks pixels by radius and angle. The separator, button and toggle
 * tests call the look-and-feel's drawing methods directly with a hand-made item or component.
 * Tooltip placement is checked as plain rectangle arithmetic, without drawing.
 */
#include "gui/KavexTorvaLookAndFeel.h"

#include "gui/AssetLoaders.h"
#include "gui/ImageProbes.h"

#include <gtest/gtest.h>

namespace
{
class LookAndFeelDrawing : public ::testing::Test
{
protected:
    // Declared before lookAndFeel, so JUCE is initialised before it is built and shut down after
    // it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    KavexTorvaLookAndFeel lookAndFeel;
};

// The 18-px gear drawn four times larger, so its parts cover whole pixels.
juce::Image renderGear (const juce::Drawable* icon)
{
    return kavex::test::render (72, 72, juce::Colours::black, [&] (juce::Graphics& g)
        {
        g.addTransform (juce::AffineTransform::scale (4.0f));
        kavex::drawSettingsGear (g, 18, 18, icon); });
}

// Radius is in the gear's own 18-px units and the centre (9, 9) lands on pixel 36. Angles run
// clockwise from three o'clock because y grows downwards. Radius 4.8 at 22.5 degrees gives (53.7,
// 43.3), so pixel (53, 43).
juce::Colour atPolar (const juce::Image& image, float radius, float degrees)
{
    const auto a = juce::degreesToRadians (degrees);
    return image.getPixelAt ((int) std::floor (36.0f + 4.0f * radius * std::cos (a)), (int) std::floor (36.0f + 4.0f * radius * std::sin (a)));
}

TEST (SettingsGear, DrawnFallbackHasHubRingAndEightSpokes)
{
    const auto image = renderGear (nullptr);
    const auto lit = juce::Colours::black.overlaidWith (juce::Colour (0xe6d8c39a));

    // Around (9, 9): hub to 1.2, spokes 3.3 ... 5.6 at every 45 degrees, ring 4.2 ... 5.4.
    EXPECT_LE (kavex::test::channelDistance (atPolar (image, 0.0f, 0.0f), lit), 16);
    // Radius 2.3 lies in the gap between the hub's edge and the spokes' inner ends.
    EXPECT_LT (atPolar (image, 2.3f, 22.5f).getBrightness(), 0.05f);
    EXPECT_LE (kavex::test::channelDistance (atPolar (image, 4.8f, 22.5f), lit), 40);
    for (int k = 0; k < 8; ++k)
    {
        // Radius 3.7 is past the spokes' start but short of the ring, so a lit pixel here can come
        // from a spoke alone; half a step further round it must be dark.
        EXPECT_LE (kavex::test::channelDistance (atPolar (image, 3.7f, 45.0f * (float) k), lit), 40) << k;
        EXPECT_LT (atPolar (image, 3.7f, 45.0f * (float) k + 22.5f).getBrightness(), 0.05f) << k;
    }
    EXPECT_LT (atPolar (image, 6.6f, 0.0f).getBrightness(), 0.05f);
}

TEST (SettingsGear, ShippedIconIsDrawnInTheLabelTone)
{
    const auto icon = kavex::loadDrawableFile (kavex::test::assetFolder().getChildFile ("settings.svg"), kavex::recolourIconSvg);
    // Must stop here on null: renderGear would then draw the built-in gear, and the checks below
    // would be judging the wrong picture.
    ASSERT_NE (icon, nullptr);
    const auto image = renderGear (icon.get());

    int toned = 0, other = 0;
    // The brightness limit leaves out the black ground and faint edge pixels. The tone 0xd8c39a
    // has a hue of about 0.11, inside the accepted band.
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 72; ++x)
            if (const auto c = image.getPixelAt (x, y); c.getBrightness() > 0.6f)
                ++(c.getHue() > 0.09f && c.getHue() < 0.14f ? toned : other);

    EXPECT_GT (toned, 100);
    EXPECT_EQ (other, 0);
    kavex::test::saveRender (image, "settings-gear");
}

TEST_F (LookAndFeelDrawing, PopupSeparatorNarrowerThanSeventeenPixelsDrawsNothing)
{
    juce::PopupMenu::Item separator;
    separator.isSeparator = true;

    auto draw = [&] (int width)
    {
        return kavex::test::render (40, 10, {}, [&] (juce::Graphics& g)
            { lookAndFeel.drawPopupMenuItemWithOptions (g, { 0, 0, width, 10 }, false, separator, {}); });
    };

    auto isBlank = [] (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    };

    // Stored on a transparent canvas, a colour this faint loses a little to premultiplied
    // rounding, hence the tolerance of 3.
    const juce::Colour lineColour (0x57626874);
    EXPECT_TRUE (isBlank (draw (16)));

    // The line is inset 8 px at both ends: width 17 leaves x 8 alone, width 40 leaves 8 to 31, and
    // width 16 leaves nothing.
    const auto narrow = draw (17);
    EXPECT_LE (kavex::test::channelDistance (narrow.getPixelAt (8, 5), lineColour), 3);
    EXPECT_EQ (narrow.getPixelAt (9, 5).getAlpha(), 0);

    const auto wide = draw (40);
    EXPECT_LE (kavex::test::channelDistance (wide.getPixelAt (8, 5), lineColour), 3);
    EXPECT_LE (kavex::test::channelDistance (wide.getPixelAt (31, 5), lineColour), 3);
    EXPECT_EQ (wide.getPixelAt (32, 5).getAlpha(), 0);
    EXPECT_EQ (wide.getPixelAt (20, 4).getAlpha(), 0);
}

TEST_F (LookAndFeelDrawing, TooltipIsPulledInsideItsParent)
{
    const juce::Rectangle<int> parent{ 100, 50, 400, 300 };
    const juce::String tip ("Drive level feeding the saturation engine");

    // The tip starts 4 px right of and 3 px below the pointer. Here that is x 499, so it is pushed
    // left until its right edge meets the parent's at 500, while y stays 123.
    const auto nearRight = lookAndFeel.getTooltipBounds (tip, { 495, 120 }, parent);
    EXPECT_TRUE (parent.contains (nearRight));
    EXPECT_EQ (nearRight.getRight(), parent.getRight());
    EXPECT_EQ (nearRight.getY(), 123);
    EXPECT_GT (nearRight.getWidth(), 14);

    // Both axes are corrected: x 24 moves up to 100, and a top of 348 moves up until the bottom
    // sits at 350.
    const auto nearBottomLeft = lookAndFeel.getTooltipBounds (tip, { 20, 345 }, parent);
    EXPECT_EQ (nearBottomLeft.getX(), parent.getX());
    EXPECT_EQ (nearBottomLeft.getBottom(), parent.getBottom());

    // An empty parent sets no limits, so just the offset applies.
    EXPECT_EQ (kavex::placeTooltip ({ 80, 20 }, { 30, 40 }, {}), juce::Rectangle<int> (34, 43, 80, 20));
    EXPECT_EQ (kavex::placeTooltip ({ 80, 20 }, { 150, 60 }, parent), juce::Rectangle<int> (154, 63, 80, 20));
}

TEST_F (LookAndFeelDrawing, ButtonBackgroundsByComponentId)
{
    // The id picks the palette: the learn buttons match by prefix, with case mattering, and other
    // ids get the general one. When over and down are both set, down wins. The red passed in below
    // shows up in none of the expected fills.
    const struct
    {
        const char* id;
        bool over, down;
        juce::uint32 fill;
    } cases[] = {
        { "bypass-button", false, false, 0xf512161b },
        { "bypass-button", true, false, 0xff181d23 },
        { "midi-learn-button-", false, true, 0xff14181d },
        { "midi-learn-button-drive", false, false, 0xf512161b },
        { "MIDI-learn-button-drive", false, false, 0xff050608 },
        { "", true, false, 0xffad6932 },
        { "", true, true, 0xffaa4121 },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setComponentID (c.id);
        button.setBounds (0, 0, 92, 24);
        const auto image = kavex::test::render (92, 24, {}, [&] (juce::Graphics& g)
            { lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, c.over, c.down); });
        EXPECT_LE (kavex::test::channelDistance (image.getPixelAt (46, 12), juce::Colour (c.fill)), 2) << c.id << c.over << c.down;
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << c.id; // rounded corner
    }
}

TEST_F (LookAndFeelDrawing, DisabledTickedToggleDimsItsTick)
{
    juce::ToggleButton toggle ("AUTO GAIN");
    toggle.setBounds (0, 0, 120, 22);
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setEnabled (false);

    const auto image = kavex::test::render (120, 22, juce::Colours::black,
        [&] (juce::Graphics& g)
        { lookAndFeel.drawToggleButton (g, toggle, false, false); });

    // The tick's knee at (8.1, 14.9): 0x8fd8c39a over the box.
    const auto knee = image.getPixelAt (8, 14);
    // At alpha 0x8f the tick's red of 216 adds about 121 over black, within 96 to 168; at full
    // strength it would exceed the upper limit.
    EXPECT_GT (knee.getRed(), 0x60);
    EXPECT_LT (knee.getRed(), 0xa8);
}
} // namespace

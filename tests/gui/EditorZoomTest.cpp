#include <gtest/gtest.h>

#include "gui/EditorZoom.h"
#include "presets/UserSettings.h"
#include "support/EditorRig.h"
#include "support/GuiHelpers.h"

#include <cmath>

using kavex::test::closeMenus;
using kavex::test::dispatchMessagesUntil;
using kavex::test::EditorRig;
using kavex::test::openMenuWindow;

namespace
{
// A screen that takes every zoom, so that no test depends on the display it runs on.
const juce::Rectangle<int> kLargeScreen{ 0, 0, 4000, 3000 };

KavexTorvaAudioProcessorEditor& editorOf (EditorRig& rig)
{
    return dynamic_cast<KavexTorvaAudioProcessorEditor&> (*rig.editor);
}

juce::Point<int> sizeOf (const juce::Component& c)
{
    return { c.getWidth(), c.getHeight() };
}

// The window's aspect ratio as the issue fixes it, 890 : 260, to a pixel.
::testing::AssertionResult keepsTheAspect (juce::Point<int> size)
{
    const auto expectedHeight = (double) size.x * 260.0 / 890.0;

    if (std::abs ((double) size.y - expectedHeight) <= 1.0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << size.toString() << " is not 890 : 260 to a pixel";
}

//==============================================================================
TEST (EditorZoomSizes, EveryZoomIsTheBaseSizeScaledAndRoundedToWholePixels)
{
    const std::pair<int, juce::Point<int>> expected[]{
        { 75, { 668, 195 } }, // 667.5 rounds up
        { 100, { 890, 260 } },
        { 125, { 1113, 325 } }, // 1112.5 rounds up
        { 150, { 1335, 390 } },
        { 200, { 1780, 520 } },
    };

    ASSERT_EQ (kavex::zoom::kPercents.size(), std::size (expected));

    for (const auto& [percent, size] : expected)
    {
        EXPECT_TRUE (kavex::zoom::isOffered (percent));
        EXPECT_EQ (kavex::zoom::sizeFor (percent), size) << percent;
        EXPECT_TRUE (keepsTheAspect (size)) << percent;
        EXPECT_EQ (kavex::zoom::nearestTo (size), percent);
    }

    EXPECT_FALSE (kavex::zoom::isOffered (110));
}

TEST (EditorZoomSizes, TheSessionsZoomComesFirstThenTheUsersDefaultThen100Percent)
{
    EXPECT_EQ (kavex::zoom::choose (150, 200), 150);
    EXPECT_EQ (kavex::zoom::choose (std::nullopt, 200), 200);
    EXPECT_EQ (kavex::zoom::choose (std::nullopt, std::nullopt), 100);
    // A value that is not offered counts as none.
    EXPECT_EQ (kavex::zoom::choose (0, 125), 125);
    EXPECT_EQ (kavex::zoom::choose (133, 999), 100);
}

TEST (EditorZoomSizes, TheWindowTimesTheHostsScaleStaysInsideTheWorkArea)
{
    const juce::Rectangle<int> fullHd{ 0, 0, 1920, 1050 };

    EXPECT_EQ (kavex::zoom::fitting (200, 1.0f, fullHd), 200); // 1780 x 520
    EXPECT_EQ (kavex::zoom::fitting (200, 1.5f, fullHd), 125); // 1335 * 1.5 = 2002.5 is too wide
    EXPECT_EQ (kavex::zoom::fitting (150, 2.0f, fullHd), 100); // 1780 x 520
    EXPECT_EQ (kavex::zoom::fitting (125, 1.0f, { 0, 0, 1112, 800 }), 100);
    EXPECT_EQ (kavex::zoom::fitting (100, 4.0f, fullHd), 75) << "the smallest when none fits";
    EXPECT_EQ (kavex::zoom::fitting (150, 1.0f, {}), 150) << "no display, no limit";
}

// What a host's or the Standalone's window asks of the editor's constrainer before it
// resizes: the size of a zoom, with the edges that are not dragged left where they were.
TEST (EditorZoomSizes, TheConstrainerGivesOnlyOfferedSizesAndKeepsTheEdgesNotDragged)
{
    kavex::zoom::SnappingConstrainer constrainer;
    const juce::Rectangle<int> previous{ 100, 50, 890, 260 };

    auto bounds = juce::Rectangle<int> (100, 50, 1300, 300);
    constrainer.checkBounds (bounds, previous, {}, false, false, true, true);
    EXPECT_EQ (bounds, juce::Rectangle<int> (100, 50, 1335, 390));

    // Dragged by the top left corner: the bottom right stays.
    bounds = { -300, 0, 1290, 310 };
    constrainer.checkBounds (bounds, previous, {}, true, true, false, false);
    EXPECT_EQ (bounds.getBottomRight(), previous.getBottomRight());
    EXPECT_EQ (bounds.getWidth(), 1335);

    bounds = { 100, 50, 10, 10 };
    constrainer.checkBounds (bounds, previous, {}, false, false, true, true);
    EXPECT_EQ (bounds, juce::Rectangle<int> (100, 50, 668, 195));
}

//==============================================================================
class EditorZoom : public ::testing::Test
{
protected:
    void zoomTo (int percent) { editorOf (rig).setZoom (percent); }

    kavex::zoom::ScopedWorkAreaForTesting screen{ kLargeScreen };
    EditorRig rig;
};

TEST_F (EditorZoom, EachZoomSizesTheWindowAndScalesTheContentToIt)
{
    EXPECT_TRUE (rig.editor->isResizable());
    EXPECT_NE (dynamic_cast<kavex::zoom::SnappingConstrainer*> (rig.editor->getConstrainer()), nullptr);

    for (const auto percent : kavex::zoom::kPercents)
    {
        zoomTo (percent);
        const auto size = kavex::zoom::sizeFor (percent);
        EXPECT_EQ (sizeOf (*rig.editor), size) << percent;
        EXPECT_EQ (editorOf (rig).getZoomPercent(), percent);

        // The content stays at 100 % and fills the window exactly.
        EXPECT_EQ (sizeOf (rig.content()), juce::Point<int> (890, 260));
        EXPECT_EQ (rig.editor->getLocalArea (&rig.content(), rig.content().getLocalBounds()), rig.editor->getLocalBounds()) << percent;
    }
}

TEST_F (EditorZoom, DraggingFromAScaledKnobsCentreTurnsThatKnob)
{
    zoomTo (150);
    rig.showOnDesktop();
    const auto before = rig.parameter ("drive");

    // The drive knob's centre at 100 % is (148 + 56, 114 + 56); at 150 % it lies at 1.5 times that.
    const juce::Point<float> centreInEditor{ 1.5f * 204.0f, 1.5f * 170.0f };
    rig.drag (rig.editor->localPointToGlobal (centreInEditor), { 0, -50 }, 10);

    EXPECT_GT (rig.parameter ("drive"), before + 1.0f);
    for (const auto* other : { "tone", "input" })
        EXPECT_FLOAT_EQ (rig.parameter (other), rig.processor.valueTreeState.getParameter (other)->convertFrom0to1 (
                                                    rig.processor.valueTreeState.getParameter (other)->getDefaultValue()))
            << other << " is the neighbour; only the knob under the mouse turns";
}

TEST_F (EditorZoom, PopupMenusOpenAtTheScaledPositionAndScaled)
{
    rig.showOnDesktop();

    // The preset menu under the preset box, (67, 26, 208, 24) at 100 %; once at 100 % for
    // the menu's own size.
    rig.click (rig.child ("preset-box"));
    auto* menu = openMenuWindow();
    ASSERT_NE (menu, nullptr);
    const auto menuAt100 = menu->getScreenBounds();
    closeMenus();

    zoomTo (200);
    rig.click (rig.child ("preset-box"));
    menu = openMenuWindow();
    ASSERT_NE (menu, nullptr);
    const auto editorOnScreen = rig.editor->getScreenPosition();
    EXPECT_EQ (menu->getScreenY(), editorOnScreen.y + 2 * 50);
    EXPECT_NEAR (menu->getScreenX(), editorOnScreen.x + 2 * 67, 8);
    EXPECT_NEAR ((double) menu->getScreenBounds().getWidth(), 2.0 * menuAt100.getWidth(), 4.0) << "the menu is drawn at the zoom too";
    closeMenus();

    // A right-click on the bare panel offers the zooms, at the mouse.
    rig.clickAt ({ 300, 60 }, true);
    menu = openMenuWindow();
    ASSERT_NE (menu, nullptr);
    EXPECT_NEAR (menu->getScreenX(), editorOnScreen.x + 2 * 300, 8);
    EXPECT_NEAR (menu->getScreenY(), editorOnScreen.y + 2 * 60, 8);
    closeMenus();
}

TEST_F (EditorZoom, TheRightClickMenuTicksTheZoomAndChoosesAnother)
{
    rig.showOnDesktop();
    rig.clickAt ({ 300, 60 }, true);
    auto* menu = openMenuWindow();
    ASSERT_NE (menu, nullptr);

    // The keys start above the first item: 75 %, 100 %, 125 %, 150 %.
    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey })
        kavex::test::pressKey (*menu, juce::KeyPress (key));

    EXPECT_TRUE (dispatchMessagesUntil ([this]
        { return sizeOf (*rig.editor) == kavex::zoom::sizeFor (150); }));
    EXPECT_EQ (rig.processor.editorZoomPercent.load(), 150);

    // Not in the settings view, which has its own box, nor on a control.
    rig.click (rig.child ("settings-button"));
    rig.clickAt ({ 300, 60 }, true);
    EXPECT_EQ (openMenuWindow(), nullptr);
    rig.click (rig.child ("settings-button"));
    rig.click (rig.child ("bypass-button"), true);
    EXPECT_EQ (openMenuWindow(), nullptr);
    closeMenus();
}

TEST_F (EditorZoom, ATooltipOpensAtTheScaledMousePosition)
{
    zoomTo (200);
    rig.showOnDesktop();
    auto* tips = rig.childrenOfType<juce::TooltipWindow>().front();

    // Over the drive knob's centre, (204, 170) at 100 %.
    const auto mouse = rig.content().localPointToGlobal (juce::Point<int> (204, 170));
    tips->displayTip (mouse, "Main saturation amount");
    ASSERT_TRUE (tips->isVisible());

    // Just below and right of the mouse, (4, 3) pixels at 100 %, so (8, 6) at 200 %; and as
    // large as twice the tip at 100 %.
    const auto tipOnScreen = tips->getScreenBounds();
    EXPECT_NEAR (tipOnScreen.getX(), mouse.x + 8, 1);
    EXPECT_NEAR (tipOnScreen.getY(), mouse.y + 6, 1);
    EXPECT_EQ (tipOnScreen.getHeight(), 2 * tips->getHeight());
    tips->hideTip();
}

TEST_F (EditorZoom, TheStateKeepsTheZoomAndAStateWithoutItOpensAtTheUsersDefault)
{
    zoomTo (150);

    juce::MemoryBlock state;
    rig.processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("editorZoom"), 150);

    // Another session in the same program: its own zoom wins over the user's default.
    UserSettings().setDefaultZoomPercent (200);
    KavexTorvaAudioProcessor other;
    other.setStateInformation (state.getData(), (int) state.getSize());
    {
        const auto editor = kavex::test::openEditor (other);
        EXPECT_EQ (sizeOf (*editor), kavex::zoom::sizeFor (150));
        other.editorBeingDeleted (editor.get());
    }

    // A session saved before the zoom existed opens at the user's default.
    xml->removeAttribute ("editorZoom");
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);
    other.setStateInformation (older.getData(), (int) older.getSize());
    {
        const auto editor = kavex::test::openEditor (other);
        EXPECT_EQ (sizeOf (*editor), kavex::zoom::sizeFor (200));
        other.editorBeingDeleted (editor.get());
    }

    // And without a default, at 100 %.
    UserSettings::getDefaultFile().deleteFile();
    const auto editor = kavex::test::openEditor (other);
    EXPECT_EQ (sizeOf (*editor), kavex::zoom::sizeFor (100));
    other.editorBeingDeleted (editor.get());
}

TEST_F (EditorZoom, ASessionLoadedWhileTheWindowIsOpenBringsItsZoomWithoutChangingTheDefault)
{
    KavexTorvaAudioProcessor other;
    other.editorZoomPercent.store (150);
    juce::MemoryBlock state;
    other.getStateInformation (state);

    rig.processor.setStateInformation (state.getData(), (int) state.getSize());
    rig.tick();
    EXPECT_EQ (sizeOf (*rig.editor), kavex::zoom::sizeFor (150));
    EXPECT_EQ (rig.child<juce::ComboBox> ("zoom-box").getSelectedId(), 150);
    EXPECT_FALSE (UserSettings().getDefaultZoomPercent().has_value());

    // One without a zoom leaves the window as it is.
    other.editorZoomPercent.store (0);
    other.getStateInformation (state);
    rig.processor.setStateInformation (state.getData(), (int) state.getSize());
    rig.tick();
    EXPECT_EQ (sizeOf (*rig.editor), kavex::zoom::sizeFor (150));
}

TEST_F (EditorZoom, ChoosingAZoomMakesItTheUsersDefault)
{
    zoomTo (125);
    EXPECT_EQ (UserSettings().getDefaultZoomPercent(), 125);
    EXPECT_EQ (rig.processor.editorZoomPercent.load(), 125);

    // The settings view's box shows it and chooses too.
    auto& box = rig.child<juce::ComboBox> ("zoom-box");
    EXPECT_EQ (box.getSelectedId(), 125);
    box.setSelectedId (75, juce::sendNotificationSync);
    EXPECT_EQ (sizeOf (*rig.editor), kavex::zoom::sizeFor (75));
    EXPECT_EQ (UserSettings().getDefaultZoomPercent(), 75);
}

struct CornerDrag
{
    const char* name;
    juce::Point<int> by;
    int expectedPercent;
};

class EditorZoomCorner : public ::testing::TestWithParam<CornerDrag>
{
protected:
    kavex::zoom::ScopedWorkAreaForTesting screen{ kLargeScreen };
    EditorRig rig;
};

TEST_P (EditorZoomCorner, DraggingTheCornerSnapsToAZoomAndKeepsTheAspect)
{
    const auto& drag = GetParam();
    rig.showOnDesktop();

    auto corners = rig.childrenOfType<juce::ResizableCornerComponent>();
    ASSERT_EQ (corners.size(), 1u);
    auto& corner = *corners.front();
    EXPECT_EQ (corner.getBounds().getBottomRight(), rig.editor->getLocalBounds().getBottomRight());

    // Every size on the way is an offered one.
    int stepsSeen = 0;
    rig.drag (corner.localPointToGlobal (corner.getLocalBounds().getCentre().toFloat()), drag.by, 8, {}, [this, &stepsSeen] (int step)
        {
            EXPECT_EQ (step, ++stepsSeen);
            EXPECT_TRUE (keepsTheAspect (sizeOf (*rig.editor))) << "step " << step;
            EXPECT_EQ (sizeOf (*rig.editor), kavex::zoom::sizeFor (kavex::zoom::nearestTo (sizeOf (*rig.editor)))); });
    EXPECT_EQ (stepsSeen, 8);

    EXPECT_EQ (sizeOf (*rig.editor), kavex::zoom::sizeFor (drag.expectedPercent));
    EXPECT_EQ (editorOf (rig).getZoomPercent(), drag.expectedPercent);
    EXPECT_EQ (rig.processor.editorZoomPercent.load(), drag.expectedPercent == 100 ? 0 : drag.expectedPercent);
    EXPECT_EQ (rig.editor->getLocalArea (&rig.content(), rig.content().getLocalBounds()), rig.editor->getLocalBounds());
}

INSTANTIATE_TEST_SUITE_P (Drags, EditorZoomCorner,
    ::testing::Values (
        CornerDrag{ "WiderAndALittleTaller", { 300, 40 }, 125 },
        CornerDrag{ "MuchLarger", { 1000, 300 }, 200 },
        CornerDrag{ "OnlyTaller", { 0, 150 }, 150 },
        CornerDrag{ "Smaller", { -250, -70 }, 75 },
        CornerDrag{ "ALittleIsNothing", { 40, 10 }, 100 }),
    [] (const ::testing::TestParamInfo<CornerDrag>& info)
    { return std::string (info.param.name); });

TEST (EditorZoomScreen, TheWindowStaysOnTheScreenWithoutForgettingTheUsersChoice)
{
    const kavex::zoom::ScopedWorkAreaForTesting screen ({ 0, 0, 1280, 800 });
    EditorRig rig;

    editorOf (rig).setZoom (200);
    EXPECT_EQ (sizeOf (*rig.editor), kavex::zoom::sizeFor (125)) << "1335 is wider than the screen";
    EXPECT_EQ (rig.processor.editorZoomPercent.load(), 200);
    EXPECT_EQ (UserSettings().getDefaultZoomPercent(), 200);

    // A host's scale of 1.25 makes 100 % the largest that fits: 1113 x 325 on the screen.
    rig.editor->setScaleFactor (1.25f);
    EXPECT_EQ (sizeOf (*rig.editor), kavex::zoom::sizeFor (100));
    EXPECT_EQ (rig.editor->getScreenBounds().getWidth(), 1113);

    rig.editor->setScaleFactor (1.0f);
    EXPECT_EQ (sizeOf (*rig.editor), kavex::zoom::sizeFor (125));

    // Nor does a corner or a host make it larger than the screen.
    rig.editor->setSize (1780, 520);
    EXPECT_EQ (sizeOf (*rig.editor), kavex::zoom::sizeFor (125));
}
} // namespace

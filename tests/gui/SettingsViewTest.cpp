/*
 * Tests the settings view without an editor around it. The fixture builds the view on a real
 * processor and records what its callbacks hand out. Tests then set state through the view's show
 * methods or the processor's atomics, operate the child controls found by component ID, and
 * compare labels, recorded values and pixels.
 */
#include <gtest/gtest.h>

#include "gui/ImageProbes.h"
#include "gui/KavexTorvaLookAndFeel.h"
#include "gui/SettingsView.h"
#include "support/GuiHelpers.h"
#include "support/GuiSession.h"

#include <vector>

namespace
{
class SettingsViewAlone : public ::testing::Test
{
protected:
    SettingsViewAlone()
    {
        view.setLookAndFeel (&lookAndFeel);
        view.setBounds (SettingsView::boundsInEditor (890, 260));
        view.onZoomChosen = [this] (int percent)
        { chosenZooms.push_back (percent); };
        view.onUpdateCheckChanged = [this] (bool enabled)
        { updateSwitches.push_back (enabled); };
    }

    ~SettingsViewAlone() override { view.setLookAndFeel (nullptr); }

    // Searches direct children only. A missing ID throws with that ID as the message, and a child
    // of another type makes the reference cast throw std::bad_cast; either way GoogleTest fails
    // the test.
    template <typename ComponentType>
    ComponentType& byId (const char* id)
    {
        for (auto* c : view.getChildren())
            if (c->getComponentID() == id)
                return dynamic_cast<ComponentType&> (*c);

        throw std::runtime_error (id);
    }

    // First member, so it is set up before the GUI objects below and torn down after them. The
    // processor likewise precedes the view that is built on it.
    kavex::test::GuiSession session;
    KavexTorvaLookAndFeel lookAndFeel;
    KavexTorvaAudioProcessor processor;
    SettingsView view{ processor };
    std::vector<int> chosenZooms;
    std::vector<bool> updateSwitches;
};

TEST_F (SettingsViewAlone, OffersTheFiveZoomsAndHandsOutTheOneChosen)
{
    auto& box = byId<juce::ComboBox> ("zoom-box");
    ASSERT_EQ (box.getNumItems(), 5);

    const char* const texts[]{ "75 %", "100 %", "125 %", "150 %", "200 %" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (box.getItemText (i), texts[i]);

    view.showZoom (150);
    EXPECT_EQ (box.getText(), "150 %");
    EXPECT_TRUE (chosenZooms.empty()) << "showing is not choosing";

    // The item IDs are the percentages themselves. The synchronous notification runs the callback
    // before the next line reads the list.
    box.setSelectedId (200, juce::sendNotificationSync);
    EXPECT_EQ (chosenZooms, std::vector<int> ({ 200 }));
}

TEST_F (SettingsViewAlone, TheUpdateSwitchHandsOutEachClick)
{
    auto& toggle = byId<juce::ToggleButton> ("update-check-toggle");
    EXPECT_TRUE (toggle.getToggleState()) << "on until told otherwise";
    EXPECT_EQ (toggle.getButtonText(), "CHECK FOR UPDATES");

    view.showUpdateCheckEnabled (false);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_TRUE (updateSwitches.empty());

    // triggerClick() only posts a message, so the queue is emptied after each click. From off, the
    // two clicks give true and then false.
    toggle.triggerClick();
    kavex::test::dispatchPendingMessages();
    toggle.triggerClick();
    kavex::test::dispatchPendingMessages();
    EXPECT_EQ (updateSwitches, std::vector<bool> ({ true, false }));
}

TEST_F (SettingsViewAlone, LearnButtonsFollowTheProcessorsLearnState)
{
    // Slot 4 is the output knob with a controller assigned, slot 1 is drive waiting to learn, and
    // input has neither, which covers the three labels.
    processor.midiCcForSlot[4].store (74);
    processor.midiLearnSlot.store (1);
    view.refreshMidiLearnButtons();

    EXPECT_EQ (byId<juce::Button> ("midi-learn-button-input").getButtonText(), "LEARN");
    EXPECT_EQ (byId<juce::Button> ("midi-learn-button-drive").getButtonText(), "...");
    EXPECT_EQ (byId<juce::Button> ("midi-learn-button-output").getButtonText(), "CC74");

    int clicks = 0;
    view.onLearnClicked = [&clicks]
    { ++clicks; };
    byId<juce::Button> ("midi-learn-button-drive").triggerClick();
    kavex::test::dispatchPendingMessages();
    // -1 means that no slot is learning. The label below changes without another
    // refreshMidiLearnButtons() from the test, so the click itself has to update it.
    EXPECT_EQ (processor.midiLearnSlot.load(), -1) << "a second click on the waiting slot gives up";
    EXPECT_EQ (byId<juce::Button> ("midi-learn-button-drive").getButtonText(), "LEARN");
    EXPECT_EQ (clicks, 1);
}

TEST_F (SettingsViewAlone, PaintsItsOwnFlatPanelWithTheHeadings)
{
    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    kavex::test::saveRender (image, "settings-view");

    EXPECT_EQ (image.getPixelAt (36, 1), juce::Colour (0xff1b1b1d)) << "bare panel";
    EXPECT_EQ (image.getPixelAt (0, 130), juce::Colour (0xff343438)) << "the outline";

    // "SETTINGS" in the label tone at (44, 16) of the editor, 24 pixels right of the view's edge.
    auto heading = 0;
    // Counts pixels close to the label colour in a 96 x 20 area in the view's own coordinates.
    // Blended glyph edges may miss the limit of 40, so just over 20 of the 1920 pixels are enough.
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 116; ++x)
            heading += kavex::test::channelDistance (image.getPixelAt (x, y), juce::Colour (0xffd8c39a)) < 40 ? 1 : 0;

    EXPECT_GT (heading, 20);
}
} // namespace

/*
 * Drives the save preset dialog with simulated key presses, from opening it to the stored file.
 * The fixture opens the window, types into its fields and closes it by key; the close callback
 * then hands the texts to the save together with the bank and the processor's parameters, and a
 * failed save opens a second message box. Windows close through the message loop, so the helpers
 * dispatch messages until a counter or a window shows that the step is done. Outcomes are checked
 * in the save result, in the bank in memory and in a fresh bank loaded from the file.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "gui/KavexTorvaLookAndFeel.h"
#include "presets/PresetMenu.h"
#include "presets/SavePresetDialog.h"
#include "support/GuiHelpers.h"
#include "support/GuiSession.h"
#include "support/TemporaryFolder.h"

#include <optional>

using kavex::test::currentModalAlertWindow;
using kavex::test::dispatchMessagesUntil;

namespace
{
// Differs from a default snapshot in all seven fields, so a preset saved with defaults cannot pass
// for one saved with the live values.
const TorvaPresetSnapshot kLiveValues{ 1.5f, 33.3f, -12.0f, 45.6f, -2.2f, 77.7f, 2 };

// Allows a small difference because the live values pass through the processor's parameters, where
// converting to and from a range can cost the last float digits. The quality is an integer and has
// to match exactly.
void expectSnapshotNear (const TorvaPresetSnapshot& actual, const TorvaPresetSnapshot& expected)
{
    EXPECT_NEAR (actual.inputDb, expected.inputDb, 1.0e-4f);
    EXPECT_NEAR (actual.drivePct, expected.drivePct, 1.0e-4f);
    EXPECT_NEAR (actual.tone, expected.tone, 1.0e-4f);
    EXPECT_NEAR (actual.clipPct, expected.clipPct, 1.0e-4f);
    EXPECT_NEAR (actual.outputDb, expected.outputDb, 1.0e-4f);
    EXPECT_NEAR (actual.mixPct, expected.mixPct, 1.0e-4f);
    EXPECT_EQ (actual.qualityChoice, expected.qualityChoice);
}

// The window states its message only in what it gives accessibility clients: its title,
// a full stop and a space, then the message.
juce::String messageOf (const juce::AlertWindow& window)
{
    // For the title "Save preset", the description "Save preset. Choose a group and preset name."
    // yields "Choose a group and preset name." Without the prefix the check fails and the returned
    // text is empty.
    const auto description = window.getDescription();
    const auto prefix = window.getName() + ". ";
    EXPECT_TRUE (description.startsWith (prefix)) << description;
    return description.fromFirstOccurrenceOf (prefix, false, false);
}

class SavePresetDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Goes through the parameters because the save is given the processor's state, not a
        // snapshot.
        kavex::applyPresetSnapshot (processor.valueTreeState, kLiveValues);
    }

    void TearDown() override
    {
        // Whatever a test left open goes before the look and feel it borrows.
        while (auto* window = currentModalAlertWindow())
        {
            // Ends one window at a time, as a message box may be open on top of a dialog. The wait
            // compares the pointer without dereferencing it, so it holds even if the window has
            // been deleted by then.
            window->exitModalState (0);
            dispatchMessagesUntil ([window]
                { return currentModalAlertWindow() != window; });
        }
    }

    // Opens the dialog as the editor does: once it closes, its result goes to the save.
    juce::AlertWindow& open()
    {
        // The callback captures the fixture and runs when the window closes, so the fixture's
        // members must still exist at that point.
        kavex::showSavePresetDialog (lookAndFeel, [this] (int dialogResult, const juce::String& groupText, const juce::String& nameText)
            {
                // Tells press() that a dialog has closed. The result is set in the same callback,
                // so a test that has waited for the count can read it.
                ++closedCount;
                result = kavex::saveFromDialogResult (dialogResult, groupText, nameText, bank, processor.valueTreeState, lookAndFeel); });

        auto* dialog = currentModalAlertWindow();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a reference.
        EXPECT_NE (dialog, nullptr);
        // Both focus values are sampled before any pending message runs, so they show the state
        // right after the dialog was opened.
        focusedAtOpen = juce::Component::getCurrentlyFocusedComponent();
        windowFocusedAtOpen = dialog != nullptr && dialog->getPeer() != nullptr && dialog->getPeer()->isFocused();

        // As the event loop would before anyone can type: a field delivers its initial
        // text's change message late and would otherwise overwrite what was typed.
        kavex::test::dispatchPendingMessages();
        return *dialog;
    }

    // What a user does in a field: select all and type over it.
    static void typeInto (juce::AlertWindow& dialog, const char* fieldName, const juce::String& text)
    {
        // A failed ASSERT leaves this helper, not the test that called it.
        auto* field = dialog.getTextEditor (fieldName);
        ASSERT_NE (field, nullptr);
        // Select all, with Command on macOS and Ctrl elsewhere. Without it the text would be added
        // to what the field already holds, such as the group's initial "General".
        kavex::test::pressKey (*field, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        kavex::test::typeText (*field, text);
    }

    // A key pressed while typing the name.
    void press (juce::AlertWindow& dialog, int keyCode)
    {
        // Taken before the key press, so the wait below reacts to this closing and not to an
        // earlier one in the same test.
        const auto closedBefore = closedCount;
        // The dialog is deleted once closed, so callers must not use their reference after this
        // returns.
        kavex::test::pressKey (*dialog.getTextEditor (kavex::kNameFieldName), juce::KeyPress (keyCode));
        ASSERT_TRUE (dispatchMessagesUntil ([&]
            { return closedCount > closedBefore; }));
    }

    // Types the two texts (the group only when given) and confirms with Return.
    void save (const std::optional<juce::String>& groupText, const juce::String& nameText)
    {
        auto& dialog = open();

        // No value leaves the prefilled "General" alone, whereas an empty string replaces it.
        // Callers passing {} get the first case.
        if (groupText.has_value())
            typeInto (dialog, kavex::kGroupFieldName, *groupText);

        typeInto (dialog, kavex::kNameFieldName, nameText);
        press (dialog, juce::KeyPress::returnKey);
    }

    std::vector<juce::String> savedNames() const
    {
        // Loads the file into a separate bank, so the names come from what was written and not
        // from memory. If no file exists the list is empty.
        UserPresetBank reloaded (bank.getFile());
        reloaded.loadFromDefaultFile();
        std::vector<juce::String> names;

        for (const auto& entry : reloaded.flat)
            names.push_back (entry.groupName + "/" + entry.presetName);

        return names;
    }

    // The message box a failed save opened, dismissed with Return; its text.
    juce::String dismissProblem()
    {
        auto* box = currentModalAlertWindow();

        // An empty text stands for no message box, which is how the tests check that a save had
        // nothing to report.
        if (box == nullptr)
            return {};

        EXPECT_EQ (box->getName(), "Save preset");
        EXPECT_EQ (&box->getLookAndFeel(), &lookAndFeel);
        // Read before the key press, since closing the box may delete it.
        const auto message = messageOf (*box);
        kavex::test::pressKey (*box, juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (dispatchMessagesUntil ([]
            { return currentModalAlertWindow() == nullptr; }));
        return message;
    }

    void fillBank (int numPresets)
    {
        // Integer division puts 100 presets in a group: 256 of them give "Group 0" and "Group 1"
        // with 100 each and "Group 2" with 56. Preset 150 therefore belongs to "Group 1".
        for (int i = 0; i < numPresets; ++i)
            bank.addOrReplace ("Group " + juce::String (i / 100), "Preset " + juce::String (i), {});
    }

    // Members are built from top to bottom and destroyed in reverse. The GUI session comes first
    // and outlives the rest, and the folder must precede the bank, whose initialiser takes its
    // path from it.
    kavex::test::GuiSession gui;
    kavex::test::TemporaryFolder folder;
    KavexTorvaLookAndFeel lookAndFeel;
    KavexTorvaAudioProcessor processor;
    UserPresetBank bank{ folder.getChildFile ("user_presets.json") };
    juce::Component* focusedAtOpen = nullptr;
    bool windowFocusedAtOpen = false;
    int closedCount = 0;
    // Empty until a dialog has closed, so has_value() shows that the callback ran at all, even for
    // a cancel.
    std::optional<kavex::UserPresetSaveResult> result;
};
} // namespace

TEST_F (SavePresetDialog, AsksForGroupAndNameInTheProductsStyle)
{
    auto& dialog = open();

    EXPECT_EQ (dialog.getName(), "Save preset");
    EXPECT_EQ (messageOf (dialog), "Choose a group and preset name.");
    EXPECT_EQ (&dialog.getLookAndFeel(), &lookAndFeel);
    EXPECT_EQ (dialog.findColour (juce::AlertWindow::backgroundColourId), juce::Colour (0xff13171c));
    EXPECT_EQ (dialog.findColour (juce::AlertWindow::textColourId), juce::Colour (0xffd8c39a));

    juce::StringArray fieldsInOrder;

    // Walks the children in window order and keeps the text editors, which checks the order of the
    // fields as well as their names.
    for (auto* child : dialog.getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*> (child))
            fieldsInOrder.add (field->getName());

    EXPECT_EQ (fieldsInOrder, (juce::StringArray{ "group", "name" }));
    EXPECT_EQ (dialog.getTextEditorContents ("group"), "General");
    EXPECT_EQ (dialog.getTextEditorContents ("name"), "");

    for (const auto* name : { "group", "name" })
    {
        const auto& field = *dialog.getTextEditor (name);
        // Zero means that the typed text is shown and not masked.
        EXPECT_EQ (field.getPasswordCharacter(), 0) << name;
        // Colours are given as ARGB, so the leading f5 makes this background slightly translucent,
        // 245 of 255.
        EXPECT_EQ (field.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xf512161b)) << name;
        EXPECT_EQ (field.findColour (juce::TextEditor::outlineColourId), juce::Colour (0x8c3a3f46)) << name;
        EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), juce::Colour (0xffd8c39a)) << name;
        EXPECT_EQ (field.findColour (juce::TextEditor::highlightColourId), juce::Colour (0xf21b2027)) << name;
        EXPECT_EQ (field.findColour (juce::TextEditor::highlightedTextColourId), juce::Colour (0xffefe8da)) << name;
    }

    ASSERT_EQ (dialog.getNumButtons(), 2);
    EXPECT_EQ (dialog.getButton (0)->getName(), "OK");
    EXPECT_EQ (dialog.getButton (1)->getName(), "Cancel");

    // Typing at once goes into the name: it has the focus if the window has it, and is
    // the window's first in focus order for when the display (shared by other tests'
    // windows) gives the window its focus later.
    if (windowFocusedAtOpen)
        EXPECT_EQ (focusedAtOpen, dialog.getTextEditor ("name"));
    EXPECT_EQ (dialog.createKeyboardFocusTraverser()->getDefaultComponent (&dialog), dialog.getTextEditor ("name"));
}

TEST_F (SavePresetDialog, ReturnSavesTheLiveValuesUnderGeneral)
{
    auto& dialog = open();
    typeInto (dialog, kavex::kNameFieldName, "Lead");
    press (dialog, juce::KeyPress::returnKey);

    ASSERT_TRUE (result.has_value());
    // User preset ids are 10000 plus the position in the flat list, so the first preset of an
    // empty bank gets 10000.
    EXPECT_EQ (result->savedPresetId, 10000);
    EXPECT_EQ (savedNames(), (std::vector<juce::String>{ "General/Lead" }));
    expectSnapshotNear (bank.flat.at (0).snapshot, kLiveValues);
    EXPECT_EQ (dismissProblem(), "");
}

TEST_F (SavePresetDialog, EscapeCancelsWithoutWriting)
{
    auto& dialog = open();
    typeInto (dialog, kavex::kNameFieldName, "Lead");
    press (dialog, juce::KeyPress::escapeKey);

    ASSERT_TRUE (result.has_value());
    // A cancel still delivers a result; this flag is what tells it from an attempted save.
    EXPECT_FALSE (result->reachedBank);
    EXPECT_TRUE (bank.flat.empty());
    EXPECT_FALSE (bank.getFile().exists());
}

TEST_F (SavePresetDialog, DialogIsDeletedOnceClosed)
{
    // A safe pointer becomes null when its component is deleted, where a plain pointer would
    // dangle.
    juce::Component::SafePointer<juce::AlertWindow> dialog (&open());
    press (*dialog, juce::KeyPress::escapeKey);

    // The deletion may come later than the callback press() waited for, so messages are dispatched
    // until it has happened.
    EXPECT_TRUE (dispatchMessagesUntil ([&]
        { return dialog == nullptr; }));
}

TEST_F (SavePresetDialog, NamesAreTrimmedAndAnEmptyGroupMeansGeneral)
{
    struct Case
    {
        juce::String group, name;
        std::vector<juce::String> saved;
    };

    // A blank group falls back to "General", but a blank name has no fallback: nothing is saved
    // and no message appears.
    const Case cases[] = {
        { "  Drums  ", "  Kick  ", { "Drums/Kick" } },
        { "   ", "Lead", { "General/Lead" } },
        { "", "Lead", { "General/Lead" } },
        { "Drums", "   ", {} },
        { "Drums", "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("group \"" + c.group + "\", name \"" + c.name + "\"");
        // Gives the next case an empty start. The flat list is derived from the groups and has to
        // be rebuilt after clearing them, and the old file would otherwise still supply names to
        // savedNames().
        bank.groups.clear();
        bank.rebuildFlat();
        bank.getFile().deleteFile();

        save (c.group, c.name);

        EXPECT_EQ (savedNames(), c.saved);
        EXPECT_EQ (bank.getFile().exists(), ! c.saved.empty());
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->reachedBank, ! c.saved.empty());
        EXPECT_EQ (dismissProblem(), "");
    }
}

TEST_F (SavePresetDialog, SameNameReplacesInPlaceAndGroupsAreCaseSensitive)
{
    bank.addOrReplace ("Drums", "Kick", {});
    bank.addOrReplace ("Drums", "Snare", {});

    save ("Drums", "Kick");
    // Replacing keeps the position and so the id: "Drums/Kick" stays at 0.
    EXPECT_EQ (result->savedPresetId, 10000);
    save ("drums", "Kick");
    // "drums" is a new group placed after the two "Drums" presets, so its "Kick" is at position 2.
    EXPECT_EQ (result->savedPresetId, 10002);
    save ("Keys", "Kick");

    EXPECT_EQ (savedNames(), (std::vector<juce::String>{ "Drums/Kick", "Drums/Snare", "drums/Kick", "Keys/Kick" }));
    expectSnapshotNear (bank.flat.at (0).snapshot, kLiveValues);
    // "Snare" still has its default snapshot, so replacing "Kick" did not touch its neighbour.
    expectSnapshotNear (bank.flat.at (1).snapshot, {});
}

TEST_F (SavePresetDialog, FullBankRewritesTheFileAndSaysSoButStillTakesAReplacement)
{
    // 256 is the capacity, so the next new name has to be refused.
    fillBank (256);

    save ({}, "One too many");

    // No id means that the bank did not take the preset, although the file is still written with
    // the 256 it holds.
    EXPECT_FALSE (result->savedPresetId.has_value());
    EXPECT_EQ (savedNames().size(), 256u);
    EXPECT_EQ (dismissProblem(), "The preset bank is full (256 presets). Save over an existing preset instead.");

    save ("Group 1", "Preset 150");

    // Replacing needs no free place, so it works in a full bank; "Preset 150" is at position 150
    // and keeps the id 10150.
    EXPECT_EQ (result->savedPresetId, 10150);
    expectSnapshotNear (bank.flat.at (150).snapshot, kLiveValues);
    EXPECT_EQ (dismissProblem(), "");
}

TEST_F (SavePresetDialog, BankOneBelowFullStillTakesANewPreset)
{
    fillBank (255);

    save ({}, "Last one");

    // The preset goes into "General", a new group after "Group 2", so it takes the last position,
    // 255.
    EXPECT_EQ (result->savedPresetId, 10255);
    EXPECT_EQ (savedNames().size(), 256u);
    EXPECT_EQ (dismissProblem(), "");
}

TEST_F (SavePresetDialog, FileThatCannotBeWrittenIsReportedWithItsPath)
{
    // A plain file where the bank's folder would have to be.
    const auto blocker = folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // The close callback reaches the bank through the fixture, so assigning a new one here is
    // enough to redirect the save.
    bank = UserPresetBank (blocker.getChildFile ("user_presets.json"));

    save ({}, "Lead");

    // The preset is in the bank in memory and has its id even though the file could not be
    // written, so the two outcomes are reported separately.
    EXPECT_EQ (result->savedPresetId, 10000);
    EXPECT_FALSE (result->written);
    EXPECT_EQ (dismissProblem(), "The preset could not be written to " + blocker.getChildFile ("user_presets.json").getFullPathName() + ".");
}

TEST (SaveProblemText, FullAndUnwrittenAreBothToldAndASaveThatKeptSaysNothing)
{
    const auto file = juce::File ("/nowhere/user_presets.json");
    kavex::UserPresetSaveResult result;
    // A default result is that of a cancelled dialog, which is no problem to report.
    EXPECT_EQ (kavex::describeSaveProblem (result, file), "");

    result.reachedBank = true;
    result.savedPresetId = 10000;
    result.written = true;
    EXPECT_EQ (kavex::describeSaveProblem (result, file), "");

    // Having reached the bank without getting an id means that it was full. With the failed write
    // added, both sentences appear, the full bank first, separated by a line break.
    result.savedPresetId.reset();
    result.written = false;
    EXPECT_EQ (kavex::describeSaveProblem (result, file),
        "The preset bank is full (256 presets). Save over an existing preset instead.\n"
        "The preset could not be written to /nowhere/user_presets.json.");
}

TEST_F (SavePresetDialog, OwnerGoingAwayClosesItsDialogsAsCancelled)
{
    juce::Component::SafePointer<juce::AlertWindow> dialog (&open());
    typeInto (*dialog, kavex::kNameFieldName, "Lead");
    // Opens a message box while the dialog is still open, so two windows share the look and feel
    // when the owner goes away.
    kavex::showSavePresetProblem (lookAndFeel, "Something");
    juce::Component::SafePointer<juce::AlertWindow> problem (currentModalAlertWindow());
    ASSERT_NE (problem.getComponent(), dialog.getComponent());

    kavex::dismissSavePresetWindows (lookAndFeel);

    // Holds as soon as the call returns, before any message is dispatched. The owner can then
    // destroy its look and feel at once, while the windows themselves are deleted later by the
    // message loop.
    EXPECT_NE (&dialog->getLookAndFeel(), &lookAndFeel);
    EXPECT_NE (&problem->getLookAndFeel(), &lookAndFeel);
    EXPECT_TRUE (dispatchMessagesUntil ([&]
        { return dialog == nullptr && problem == nullptr; }));
    ASSERT_TRUE (result.has_value());
    // The typed name is discarded, because closing the windows this way counts as a cancel and not
    // as a confirmation.
    EXPECT_FALSE (result->reachedBank);
    EXPECT_FALSE (bank.getFile().exists());
}

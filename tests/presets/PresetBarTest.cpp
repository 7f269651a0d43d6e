/*
 * Drives the preset bar of an editor through menu results, button clicks and modal windows, and
 * checks the box text, the current id and the bank on disk. EditorRig supplies processor and
 * editor, while the helpers use banks of their own to read the file or to save as a second
 * instance would. Dialog steps have a fixed order: send the menu result, wait for the window by
 * title, then fill it in or answer it. User presets are addressed by flat index added to a base
 * id, so ids shift when a preset is moved or deleted.
 */
#include <gtest/gtest.h>

#include "presets/PresetBar.h"
#include "presets/PresetMenu.h"
#include "presets/SavePresetDialog.h"
#include "support/EditorRig.h"
#include "support/GuiHelpers.h"

using kavex::test::currentModalAlertWindow;
using kavex::test::dispatchMessagesUntil;
using kavex::test::EditorRig;

namespace
{
// Sounds no factory row lies near, and apart from each other.
TorvaPresetSnapshot farSound (int n)
{
    // farSound (0) has drive 91 and quality 0, farSound (1) drive 86 and quality 1; input moves by
    // 1 and drive by 5 with each n, and the remainder keeps quality within 0 to 3.
    return { -9.0f + (float) n, 91.0f - 5.0f * (float) n, -77.0f, 3.0f + (float) n, 7.5f, 12.0f, n % 4 };
}

class PresetBarFlows : public ::testing::Test
{
protected:
    // Looked up on each call, because reopening replaces the editor and a kept reference would
    // dangle.
    kavex::PresetBar& bar() { return rig.child<kavex::PresetBar> ("preset-bar"); }
    juce::String shown() { return bar().getBox().getText(); }

    // What the file holds now, as "group/name" in file order.
    static std::vector<juce::String> namesInTheFile()
    {
        // A new bank per call, so what is compared comes from disk and not from the bar's memory.
        UserPresetBank reread;
        reread.loadFromDefaultFile();
        std::vector<juce::String> names;

        for (const auto& entry : reread.flat)
            names.push_back (entry.groupName + "/" + entry.presetName);

        return names;
    }

    // Another open instance saving a preset of its own.
    static void secondInstanceSaves (const juce::String& group, const juce::String& name, const TorvaPresetSnapshot& snapshot)
    {
        UserPresetBank other;
        // Loading first keeps the presets already in the file; saving a bank without them would
        // drop them.
        other.loadFromDefaultFile();
        other.addOrReplace (group, name, snapshot);
        ASSERT_TRUE (other.saveToDefaultFile());
    }

    // Every preset id the menu lists, in the order it lists them, each once.
    std::vector<int> presetIdsAsListed()
    {
        std::vector<int> ids;
        // A std::function, since the lambda has to call itself for submenus.
        std::function<void (const juce::PopupMenu&)> walk = [&] (const juce::PopupMenu& menu)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();

                // Takes the factory ids 1 to 40 and the user ids below the rename commands, which
                // leaves out separators, the save and custom entries and the rename and delete
                // commands. Two groups of one name each list all their presets, so an id seen
                // before is skipped and keeps its first place.
                if (item.subMenu != nullptr)
                    walk (*item.subMenu);
                else if ((item.itemID >= 1 && item.itemID <= 40) || (item.itemID >= kavex::kFirstUserPresetId && item.itemID < kavex::kRenameUserPresetCommandBase))
                    if (std::find (ids.begin(), ids.end(), item.itemID) == ids.end())
                        ids.push_back (item.itemID);
            }
        };
        walk (bar().createMenu());
        return ids;
    }

    // The modal window of that title once it is up; null, and a failure, if none comes.
    juce::AlertWindow* waitForAlert (const juce::String& title)
    {
        // The title is compared too, since a dialog answered just before may still be the modal
        // window when the next is due.
        const auto up = dispatchMessagesUntil ([&]
            { return currentModalAlertWindow() != nullptr && currentModalAlertWindow()->getName() == title; },
            5000);
        EXPECT_TRUE (up) << title;
        kavex::test::dispatchPendingMessages();
        return up ? currentModalAlertWindow() : nullptr;
    }

    void answer (juce::AlertWindow* window, int keyCode)
    {
        // Null means that waitForAlert has already recorded a failure, so the test goes on without
        // a crash.
        if (window == nullptr)
            return;

        // The key may destroy the window, so the pointer is only compared from here on, not
        // followed.
        kavex::test::pressKey (*window, juce::KeyPress (keyCode));
        EXPECT_TRUE (dispatchMessagesUntil ([&]
            { return currentModalAlertWindow() != window; }));
    }

    void fillIn (juce::AlertWindow* dialog, const juce::String& group, const juce::String& name)
    {
        if (dialog == nullptr)
            return;

        for (const auto& [field, text] : { std::pair (kavex::kGroupFieldName, group), std::pair (kavex::kNameFieldName, name) })
        {
            auto& editorField = *dialog->getTextEditor (field);
            // Selects the whole text so that typing replaces it instead of adding to the name
            // already there.
            kavex::test::pressKey (editorField, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
            kavex::test::typeText (editorField, text);
        }
    }

    void setKnobsTo (const TorvaPresetSnapshot& s)
    {
        kavex::applyPresetSnapshot (rig.processor.valueTreeState, s);
    }

    EditorRig rig;
};

// From "CUSTOM PRESET" next is the first preset of the menu and previous the last; each
// step applies its preset (the recognition on the next refresh names the same one), and
// the ends wrap round.
TEST_F (PresetBarFlows, NextAndPreviousWrapThroughEveryPresetInMenuOrder)
{
    rig.reopenWithUserPresets ({ { "Mine", { { "A", farSound (0) }, { "B", farSound (1) } } },
        { "Other", { { "C", farSound (2) } } },
        { "Mine", { { "D", farSound (3) } } } });
    rig.showOnDesktop();

    // A, B, C and D have flat indices 0 to 3, but D belongs to the second group named Mine and is
    // listed with the first, so the user part runs 0, 1, 3, 2.
    const auto ids = presetIdsAsListed();
    ASSERT_EQ (ids.size(), 44u) << "40 factory and 4 user presets";
    EXPECT_EQ (ids, bar().menuOrder());
    const auto textOf = [&] (int id)
    { return *kavex::presetTextForId (id, bar().getBank()); };

    ASSERT_EQ (shown(), "CUSTOM PRESET");
    // 45 clicks for 44 presets: step 44 wraps to entry 0.
    for (std::size_t step = 0; step <= ids.size(); ++step)
    {
        rig.click (bar().getNextButton());
        const auto expected = textOf (ids[step % ids.size()]);
        ASSERT_EQ (shown(), expected) << "next, step " << step;
        rig.tick();
        ASSERT_EQ (shown(), expected) << "recognised after next, step " << step;
    }

    // Back to no preset, so that the first click on previous goes to the last entry rather than
    // back one.
    bar().handleMenuResult (kavex::kCustomPresetId);
    for (std::size_t step = 0; step <= ids.size(); ++step)
    {
        rig.click (bar().getPreviousButton());
        // Step 0 gives 87 % 44 = 43, the last entry, step 43 gives 0 and step 44 wraps to 43.
        // Twice the size keeps the unsigned subtraction from going below zero at step 44.
        const auto expected = textOf (ids[(2 * ids.size() - 1 - step) % ids.size()]);
        ASSERT_EQ (shown(), expected) << "previous, step " << step;
    }
}

// A user preset equal to a factory one is shown as the factory one, and steps from there.
TEST_F (PresetBarFlows, AUserPresetEqualToAFactoryOneStepsFromWhereTheBoxShowsIt)
{
    rig.reopenWithUserPresets ({ { "Mine", { { "Copy", *kavex::findPresetSnapshot (18, UserPresetBank()) } } } });
    const auto ids = bar().menuOrder();
    const auto at18 = std::find (ids.begin(), ids.end(), 18);
    ASSERT_NE (at18, ids.end());

    // The user copy is chosen by its own id; the refresh then recognises the sound as preset 18.
    bar().handleMenuResult (kavex::kFirstUserPresetId);
    rig.tick();
    EXPECT_EQ (shown(), "Bass - Mid Growl");

    bar().step (1);
    // In the factory menu 19 follows 18 within Bass; stepping from the user copy would have led
    // elsewhere.
    EXPECT_EQ (bar().getCurrentPresetId(), *(at18 + 1));
}

// The rename dialog starts at the preset's names; the change is made on the file as it is
// now, so what another instance saved meanwhile stays, and the box follows its preset to
// its new place.
TEST_F (PresetBarFlows, RenameChangesTheFileAndSurvivesAReloadAlsoAfterASecondInstanceSaved)
{
    rig.reopenWithUserPresets ({ { "Mine", { { "A", farSound (0) }, { "B", farSound (1) } } } });
    bar().handleMenuResult (kavex::kFirstUserPresetId + 1);
    ASSERT_EQ (shown(), "Mine - B");
    // Saved after the editor read the file, so the rename has to start from the file's current
    // content to keep Z.
    secondInstanceSaves ("Other", "Z", farSound (2));

    bar().handleMenuResult (kavex::kRenameUserPresetCommandBase + 0);
    auto* dialog = waitForAlert ("Rename preset");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditor (kavex::kGroupFieldName)->getText(), "Mine");
    EXPECT_EQ (dialog->getTextEditor (kavex::kNameFieldName)->getText(), "A");
    fillIn (dialog, "Keys", "A2");
    answer (dialog, juce::KeyPress::returnKey);

    // A has left Mine for a group that did not exist, which is added at the end, after Z's group.
    const std::vector<juce::String> expected{ "Mine/B", "Other/Z", "Keys/A2" };
    EXPECT_EQ (namesInTheFile(), expected);
    EXPECT_EQ (shown(), "Mine - B");
    EXPECT_EQ (bar().getCurrentPresetId(), kavex::kFirstUserPresetId) << "B moved up to index 0";

    // Renamed in place within its group.
    EXPECT_TRUE (bar().renameUserPreset ("Mine", "B", "Mine", "B2"));
    EXPECT_EQ (shown(), "Mine - B2");
    EXPECT_FALSE (bar().renameUserPreset ("Mine", "B2", "Other", "Z")) << "the names are taken";
    EXPECT_FALSE (bar().renameUserPreset ("Mine", "Gone", "Mine", "X"));

    // The old editor goes before the new one is opened, and the new one has to get its bank from
    // the file.
    rig.editor.reset();
    rig.editor = kavex::test::openEditor (rig.processor);
    const std::vector<juce::String> reloaded{ "Mine/B2", "Other/Z", "Keys/A2" };
    EXPECT_EQ (namesInTheFile(), reloaded);
    ASSERT_EQ (bar().getBank().flat.size(), 3u);
    EXPECT_EQ (bar().getBank().flat[2].presetName, "A2");
    EXPECT_EQ (*kavex::presetTextForId (kavex::kFirstUserPresetId + 2, bar().getBank()), "Keys - A2");
}

// Delete asks first; cancelled, nothing changes. Confirmed, the preset leaves the file
// and whatever another instance saved stays; the box keeps showing its preset, and shows
// "CUSTOM PRESET" once its own preset is gone.
TEST_F (PresetBarFlows, DeleteAsksFirstChangesTheFileAndTheBoxFollowsItsPreset)
{
    rig.reopenWithUserPresets ({ { "Mine", { { "A", farSound (0) }, { "B", farSound (1) }, { "C", farSound (2) } } } });
    bar().handleMenuResult (kavex::kFirstUserPresetId + 2);
    ASSERT_EQ (shown(), "Mine - C");
    secondInstanceSaves ("Other", "Z", farSound (3));
    const std::vector<juce::String> before{ "Mine/A", "Mine/B", "Mine/C", "Other/Z" };

    // The offset is the flat index, so this asks about A while C is shown.
    bar().handleMenuResult (kavex::kDeleteUserPresetCommandBase + 0);
    auto* question = waitForAlert ("Delete preset");
    EXPECT_EQ (namesInTheFile(), before) << "nothing before the answer";
    answer (question, juce::KeyPress::escapeKey);
    EXPECT_EQ (namesInTheFile(), before) << "cancelled";

    bar().handleMenuResult (kavex::kDeleteUserPresetCommandBase + 0);
    answer (waitForAlert ("Delete preset"), juce::KeyPress::returnKey);
    const std::vector<juce::String> after{ "Mine/B", "Mine/C", "Other/Z" };
    EXPECT_EQ (namesInTheFile(), after);
    EXPECT_EQ (shown(), "Mine - C");
    // C was at index 2 and moves down to 1 once A is gone.
    EXPECT_EQ (bar().getCurrentPresetId(), kavex::kFirstUserPresetId + 1);

    rig.tick();
    EXPECT_EQ (shown(), "Mine - C") << "and the refresh agrees";

    // The shown preset itself.
    EXPECT_TRUE (bar().deleteUserPreset ("Mine", "C"));
    EXPECT_EQ (shown(), "CUSTOM PRESET");
    EXPECT_FALSE (bar().deleteUserPreset ("Mine", "C")) << "gone already";

    rig.editor.reset();
    rig.editor = kavex::test::openEditor (rig.processor);
    const std::vector<juce::String> reloaded{ "Mine/B", "Other/Z" };
    EXPECT_EQ (namesInTheFile(), reloaded);
    EXPECT_EQ (bar().getBank().flat.size(), 2u);
}

// Saving under names a preset has asks before replacing it, also when another instance
// saved those names after this editor read the file.
TEST_F (PresetBarFlows, SavingOverAnExistingNameAsksFirst)
{
    rig.reopenWithUserPresets ({ { "Mine", { { "A", farSound (0) } } } });
    // Drive is now 86 while the stored A has 91, which tells a kept preset from a replaced one.
    setKnobsTo (farSound (1));

    const auto saveAs = [this] (const juce::String& group, const juce::String& name)
    {
        bar().handleMenuResult (kavex::kSaveCurrentPresetCommandId);
        auto* dialog = waitForAlert ("Save preset");
        fillIn (dialog, group, name);

        // Return goes to the name field, and the helper does not wait for the dialog to close: a
        // question or a finished save comes next, and the caller waits for either.
        if (dialog != nullptr)
            kavex::test::pressKey (*dialog->getTextEditor (kavex::kNameFieldName), juce::KeyPress (juce::KeyPress::returnKey));
    };
    const auto driveInTheFile = [] (const juce::String& group, const juce::String& name)
    {
        UserPresetBank reread;
        reread.loadFromDefaultFile();
        const auto index = reread.findFlatIndex (group, name);
        // -1 lies outside the drive range, so an absent preset cannot pass for a stored one.
        return index.has_value() ? reread.flat[*index].snapshot.drivePct : -1.0f;
    };

    saveAs ("Mine", "A");
    auto* question = waitForAlert ("Replace preset");
    answer (question, juce::KeyPress::escapeKey);
    EXPECT_FLOAT_EQ (driveInTheFile ("Mine", "A"), farSound (0).drivePct) << "kept";

    saveAs ("Mine", "A");
    answer (waitForAlert ("Replace preset"), juce::KeyPress::returnKey);
    EXPECT_FLOAT_EQ (driveInTheFile ("Mine", "A"), farSound (1).drivePct) << "replaced";
    EXPECT_EQ (shown(), "Mine - A");

    // A new name saves at once.
    saveAs ("Mine", "Fresh");
    EXPECT_TRUE (dispatchMessagesUntil ([]
        { return currentModalAlertWindow() == nullptr; }));
    EXPECT_FLOAT_EQ (driveInTheFile ("Mine", "Fresh"), farSound (1).drivePct);

    // Late reaches the file after the editor's own last save, so the question can only come from a
    // look at the file.
    secondInstanceSaves ("Theirs", "Late", farSound (2));
    saveAs ("Theirs", "Late");
    answer (waitForAlert ("Replace preset"), juce::KeyPress::escapeKey);
    EXPECT_FLOAT_EQ (driveInTheFile ("Theirs", "Late"), farSound (2).drivePct);
    const std::vector<juce::String> expected{ "Mine/A", "Mine/Fresh", "Theirs/Late" };
    EXPECT_EQ (namesInTheFile(), expected);
}

// After "Save current as...": a rename and a delete submenu, each listing every user
// preset by its group and name; none without user presets.
TEST_F (PresetBarFlows, TheMenuOffersRenameAndDeleteOfEveryUserPreset)
{
    const auto commandsOf = [this]
    {
        std::vector<juce::String> lines;
        // Kept in a variable, since the iterator walks this menu and needs it alive.
        const auto menu = bar().createMenu();

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            // Picks the two submenus by the end of their text, so preset groups and plain entries
            // are passed over.
            if (item.subMenu == nullptr || ! item.text.endsWith ("user preset"))
                continue;

            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                lines.push_back (item.text + ": " + juce::String (sub.getItem().itemID) + " " + sub.getItem().text);
        }

        return lines;
    };

    EXPECT_TRUE (commandsOf().empty());

    rig.reopenWithUserPresets ({ { "Mine", { { "A", farSound (0) } } }, { "Other", { { "B", farSound (1) } } } });
    EXPECT_EQ (commandsOf(), (std::vector<juce::String>{ "Rename user preset: 1000000 Mine - A", "Rename user preset: 1000001 Other - B",
                                 "Delete user preset: 2000000 Mine - A", "Delete user preset: 2000001 Other - B" }));
}

TEST_F (PresetBarFlows, TheMenuTicksTheShownPresetAndItsGroup)
{
    rig.reopenWithUserPresets ({ { "Mine", { { "A", farSound (0) } } } });
    bar().handleMenuResult (18);

    std::vector<juce::String> ticked;
    std::function<void (const juce::PopupMenu&)> walk = [&] (const juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            // A group is noted before its entries are walked, so it stands ahead of its preset in
            // the list.
            if (it.getItem().isTicked)
                ticked.push_back (it.getItem().text);

            if (it.getItem().subMenu != nullptr)
                walk (*it.getItem().subMenu);
        }
    };

    walk (bar().createMenu());
    EXPECT_EQ (ticked, (std::vector<juce::String>{ "Bass", "Bass - Mid Growl" }));

    // walk only appends, so the list is emptied before each new menu.
    ticked.clear();
    bar().handleMenuResult (kavex::kFirstUserPresetId);
    walk (bar().createMenu());
    // User entries carry the bare name, whereas the factory one above includes its group.
    EXPECT_EQ (ticked, (std::vector<juce::String>{ "Mine", "A" }));

    ticked.clear();
    bar().handleMenuResult (kavex::kCustomPresetId);
    walk (bar().createMenu());
    EXPECT_EQ (ticked, (std::vector<juce::String>{ "CUSTOM PRESET" }));
}
} // namespace

/*
 * Drives the preset bar of a live editor and checks which name the preset box shows and which
 * parameter values result. Most tests hand a menu result straight to the bar, while a few click
 * the real box or type into the real save dialog. A choice changes the shown text at once, whereas
 * parameters changed by other routes alter it only when the rig ticks and the sound is compared
 * with the known presets. Choosing the custom entry suspends that comparison until a preset is
 * chosen or saved. Dialogs and menu choices arrive through the message loop, so tests must
 * dispatch messages before they look for the outcome.
 */
#include <gtest/gtest.h>

#include "presets/PresetMenu.h"
#include "presets/SavePresetDialog.h"
#include "support/EditorRig.h"
#include "support/GuiHelpers.h"
#include "support/LearnRig.h"

#include <map>

using kavex::test::closeMenus;
using kavex::test::controllerMessage;
using kavex::test::currentModalAlertWindow;
using kavex::test::dispatchMessagesUntil;
using kavex::test::EditorRig;
using kavex::test::openMenuWindow;

namespace
{
// Besides the seven values a preset holds, the list has autoGain and bypass, so a before-and-after
// comparison also catches a change to those two.
const char* const kAllParameterIds[] = { "input", "drive", "tone", "clip", "output", "mix", "quality", "autoGain", "bypass" };

// Values no factory row lies near.
const TorvaPresetSnapshot kOwnSound{ -9.0f, 91.0f, -77.0f, 3.0f, 7.5f, 12.0f, 1 };

// GoogleTest builds a new fixture for each test, so the processor, editor and preset folder of one
// rig are not carried over to the next test.
class EditorPresets : public ::testing::Test
{
protected:
    KavexTorvaAudioProcessorEditor& editor() { return dynamic_cast<KavexTorvaAudioProcessorEditor&> (*rig.editor); }
    juce::String shown() { return rig.child<juce::ComboBox> ("preset-box").getText(); }
    kavex::PresetBar& presetBar() { return rig.child<kavex::PresetBar> ("preset-bar"); }
    // Skips the menu window and delivers the id it would have returned. 0 stands for a dismissed
    // menu, small positive ids name factory rows, and ids from 10000 count through the user bank
    // in order.
    void choose (int menuResult) { presetBar().handleMenuResult (menuResult); }

    // Maps compare key by key with exact float equality, so two equal results mean that no listed
    // parameter moved at all.
    std::map<juce::String, float> allParameters() const
    {
        std::map<juce::String, float> values;

        for (const auto* id : kAllParameterIds)
            values[id] = rig.parameter (id);

        return values;
    }

    // Writes the parameters without going through the preset bar, so the shown name stays as it
    // was until the next tick. autoGain and bypass are left untouched.
    void setKnobsTo (const TorvaPresetSnapshot& snapshot)
    {
        rig.setParameter ("input", snapshot.inputDb);
        rig.setParameter ("drive", snapshot.drivePct);
        rig.setParameter ("tone", snapshot.tone);
        rig.setParameter ("clip", snapshot.clipPct);
        rig.setParameter ("output", snapshot.outputDb);
        rig.setParameter ("mix", snapshot.mixPct);
        rig.setParameter ("quality", (float) snapshot.qualityChoice);
    }

    // "Save current as...", then the dialog it posts, typed into and confirmed.
    void saveThroughTheDialog (const juce::String& groupText, const juce::String& nameText)
    {
        choose (kavex::kSaveCurrentPresetCommandId);
        EXPECT_EQ (currentModalAlertWindow(), nullptr) << "the dialog opens once the menu has gone";
        ASSERT_TRUE (dispatchMessagesUntil ([]
            { return currentModalAlertWindow() != nullptr; }));

        auto& dialog = *currentModalAlertWindow();
        EXPECT_EQ (dialog.getName(), "Save preset");
        EXPECT_EQ (&dialog.getLookAndFeel(), &editor().getLookAndFeel());
        kavex::test::dispatchPendingMessages();

        for (const auto& [field, text] : { std::pair (kavex::kGroupFieldName, groupText), std::pair (kavex::kNameFieldName, nameText) })
        {
            auto& editorField = *dialog.getTextEditor (field);
            // Selects whatever the field already holds, so that the typed text replaces it instead
            // of being added to it.
            kavex::test::pressKey (editorField, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
            kavex::test::typeText (editorField, text);
        }

        // Return in the name field confirms the dialog. The wait that follows lets the modal
        // window go before the caller checks the result.
        kavex::test::pressKey (*dialog.getTextEditor (kavex::kNameFieldName), juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (dispatchMessagesUntil ([]
            { return currentModalAlertWindow() == nullptr; }));
    }

    EditorRig rig;
};
} // namespace

TEST_F (EditorPresets, FreshEditorShowsCustomPreset)
{
    EXPECT_EQ (shown(), "CUSTOM PRESET");
    rig.tick();
    EXPECT_EQ (shown(), "CUSTOM PRESET");
}

TEST_F (EditorPresets, ChoosingAFactoryPresetSetsItsSoundAndShowsItsNameAtOnce)
{
    // Set before the choice so that the last checks can show that a preset leaves both alone.
    rig.setParameter ("autoGain", 0.0f);
    rig.setParameter ("bypass", 1.0f);

    choose (18);

    EXPECT_EQ (shown(), "Bass - Mid Growl");
    EXPECT_NEAR (rig.parameter ("input"), 2.1f, 1.0e-4f);
    EXPECT_NEAR (rig.parameter ("drive"), 56.0f, 1.0e-4f);
    EXPECT_NEAR (rig.parameter ("tone"), -10.0f, 1.0e-4f);
    EXPECT_NEAR (rig.parameter ("clip"), 30.0f, 1.0e-4f);
    EXPECT_NEAR (rig.parameter ("output"), -3.8f, 1.0e-4f);
    EXPECT_NEAR (rig.parameter ("mix"), 66.0f, 1.0e-4f);
    EXPECT_EQ (rig.processor.valueTreeState.getParameter ("quality")->getCurrentValueAsText(), "4x");
    // The knob must follow without a tick, as the text does.
    EXPECT_EQ (rig.child<juce::Slider> ("knob-drive").getValue(), 56.0);
    EXPECT_EQ (rig.parameter ("autoGain"), 0.0f);
    EXPECT_EQ (rig.parameter ("bypass"), 1.0f);

    rig.tick();
    EXPECT_EQ (shown(), "Bass - Mid Growl");
}

TEST_F (EditorPresets, AKnobMovedBeyondTheToleranceShowsCustomOnTheNextTickAndBackShowsTheName)
{
    choose (5);
    const auto drive = rig.parameter ("drive");

    // Thick has a drive of 42, so 42.2 falls outside the tolerance and loses the name, while 42.1
    // further down is still close enough to regain it.
    rig.setParameter ("drive", drive + 0.2f);
    EXPECT_EQ (shown(), "Bass - Thick (Subtle)") << "not before the tick";
    rig.tick();
    EXPECT_EQ (shown(), "CUSTOM PRESET");

    rig.setParameter ("drive", drive + 0.1f);
    rig.tick();
    EXPECT_EQ (shown(), "Bass - Thick (Subtle)");
}

TEST_F (EditorPresets, ParametersSetFromElsewhereAreRecognisedOnTheTick)
{
    setKnobsTo (findFactoryPreset (27)->snapshot);
    rig.tick();
    EXPECT_EQ (shown(), "Keys - Piano Warmth");
}

TEST_F (EditorPresets, ALearnedControllerDoesNotChangeTheName)
{
    choose (5);
    // With slot 1 waiting to learn, the first message binds controller 20 to it. The second sends
    // the controller's highest value, yet the drive parameter must still read 42, which is why the
    // name holds.
    rig.processor.midiLearnSlot = 1;
    rig.renderBlock (controllerMessage (20, 0));
    ASSERT_EQ (rig.processor.midiCcForSlot[1].load(), 20);

    rig.renderBlock (controllerMessage (20, 127));
    rig.tick();

    EXPECT_EQ (shown(), "Bass - Thick (Subtle)");
    EXPECT_NEAR (rig.parameter ("drive"), 42.0f, 1.0e-4f);
}

TEST_F (EditorPresets, CustomPresetChangesNothingAndHoldsUntilAPresetIsChosen)
{
    choose (1);
    const auto before = allParameters();

    choose (kavex::kCustomPresetId);
    EXPECT_EQ (shown(), "CUSTOM PRESET");
    EXPECT_EQ (allParameters(), before);

    // These values would be recognised as row 27 on a tick, so the text staying custom shows that
    // the forced state wins over a real match.
    setKnobsTo (findFactoryPreset (27)->snapshot);
    rig.tick();
    EXPECT_EQ (shown(), "CUSTOM PRESET");

    choose (0);
    rig.tick();
    EXPECT_EQ (shown(), "CUSTOM PRESET") << "dismissing the menu keeps it forced";

    // The same sound as already set, but now chosen by id: this is what ends the forced state.
    choose (27);
    EXPECT_EQ (shown(), "Keys - Piano Warmth");
    rig.tick();
    EXPECT_EQ (shown(), "Keys - Piano Warmth");
}

TEST_F (EditorPresets, DismissingTheMenuChangesNothing)
{
    choose (9);
    const auto before = allParameters();

    choose (0);

    EXPECT_EQ (allParameters(), before);
    EXPECT_EQ (shown(), "Drums - Snap (Clean)");
}

TEST_F (EditorPresets, UserPresetWithQualitySevenSetsEightTimesAndIsRecognised)
{
    auto snapshot = kOwnSound;
    snapshot.qualityChoice = 7;
    rig.reopenWithUserPresets ({ { "Mine", { { "Other", findFactoryPreset (40)->snapshot }, { "Wide", snapshot } } } });

    // User ids follow the bank's order from 10000, so 10000 is "Other" and 10001 is "Wide".
    choose (10001);

    EXPECT_EQ (rig.processor.valueTreeState.getParameter ("quality")->getCurrentValueAsText(), "8x");
    EXPECT_EQ (shown(), "Mine - Wide");
    rig.tick();
    EXPECT_EQ (shown(), "Mine - Wide");
}

TEST_F (EditorPresets, UserPresetBeyondARangeLandsOnTheEndAndIsThenNotRecognised)
{
    auto snapshot = kOwnSound;
    snapshot.outputDb = 60.0f;
    rig.reopenWithUserPresets ({ { "Mine", { { "Hot", snapshot } } } });

    // The output stops at 24 dB, not the 60 dB stored. The name shows at first because it comes
    // from the choice; the tick then compares 24 with 60 and finds no match.
    choose (10000);
    EXPECT_EQ (rig.parameter ("output"), 24.0f);
    EXPECT_EQ (shown(), "Mine - Hot");

    rig.tick();
    EXPECT_EQ (shown(), "CUSTOM PRESET");
}

TEST_F (EditorPresets, UserPresetWithinTheToleranceOfAFactoryRowShowsTheFactoryName)
{
    // Moved by 0.1 in two values, the user preset still lies within the tolerance of factory row
    // 1. Both match after the tick, and the factory name takes precedence.
    auto nearPunch = findFactoryPreset (1)->snapshot;
    nearPunch.inputDb += 0.1f;
    nearPunch.mixPct -= 0.1f;
    rig.reopenWithUserPresets ({ { "Mine", { { "Punchy", nearPunch } } } });

    choose (10000);
    rig.tick();
    EXPECT_EQ (shown(), "Drums - Punch (Subtle)");
}

TEST_F (EditorPresets, UserIdBeyondTheBankAppliesNothingAndKeepsTheText)
{
    choose (3);
    const auto before = allParameters();

    // The bank is empty here, so even the first user id points past its end.
    choose (10000);

    EXPECT_EQ (allParameters(), before);
    EXPECT_EQ (shown(), "Vocals - Warm (Subtle)");
}

TEST_F (EditorPresets, SaveAfterForcedCustomShowsTheSavedPresetAndRecognitionResumes)
{
    setKnobsTo (kOwnSound);
    choose (kavex::kCustomPresetId);

    saveThroughTheDialog ("  Mine ", " Lead  ");

    EXPECT_EQ (shown(), "Mine - Lead");
    rig.tick();
    EXPECT_EQ (shown(), "Mine - Lead");

    UserPresetBank saved;
    // A separate bank reads the file back, which proves that the preset reached the disk and that
    // the outer spaces were trimmed, not just that the box shows the name.
    saved.loadFromDefaultFile();
    ASSERT_EQ (saved.flat.size(), 1u);
    EXPECT_EQ (saved.flat[0].groupName + "/" + saved.flat[0].presetName, "Mine/Lead");

    // The saved tone is -77, so 0 is far outside the tolerance and the name must go. Were custom
    // still forced, the saved name would not have been shown before.
    rig.setParameter ("tone", 0.0f);
    rig.tick();
    EXPECT_EQ (shown(), "CUSTOM PRESET") << "recognition runs again";
}

TEST_F (EditorPresets, NameOfOnlySpacesSavesNothingAndKeepsCustomForced)
{
    // Uses the sound of a factory row on purpose: if the failed save lifted the forced state, the
    // tick would show that row's name.
    setKnobsTo (findFactoryPreset (1)->snapshot);
    choose (kavex::kCustomPresetId);

    saveThroughTheDialog ("Mine", "   ");
    rig.tick();

    EXPECT_EQ (shown(), "CUSTOM PRESET");
    EXPECT_FALSE (UserPresetBank::getDefaultFile().exists());
}

TEST_F (EditorPresets, EditorClosedWhileTheDialogIsOpenClosesItUnsaved)
{
    choose (kavex::kSaveCurrentPresetCommandId);
    ASSERT_TRUE (dispatchMessagesUntil ([]
        { return currentModalAlertWindow() != nullptr; }));
    // The safe pointer turns null when the window is deleted, so the wait below can watch for that
    // without touching a dead object.
    juce::Component::SafePointer<juce::AlertWindow> dialog (currentModalAlertWindow());
    kavex::test::typeText (*dialog->getTextEditor (kavex::kNameFieldName), "Lead");

    rig.editor.reset();

    EXPECT_TRUE (dispatchMessagesUntil ([&]
        { return dialog == nullptr; }));
    EXPECT_FALSE (UserPresetBank::getDefaultFile().exists());
}

TEST_F (EditorPresets, SaveCommandPostedBeforeTheEditorClosedOpensNothing)
{
    choose (kavex::kSaveCurrentPresetCommandId);
    // The editor goes before any message is dispatched, so the posted request to open the dialog
    // is still pending when its owner is destroyed.
    rig.editor.reset();

    // Runs the loop for a while so that a leftover request would have its chance to open a dialog;
    // checking straight away would prove nothing.
    kavex::test::dispatchMessagesFor (100);
    EXPECT_EQ (currentModalAlertWindow(), nullptr);
}

TEST_F (EditorPresets, ClickOnThePresetBoxOpensTheMenuAtTheBox)
{
    rig.showOnDesktop();
    auto& box = rig.child<juce::ComboBox> ("preset-box");

    rig.click (box);

    auto* menu = openMenuWindow();
    ASSERT_NE (menu, nullptr);
    EXPECT_FALSE (box.isPopupActive()) << "never the combo box's own list";
    EXPECT_EQ (&menu->getLookAndFeel(), &editor().getLookAndFeel());
    const auto boxArea = box.getScreenBounds();
    const auto menuArea = menu->getScreenBounds();
    // The menu hangs directly from the box's lower edge, while its left edge may differ by up to 4
    // pixels.
    EXPECT_EQ (menuArea.getY(), boxArea.getBottom());
    EXPECT_NEAR (menuArea.getX(), boxArea.getX(), 4);

    closeMenus();
    EXPECT_EQ (shown(), "CUSTOM PRESET");
}

TEST_F (EditorPresets, ClicksBesideTheBoxOrInTheSettingsViewOpenNoMenu)
{
    rig.showOnDesktop();
    // Measured once in the main view, because the same spot is clicked again later when the
    // settings view is showing.
    const auto boxArea = rig.boundsInContent (rig.child ("preset-box"));

    // A JUCE rectangle excludes its right and bottom edges, so getBottomRight() is already just
    // outside the box, whereas the top left corner belongs to it.
    for (const auto position : { boxArea.getBottomRight(), boxArea.getTopLeft().translated (-1, 0), juce::Point<int> (450, 60) })
    {
        kavex::test::clickAt (*rig.editor, position);
        EXPECT_EQ (openMenuWindow(), nullptr) << position.toString();
        // Clears any menu that did open, so that one failing position cannot affect the next.
        closeMenus();
    }

    kavex::test::clickAt (*rig.editor, boxArea.getTopLeft());
    EXPECT_NE (openMenuWindow(), nullptr) << "the top left corner is inside";
    closeMenus();

    rig.click (rig.child ("settings-button"));
    kavex::test::clickAt (*rig.editor, boxArea.getCentre());
    EXPECT_EQ (openMenuWindow(), nullptr);
    closeMenus();
}

TEST_F (EditorPresets, ChoosingInTheRealMenuWithTheKeyboardAppliesThePreset)
{
    rig.showOnDesktop();
    rig.click (rig.child ("preset-box"));
    auto* menu = openMenuWindow();
    ASSERT_NE (menu, nullptr);

    // Drums, Bass, into Bass at Thick; a submenu takes the keys once it is open.
    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::rightKey })
        kavex::test::pressKey (*menu, juce::KeyPress (key));

    // The newest menu must now be a different window from the first one; the remaining keys go to
    // this submenu.
    auto* bassMenu = openMenuWindow();
    ASSERT_NE (bassMenu, nullptr);
    ASSERT_NE (bassMenu, menu);

    // Grit, Sub Safe Drive, Mid Growl.
    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey })
        kavex::test::pressKey (*bassMenu, juce::KeyPress (key));

    // The menu delivers its result through the message loop, so the name is awaited here and not
    // read straight after the Return key.
    EXPECT_TRUE (dispatchMessagesUntil ([this]
        { return shown() == "Bass - Mid Growl"; }));
    EXPECT_EQ (rig.processor.valueTreeState.getParameter ("quality")->getCurrentValueAsText(), "4x");
}

TEST_F (EditorPresets, TheEditorsBankLivesInTheRigsFolderNotTheUsers)
{
    // Tests here save presets and check whether the default file exists, so that path has to lie
    // inside the rig's own folder, or they would touch real user presets.
    EXPECT_TRUE (UserPresetBank::getDefaultFile().isAChildOf (rig.configFolder.getFile()));
}

/*
 * Drives the plugin editor's controls in both directions: a test changes a widget and reads the
 * processor, or changes the processor and reads the widget. The fixture's EditorRig holds the
 * processor and its open editor. Knobs, the quality box and the toggle must agree right after a
 * change, while bypass and learn texts changed from the processor's side wait for a tick or a due
 * frame. Simulated clicks and drags come after the editor is on the desktop, and learn buttons are
 * clicked once openSettings has switched the view.
 */
#include <gtest/gtest.h>

#include "gui/ImageProbes.h"
#include "support/EditorRig.h"
#include "support/LearnRig.h"

using kavex::test::controllerMessage;
using kavex::test::EditorRig;

namespace
{
// These index kLearnIds as well as the processor's midiLearnSlot and midiCcForSlot, so the order
// of the ids below has to stay the processor's slot order: drive is 1 in all three.
constexpr int kInputSlot = 0, kDriveSlot = 1, kToneSlot = 2, kMixSlot = 5;

const char* const kLearnIds[]{ "midi-learn-button-input", "midi-learn-button-drive", "midi-learn-button-tone",
    "midi-learn-button-clip", "midi-learn-button-output", "midi-learn-button-mix" };

class EditorControls : public ::testing::Test
{
protected:
    juce::Button& learnButton (int slot) { return rig.child<juce::Button> (kLearnIds[slot]); }

    // Texts in slot order, so one comparison with a six-element vector covers all the learn
    // buttons and shows a change on a button the test did not touch.
    std::vector<juce::String> learnTexts()
    {
        std::vector<juce::String> texts;

        for (int slot = 0; slot < KavexTorvaAudioProcessor::kNumLearnSlots; ++slot)
            texts.push_back (learnButton (slot).getButtonText());

        return texts;
    }

    // The learn buttons belong to the settings view, which the gear toggles, so call this once per
    // test: a second call would switch back to the main view. The editor goes on the desktop
    // before the click.
    void openSettings()
    {
        rig.showOnDesktop();
        rig.click (rig.child ("settings-button"));
    }

    EditorRig rig;
};

//==============================================================================
TEST_F (EditorControls, EachKnobMovesItsParameterAndFollowsIt)
{
    for (const auto* id : { "input", "drive", "tone", "clip", "output", "mix" })
    {
        auto& knob = rig.child<juce::Slider> ("knob-" + juce::String (id));
        const auto range = rig.processor.valueTreeState.getParameter (id)->getNormalisableRange();

        // Two different positions, 0.3 for the knob's side and 0.8 for the host's, so the second
        // check cannot pass on a value left over from the first.
        const auto fromKnob = range.convertFrom0to1 (0.3f);
        // The synchronous notification runs the knob's listeners inside the call, so the parameter
        // can be read on the next line without a message loop.
        knob.setValue (fromKnob, juce::sendNotificationSync);
        EXPECT_NEAR (rig.parameter (id), fromKnob, 1.0e-4f) << id;

        const auto fromHost = range.convertFrom0to1 (0.8f);
        rig.setParameter (id, fromHost);
        EXPECT_NEAR (knob.getValue(), fromHost, 1.0e-4) << id;
    }
}

TEST_F (EditorControls, DraggingAKnobUpTurnsItsParameterUp)
{
    rig.showOnDesktop();
    auto& knob = rig.child<juce::Slider> ("knob-drive");
    const auto before = rig.parameter ("drive");

    // Screen y grows downwards, so -50 is a drag upwards. The check asks for a rise of more than 1
    // rather than an exact value, which leaves the knob's sensitivity free to change.
    rig.drag (knob.getScreenBounds().getCentre().toFloat(), { 0, -50 }, 10);

    EXPECT_GT (rig.parameter ("drive"), before + 1.0f);
}

TEST_F (EditorControls, QualityBoxChoosesTheOversamplingChoice)
{
    auto& box = rig.child<juce::ComboBox> ("quality-box");
    EXPECT_EQ (box.getText(), "AUTO");

    // Item ids start at 1 because a combo box keeps 0 for "nothing selected", so id 2 is choice
    // index 1, the value the parameter must then hold.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (box.getText(), "2X");
    EXPECT_EQ (rig.parameter ("quality"), 1.0f);

    const char* const texts[]{ "AUTO", "2X", "4X", "8X" };
    // The box stands at choice 1 here; counting 3, 2, 1, 0 makes each pass a real change of the
    // parameter, so no text is right merely because it was there before.
    for (int choice = 3; choice >= 0; --choice)
    {
        rig.setParameter ("quality", (float) choice);
        EXPECT_EQ (box.getText(), texts[choice]) << "choice " << choice;
    }
}

TEST_F (EditorControls, AutoGainToggleIsBoundBothWays)
{
    auto& toggle = *rig.childrenOfType<juce::ToggleButton>().front();
    EXPECT_TRUE (toggle.getToggleState());

    toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (rig.parameter ("autoGain"), 0.0f);

    rig.setParameter ("autoGain", 1.0f);
    EXPECT_TRUE (toggle.getToggleState());
}

TEST_F (EditorControls, BypassTextFollowsTheParameterBeforeTheFirstTickAndWithinOneTick)
{
    // The editor is closed before the parameter changes, so the new one can learn of the bypass
    // only by reading the state while it is being built.
    rig.editor.reset();
    rig.setParameter ("bypass", 1.0f);
    rig.editor = kavex::test::openEditor (rig.processor);
    auto& bypass = rig.child<juce::Button> ("bypass-button");

    EXPECT_EQ (bypass.getButtonText(), "BYPASS ON") << "before any tick";

    rig.setParameter ("bypass", 0.0f);
    rig.tick();
    EXPECT_EQ (bypass.getButtonText(), "BYPASS OFF");

    rig.setParameter ("bypass", 1.0f);
    rig.tick();
    EXPECT_EQ (bypass.getButtonText(), "BYPASS ON");
}

// The refresh rides on the window's frames once every 33 ms, whatever their rate: frames
// 10 ms apart show a learn slot armed from elsewhere (the processor, as a host's remote
// control would) on the one that completes the 33 ms, and then keep the 33 ms pace.
TEST_F (EditorControls, TheWindowsFramesRefreshTheTextsEvery33Ms)
{
    auto& drive = learnButton (kDriveSlot);
    // The first frame sets the start of the pace at 2.000, and the slot is armed after it, so the
    // change has to wait for the next refresh.
    rig.frame (2.0);
    rig.processor.toggleMidiLearn (kDriveSlot);

    for (const auto t : { 2.010, 2.020, 2.030 })
    {
        rig.frame (t);
        EXPECT_EQ (drive.getButtonText(), "LEARN") << t;
    }
    rig.frame (2.040);
    EXPECT_EQ (drive.getButtonText(), "...");

    rig.processor.toggleMidiLearn (kDriveSlot);
    // The 2.040 refresh came 7 ms late, yet the next is due at 2.066, counted from 2.033. Counted
    // from 2.040 it would be due at 2.073, and the frame at 2.070 would still show the dots.
    rig.frame (2.060);
    EXPECT_EQ (drive.getButtonText(), "...") << "the next refresh is due at 2.066";
    rig.frame (2.070);
    EXPECT_EQ (drive.getButtonText(), "LEARN");
}

// The text's most covered pixels, drawn over the button's dark face, take the button's
// own colour for its state: warm yellow 0xfaf1d34a on, grey-blue 0xeb9aa2ad off.
TEST_F (EditorControls, BypassTextIsDrawnInTheButtonsOnAndOffColours)
{
    auto& bypass = rig.child<juce::Button> ("bypass-button");
    const juce::Colour face (0xf512161b);

    for (const auto on : { true, false })
    {
        rig.setParameter ("bypass", on ? 1.0f : 0.0f);
        rig.tick();
        const auto image = bypass.createComponentSnapshot (bypass.getLocalBounds(), true, 1.0f);
        kavex::test::saveRender (bypass.createComponentSnapshot (bypass.getLocalBounds(), true, 4.0f), on ? "bypass-on" : "bypass-off");

        // A default colour is transparent black with brightness 0, so the first text pixel found
        // replaces it. The face's brightness is 27/255 (its blue, 0x1b); adding 0.2 means a pixel
        // counts as text once its strongest channel passes about 78.
        juce::Colour brightest;
        int textPixels = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getBrightness() > face.getBrightness() + 0.2f)
                {
                    ++textPixels;
                    if (c.getBrightness() > brightest.getBrightness())
                        brightest = c;
                }

        // The text colours are slightly transparent, so the expected colour is the blend over the
        // face. The pixel count rules out a blank button, and the tolerance of 40 allows for thin
        // strokes that cover no pixel completely. Both colours are made opaque so that alpha plays
        // no part in the comparison.
        const auto expected = face.overlaidWith (juce::Colour (on ? 0xfaf1d34au : 0xeb9aa2adu));
        EXPECT_GT (textPixels, 30) << (on ? "on" : "off");
        EXPECT_LE (kavex::test::channelDistance (brightest.withAlpha ((juce::uint8) 0xff), expected.withAlpha ((juce::uint8) 0xff)), 40)
            << (on ? "on: " : "off: ") << brightest.toDisplayString (true) << " for " << expected.toDisplayString (true);
    }
}

TEST_F (EditorControls, ClickingBypassFlipsTheParameterAndTheTextAtOnce)
{
    rig.showOnDesktop();
    auto& bypass = rig.child<juce::Button> ("bypass-button");
    EXPECT_EQ (bypass.getButtonText(), "BYPASS OFF");

    // No tick runs between the click and the checks, so the click itself has to update the text
    // instead of leaving it to the refresh.
    rig.click (bypass);
    EXPECT_EQ (rig.parameter ("bypass"), 1.0f);
    EXPECT_EQ (bypass.getButtonText(), "BYPASS ON");

    rig.click (bypass);
    EXPECT_EQ (rig.parameter ("bypass"), 0.0f);
    EXPECT_EQ (bypass.getButtonText(), "BYPASS OFF");
}

//==============================================================================
TEST_F (EditorControls, LearnButtonsShowArmAndDisarm)
{
    openSettings();
    const std::vector<juce::String> allLearn (6, "LEARN");
    EXPECT_EQ (learnTexts(), allLearn);

    rig.click (learnButton (kDriveSlot));
    EXPECT_EQ (learnButton (kDriveSlot).getButtonText(), "...") << "at once, before a tick";
    EXPECT_EQ (rig.processor.midiLearnSlot.load(), kDriveSlot);

    // The processor keeps a single armed slot, so arming tone takes the place of drive, whose text
    // falls back to LEARN because it has no controller yet.
    rig.click (learnButton (kToneSlot));
    EXPECT_EQ (learnButton (kDriveSlot).getButtonText(), "LEARN");
    EXPECT_EQ (learnButton (kToneSlot).getButtonText(), "...");

    rig.click (learnButton (kToneSlot));
    EXPECT_EQ (learnTexts(), allLearn);
    EXPECT_EQ (rig.processor.midiLearnSlot.load(), -1);

    // The controller arrives with no slot armed (-1), and the tick gives a wrongly stored mapping
    // the chance to show.
    rig.renderBlock (controllerMessage (74, 100));
    rig.tick();
    EXPECT_EQ (learnTexts(), allLearn) << "a disarmed slot learns nothing";
}

TEST_F (EditorControls, ALearntControllerShowsOnTheNextTick)
{
    struct Case
    {
        int slot, controller;
        const char* text;
    };

    openSettings();

    // Controller 0 is among the cases because it is a valid number: an unmapped slot is marked by
    // -1, so a test for zero or "not positive" would lose it.
    for (const auto& c : { Case{ kToneSlot, 74, "CC74" }, Case{ kMixSlot, 0, "CC0" }, Case{ kInputSlot, 7, "CC7" } })
    {
        rig.click (learnButton (c.slot));
        rig.renderBlock (controllerMessage (c.controller, 64, 3));
        // The block stores the controller in the processor, but the button goes on showing the
        // waiting text until a refresh reads it.
        EXPECT_EQ (learnButton (c.slot).getButtonText(), "...") << "no tick yet";

        rig.tick();
        EXPECT_EQ (learnButton (c.slot).getButtonText(), c.text);
        EXPECT_EQ (rig.processor.midiCcForSlot[c.slot].load(), c.controller);
    }

    for (const auto& text : learnTexts())
        EXPECT_NE (text, "...");
}

TEST_F (EditorControls, SecondClickOnAWaitingMappedButtonRestoresItsController)
{
    openSettings();
    rig.click (learnButton (kDriveSlot));
    rig.renderBlock (controllerMessage (21, 1));
    rig.tick();

    rig.click (learnButton (kDriveSlot));
    EXPECT_EQ (learnButton (kDriveSlot).getButtonText(), "...");
    // Arming leaves the stored controller in place until another one arrives, so cancelling the
    // wait brings CC21 back, not LEARN.
    rig.click (learnButton (kDriveSlot));
    EXPECT_EQ (learnButton (kDriveSlot).getButtonText(), "CC21");
}

TEST_F (EditorControls, RightClickForgetsTheMappingOfThatKnobOnly)
{
    openSettings();
    rig.click (learnButton (kDriveSlot));
    rig.renderBlock (controllerMessage (74, 127));
    rig.click (learnButton (kToneSlot));
    rig.renderBlock (controllerMessage (75, 127));
    // One tick is enough for both buttons, since each controller was bound while its own block was
    // rendered.
    rig.tick();
    ASSERT_EQ (learnButton (kDriveSlot).getButtonText(), "CC74");
    ASSERT_EQ (learnButton (kToneSlot).getButtonText(), "CC75");

    // The flag makes this a right-click. It has to clear the mapping, update the text without a
    // tick and leave every slot disarmed, with tone's mapping untouched.
    rig.click (learnButton (kDriveSlot), true);

    EXPECT_EQ (learnButton (kDriveSlot).getButtonText(), "LEARN");
    EXPECT_EQ (rig.processor.midiCcForSlot[kDriveSlot].load(), -1);
    EXPECT_EQ (rig.processor.midiLearnSlot.load(), -1) << "a right-click must not arm";
    EXPECT_EQ (learnButton (kToneSlot).getButtonText(), "CC75");

    rig.renderBlock (controllerMessage (74, 0));
    rig.tick();
    EXPECT_EQ (learnButton (kDriveSlot).getButtonText(), "LEARN") << "controller 74 is forgotten";

    rig.click (learnButton (kDriveSlot));
    EXPECT_EQ (learnButton (kDriveSlot).getButtonText(), "...") << "the next left click arms again";
}

TEST_F (EditorControls, AWaitingSlotShowsInANewEditor)
{
    // The slot is armed in the processor without a click. That state outlives the editor, so the
    // new one must show it before its first tick.
    rig.processor.toggleMidiLearn (kDriveSlot);
    rig.editor.reset();
    rig.editor = kavex::test::openEditor (rig.processor);

    EXPECT_EQ (learnButton (kDriveSlot).getButtonText(), "...");
}
} // namespace

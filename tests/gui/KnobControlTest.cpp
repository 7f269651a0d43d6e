#include <gtest/gtest.h>

#include "gui/ImageProbes.h"
#include "gui/KnobControl.h"
#include "gui/RotaryKnob.h"
#include "support/EditorRig.h"
#include "support/GuiHelpers.h"
#include "support/LearnRig.h"

#include <cmath>

using kavex::KnobControl;
using kavex::test::controllerMessage;
using kavex::test::EditorRig;

namespace
{
constexpr int kDriveSlot = 1;

class KnobControls : public ::testing::Test
{
protected:
    KnobControl& control (const char* id) { return rig.child<KnobControl> (juce::String ("knob-control-") + id); }

    // A press at the knob's centre, moves of 5 px up each (down for a negative count), and
    // a release; modifiers held throughout.
    void drag (const char* id, int stepsUp, juce::ModifierKeys held)
    {
        auto& knob = rig.child<juce::Slider> (juce::String ("knob-") + id);
        rig.drag (knob.getScreenBounds().getCentre().toFloat(), { 0, -5 * stepsUp }, std::abs (stepsUp), held);
    }

    EditorRig rig;
};

// 250 px of drag cover the range; with Shift held ten times as many.
TEST_F (KnobControls, ShiftDragCoversATenthOfWhatAPlainDragCovers)
{
    rig.showOnDesktop();

    drag ("drive", 12, {});
    const auto plain = rig.parameter ("drive") - 30.0f;
    EXPECT_NEAR (plain, 60.0f / 250.0f * 100.0f, 0.2f);

    rig.setParameter ("drive", 30.0f);
    drag ("drive", 12, juce::ModifierKeys::shiftModifier);
    const auto fine = rig.parameter ("drive") - 30.0f;
    EXPECT_NEAR (fine, plain / 10.0f, 0.15f);

    // Downwards the same, on a knob in decibels.
    rig.setParameter ("output", 0.0f);
    drag ("output", -10, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (rig.parameter ("output"), -50.0f / 2500.0f * 48.0f, 0.15f);
}

TEST_F (KnobControls, RightClickOpensTheKnobsMenuAndNotADrag)
{
    rig.showOnDesktop();
    rig.setParameter ("drive", 55.0f);
    rig.click (rig.child ("knob-drive"), true);

    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getName(), "menu");
    EXPECT_EQ (&menu->getLookAndFeel(), &rig.editor->getLookAndFeel());
    EXPECT_EQ (rig.parameter ("drive"), 55.0f);

    kavex::test::closeMenus();

    juce::StringArray texts;
    const auto driveMenu = control ("drive").createMenu();
    for (juce::PopupMenu::MenuItemIterator it (driveMenu); it.next();)
        if (! it.getItem().isSeparator)
            texts.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (disabled)"));
    EXPECT_EQ (texts, juce::StringArray ({ "Enter value...", "Reset to default", "MIDI learn", "Forget MIDI CC (disabled)" }));
}

// The typed text is read in the parameter's units, with or without its unit; what is no
// number changes nothing.
TEST_F (KnobControls, EnterValueSetsWhatIsTypedInTheParametersUnits)
{
    rig.showOnDesktop();
    auto& output = control ("output");

    struct Case
    {
        const char* typed;
        float expected;
    };
    const Case cases[]{ { "-6 dB", -6.0f }, { "abc", -6.0f }, { "3.5", 3.5f }, { "-12.5dB", -12.5f }, { "", -12.5f },
        { "6 dBx", -12.5f }, { "99 dB", 24.0f }, { " -24 DB ", -24.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        output.handleMenuResult (KnobControl::kEnterValueItem);
        auto* field = output.getValueEntry().getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        EXPECT_TRUE (output.getValueEntry().isShowing());
        EXPECT_EQ (field->getText(), rig.processor.valueTreeState.getParameter ("output")->getCurrentValueAsText()) << "it starts at the value";

        field->setText (c.typed, true);
        kavex::test::pressKey (*field, juce::KeyPress (juce::KeyPress::returnKey));
        // The field hands Return on through a posted message.
        EXPECT_TRUE (kavex::test::dispatchMessagesUntil ([&]
            { return output.getValueEntry().getCurrentTextEditor() == nullptr; },
            3000));
        EXPECT_FALSE (output.getValueEntry().isVisible());
        EXPECT_FLOAT_EQ (rig.parameter ("output"), c.expected);
    }

    // Escape leaves the value as it was.
    output.handleMenuResult (KnobControl::kEnterValueItem);
    output.getValueEntry().getCurrentTextEditor()->setText ("3 dB", true);
    kavex::test::pressKey (*output.getValueEntry().getCurrentTextEditor(), juce::KeyPress (juce::KeyPress::escapeKey));
    kavex::test::dispatchMessagesUntil ([&]
        { return output.getValueEntry().getCurrentTextEditor() == nullptr; },
        3000);
    EXPECT_FALSE (output.getValueEntry().isVisible());
    EXPECT_FLOAT_EQ (rig.parameter ("output"), -24.0f);
}

TEST_F (KnobControls, ResetLearnAndForgetFromTheMenu)
{
    auto& drive = control ("drive");
    rig.setParameter ("drive", 77.0f);
    drive.handleMenuResult (KnobControl::kResetToDefaultItem);
    EXPECT_FLOAT_EQ (rig.parameter ("drive"), 30.0f);

    drive.handleMenuResult (KnobControl::kMidiLearnItem);
    EXPECT_EQ (rig.processor.midiLearnSlot.load(), kDriveSlot);
    rig.renderBlock (controllerMessage (74, 100));
    EXPECT_EQ (rig.processor.midiCcForSlot[kDriveSlot].load(), 74);

    // The settings view's learn button shows it as well.
    rig.tick();
    EXPECT_EQ (rig.child<juce::Button> ("midi-learn-button-drive").getButtonText(), "CC74");

    juce::StringArray texts;
    const auto menu = drive.createMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isEnabled && ! it.getItem().isSeparator)
            texts.add (it.getItem().text);
    EXPECT_TRUE (texts.contains ("Forget CC 74"));

    drive.handleMenuResult (KnobControl::kForgetControllerItem);
    EXPECT_EQ (rig.processor.midiCcForSlot[kDriveSlot].load(), -1);
    EXPECT_FLOAT_EQ (rig.parameter ("drive"), 30.0f);
}

// Where the drawn pointer of the learned controller points, as a fraction of the knob's
// sweep (start 1.2 pi, end 2.8 pi, clockwise from 12 o'clock); -1 when none is drawn.
float learnedPointerFraction (const juce::Image& image, juce::Rectangle<int> knob)
{
    // The knob's centre: its square of min (w, h) - 5 centred 2.5 px in.
    const auto centre = knob.toFloat().getCentre();
    double sumX = 0.0, sumY = 0.0, weight = 0.0;

    // Above the caption, which overlaps the knob's lower edge and takes the pointer's hue.
    for (int y = knob.getY(); y < knob.getBottom() - 21; ++y)
        for (int x = knob.getX(); x < knob.getRight(); ++x)
            if (kavex::test::channelDistance (image.getPixelAt (x, y), kavex::kLearnedPointerColour) < 60)
            {
                sumX += x + 0.5;
                sumY += y + 0.5;
                weight += 1.0;
            }

    if (weight < 5.0)
        return -1.0f;

    const auto dx = sumX / weight - centre.x, dy = sumY / weight - centre.y;
    auto angle = std::atan2 (dx, -dy);
    while (angle < 1.2 * juce::MathConstants<double>::pi)
        angle += juce::MathConstants<double>::twoPi;
    return (float) ((angle - 1.2 * juce::MathConstants<double>::pi) / (1.6 * juce::MathConstants<double>::pi));
}

TEST_F (KnobControls, ABoundControllerDrawsASecondPointerWhereItHoldsTheSoundAndTheParameterStays)
{
    const auto knobArea = rig.boundsInContent (rig.child ("knob-drive"));
    EXPECT_EQ (learnedPointerFraction (rig.snapshot(), knobArea), -1.0f) << "nothing while no controller is bound";

    rig.processor.toggleMidiLearn (kDriveSlot);
    rig.renderBlock (controllerMessage (74, 102));
    rig.tick();

    const auto image = rig.snapshot();
    kavex::test::saveRender (image, "editor-drive-held-by-cc74-at-102");
    EXPECT_NEAR (learnedPointerFraction (image, knobArea), 102.0f / 127.0f, 0.01f);
    EXPECT_FLOAT_EQ (rig.parameter ("drive"), 30.0f) << "the host's parameter stays";
    EXPECT_EQ (rig.labelsReading ("CC 74").size(), 1u) << "the caption names the controller";
    EXPECT_TRUE (rig.labelsReading ("DRIVE").size() == 1u) << "only the learn row's caption still reads DRIVE";

    // Lower, then forgotten: the pointer follows and then goes, and the caption is back.
    rig.renderBlock (controllerMessage (74, 13));
    rig.tick();
    EXPECT_NEAR (learnedPointerFraction (rig.snapshot(), knobArea), 13.0f / 127.0f, 0.01f);

    rig.processor.clearMidiLearn (kDriveSlot);
    rig.tick();
    EXPECT_EQ (learnedPointerFraction (rig.snapshot(), knobArea), -1.0f);
    EXPECT_EQ (rig.labelsReading ("DRIVE").size(), 2u);
}
} // namespace

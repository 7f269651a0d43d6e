/*
 * Opens, closes and runs editors against processors that outlive them, to show that a closed
 * editor leaves nothing behind and that two plugin instances share no state. Unlike tests that
 * tick the rig by hand, the side-by-side test lets the real message loop run and polls for each
 * result with a limit of 5000 ms. Meter movement is detected by comparing snapshots with a picture
 * taken at rest, so those pictures come before any sound is played.
 */
#include <gtest/gtest.h>

#include "gui/VUMeterComponent.h"
#include "support/EditorRig.h"
#include "support/GuiHelpers.h"
#include "support/LearnRig.h"
#include "support/SignalHelpers.h"

using kavex::test::controllerMessage;
using kavex::test::dispatchMessagesUntil;
using kavex::test::EditorRig;

namespace
{
// A full-scale sine through the rig's processor, enough blocks to set its meters moving.
void playLoudly (EditorRig& rig)
{
    // The buffer is processed in place and used again, so each block after the first takes the
    // previous output as its input. That serves to move a meter, not to check an exact level.
    auto buffer = kavex::test::makeSine (2, EditorRig::kBlockSize, EditorRig::kSampleRate, 440.0f, 1.0f);
    juce::MidiBuffer midi;

    for (int block = 0; block < 20; ++block)
        rig.processor.processBlock (buffer, midi);
}

juce::Image meterImage (EditorRig& rig)
{
    auto& meter = *rig.childrenOfType<VUMeterComponent>().at (0);
    return meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
}

// Exact comparison, where one differing pixel is enough. The sizes are compared first so that both
// images can be read at the same coordinates.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

juce::String learnText (EditorRig& rig, const char* knob)
{
    return rig.child<juce::Button> ("midi-learn-button-" + juce::String (knob)).getButtonText();
}

TEST (EditorLifecycle, OpeningAndClosingFiftyTimesOnOneProcessorLeavesItWorking)
{
    EditorRig rig;
    // The rig comes with an editor open; it is closed first because the loop checks the
    // processor's active editor against its own.
    rig.editor.reset();

    for (int i = 0; i < 50; ++i)
    {
        // The editor is destroyed at the end of each pass, before the next one opens.
        auto editor = kavex::test::openEditor (rig.processor);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (rig.processor.getActiveEditor(), editor.get());

        // Painting into an image runs the drawing code of the whole editor without a window.
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    EXPECT_EQ (rig.processor.getActiveEditor(), nullptr);

    // A closed editor that left a listener behind would be called here.
    for (const auto* id : { "input", "drive", "tone", "clip", "output", "mix", "quality", "autoGain", "bypass" })
        rig.setParameter (id, rig.processor.valueTreeState.getParameter (id)->getNormalisableRange().convertFrom0to1 (0.5f));

    rig.renderBlock();
    rig.editor = kavex::test::openEditor (rig.processor);
    EXPECT_EQ (rig.child<juce::Slider> ("knob-drive").getValue(), rig.parameter ("drive"));
}

TEST (EditorLifecycle, TwoEditorsOfTwoProcessorsRunSideBySideAndEitherOutlivesTheOther)
{
    EditorRig first, second;
    first.showOnDesktop();
    second.showOnDesktop();
    // Side by side: a window of the program lying over another takes its clicks.
    second.editor->setTopLeftPosition (0, first.editor->getBottom() + 40);
    const auto firstAtRest = meterImage (first), secondAtRest = meterImage (second);

    // Each meter's own timer follows its own processor only.
    playLoudly (first);
    EXPECT_TRUE (dispatchMessagesUntil ([&]
        { return ! sameImage (meterImage (first), firstAtRest); },
        5000));
    // Another 200 ms of messages gives the second meter time to move if it were reading the wrong
    // processor; checking at once could pass too early.
    kavex::test::dispatchMessagesFor (200);
    EXPECT_TRUE (sameImage (meterImage (second), secondAtRest));

    // Learn armed in one editor binds in its processor alone.
    first.click (first.child ("settings-button"));
    second.click (second.child ("settings-button"));
    first.click (first.child ("midi-learn-button-drive"));
    EXPECT_EQ (learnText (first, "drive"), "...");
    EXPECT_EQ (learnText (second, "drive"), "LEARN");
    EXPECT_EQ (second.processor.midiLearnSlot.load(), -1);

    first.renderBlock (controllerMessage (74, 100));
    // Both processors receive the same controller, but the second has no slot armed, so all its
    // slots must stay at -1.
    second.renderBlock (controllerMessage (74, 100));
    EXPECT_TRUE (dispatchMessagesUntil ([&]
        { return learnText (first, "drive") == "CC74"; },
        5000));
    for (int slot = 0; slot < KavexTorvaAudioProcessor::kNumLearnSlots; ++slot)
        EXPECT_EQ (second.processor.midiCcForSlot[slot].load(), -1) << slot;
    EXPECT_EQ (learnText (second, "drive"), "LEARN");

    // The first editor goes; the second keeps its timers, its learn and its attachments.
    first.editor.reset();
    // The second editor is still in its settings view from the earlier gear click, so its tone
    // button can be clicked directly.
    second.click (second.child ("midi-learn-button-tone"));
    EXPECT_EQ (learnText (second, "tone"), "...");
    second.renderBlock (controllerMessage (20, 5));
    EXPECT_TRUE (dispatchMessagesUntil ([&]
        { return learnText (second, "tone") == "CC20"; },
        5000));

    second.setParameter ("bypass", 1.0f);
    EXPECT_TRUE (dispatchMessagesUntil ([&]
        { return second.child<juce::Button> ("bypass-button").getButtonText() == "BYPASS ON"; },
        5000));
    second.setParameter ("drive", 64.0f);
    // Read without waiting, because the knob follows its parameter during the change, while the
    // bypass text above needs a refresh.
    EXPECT_EQ (second.child<juce::Slider> ("knob-drive").getValue(), second.parameter ("drive"));

    // Back to the main view, where the meter is shown. Bypass is still on, so the meter has to
    // move on a bypassed processor too.
    second.click (second.child ("settings-button"));
    playLoudly (second);
    EXPECT_TRUE (dispatchMessagesUntil ([&]
        { return ! sameImage (meterImage (second), secondAtRest); },
        5000));

    // And the other way round: a new editor on the first processor outlives the second.
    first.editor = kavex::test::openEditor (first.processor);
    first.showOnDesktop();
    second.editor.reset();
    first.setParameter ("bypass", 1.0f);
    EXPECT_TRUE (dispatchMessagesUntil ([&]
        { return first.child<juce::Button> ("bypass-button").getButtonText() == "BYPASS ON"; },
        5000));
    // CC74 was learnt through the editor closed earlier. The new one shows it because the mapping
    // stayed in the first processor.
    EXPECT_EQ (learnText (first, "drive"), "CC74");
}
} // namespace

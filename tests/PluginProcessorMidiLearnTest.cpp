/*
 * Tests MIDI learn by its sound as well as its published state: one rig is driven by controller
 * messages, a second gets the equivalent values through its parameters, and the two must render
 * identical samples. Arming selects a slot, the next controller message binds its number there,
 * and from that block its value stands in for the parameter without moving it. The processor
 * carries state such as glides and filters from block to block, so paired rigs have to render
 * equally many blocks and take each change in the same one; a learn() on one side is matched by
 * set() and render() on the other.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/LearnRig.h"

#include <cmath>

using kavex::test::controllerMessage;
using kavex::test::LearnRig;

// Everything here is local to this file, so that case types of other test files never clash.
namespace
{
// These index midiCcForSlot and are also what midiLearnSlot holds while a knob is armed. In both
// places -1 means none: an unbound slot, or no arm.
constexpr int kInputSlot = 0, kDriveSlot = 1, kToneSlot = 2, kClipSlot = 3, kOutputSlot = 4, kMixSlot = 5;

// Well above rounding noise, far below what any control change does to a 0.5 sine.
constexpr float kAudible = 1.0e-3f;

TEST (MidiLearn, ArmedDriveLearnsItsControllerAndRunsAtFullDriveFromThatBlock)
{
    LearnRig learned, knobAtFull, untouched;

    // Controller value 127 is the top of the 7-bit range and maps to the top of the drive range,
    // 100, which the second rig sets directly.
    learned.learn (kDriveSlot, 74, 127);
    knobAtFull.set ("drive", 100.0f);
    knobAtFull.render();
    untouched.render();
    learned.renderBlocks (3);
    knobAtFull.renderBlocks (3);
    untouched.renderBlocks (3);

    EXPECT_EQ (learned.processor.midiCcForSlot[kDriveSlot].load(), 74);
    EXPECT_EQ (learned.processor.midiLearnSlot.load(), -1);
    EXPECT_EQ (learned.maxDifferenceFrom (knobAtFull), 0.0f);
    // Guards the equality above: two rigs that both ignored their change would also match each
    // other.
    EXPECT_GT (learned.maxDifferenceFrom (untouched), kAudible);
    EXPECT_FLOAT_EQ (learned.get ("drive"), 30.0f) << "the controller must not move the knob";
}

// Blocks of knobs that stay come first, as in a session: the controller must still take
// over in the block that binds it, and the knob again in the block that unbinds it.
TEST (MidiLearn, AControllerLearnedAfterSettledBlocksTakesOverInItsBlockAndHandsBackInTheClearingOne)
{
    LearnRig learned, knobs;
    learned.renderBlocks (3);
    knobs.renderBlocks (3);

    learned.learn (kDriveSlot, 74, 127);
    knobs.set ("drive", 100.0f);
    knobs.render();
    EXPECT_EQ (learned.maxDifferenceFrom (knobs), 0.0f) << "the binding block";

    learned.renderBlocks (2);
    knobs.renderBlocks (2);
    learned.processor.clearMidiLearn (kDriveSlot);
    learned.render();
    // 30 is where the learned rig's own drive parameter has stayed all along, so it is the value
    // that must return once the binding is gone.
    knobs.set ("drive", 30.0f);
    knobs.render();
    EXPECT_EQ (learned.maxDifferenceFrom (knobs), 0.0f) << "the clearing block";
}

TEST (MidiLearn, ArmingTheSameKnobTwiceDisarmsItAndTheNextControllerBindsNothing)
{
    LearnRig twiceArmed, untouched;

    twiceArmed.processor.toggleMidiLearn (kDriveSlot);
    EXPECT_EQ (twiceArmed.processor.midiLearnSlot.load(), kDriveSlot);
    twiceArmed.processor.toggleMidiLearn (kDriveSlot);
    EXPECT_EQ (twiceArmed.processor.midiLearnSlot.load(), -1);

    twiceArmed.render (controllerMessage (74, 127));
    untouched.render();

    // Looks at every slot, not just the drive's, since a stray binding could land in any of them.
    for (int slot = 0; slot < KavexTorvaAudioProcessor::kNumLearnSlots; ++slot)
        EXPECT_EQ (twiceArmed.processor.midiCcForSlot[slot].load(), -1) << "slot " << slot;

    EXPECT_EQ (twiceArmed.maxDifferenceFrom (untouched), 0.0f);
}

TEST (MidiLearn, ArmingAnotherKnobMovesTheArm)
{
    KavexTorvaAudioProcessor processor;

    processor.toggleMidiLearn (kDriveSlot);
    // A toggle disarms only when it names the slot already armed; with another slot it replaces
    // the arm.
    processor.toggleMidiLearn (kMixSlot);

    EXPECT_EQ (processor.midiLearnSlot.load(), kMixSlot);
}

TEST (MidiLearn, LearningABoundNumberForAnotherKnobUnbindsTheFirstInTheSameBlock)
{
    LearnRig learned, knobs;

    learned.learn (kDriveSlot, 74, 127);
    knobs.set ("drive", 100.0f);
    knobs.render();

    // A controller number belongs to one slot at a time, so binding 74 to the tone takes it from
    // the drive. The other rig therefore makes two moves before the same block: drive back to 30
    // and tone to 100.
    learned.learn (kToneSlot, 74, 127);
    knobs.set ("drive", 30.0f);
    knobs.set ("tone", 100.0f);
    knobs.render();
    learned.renderBlocks (2);
    knobs.renderBlocks (2);

    EXPECT_EQ (learned.processor.midiCcForSlot[kDriveSlot].load(), -1);
    EXPECT_EQ (learned.processor.midiCcForSlot[kToneSlot].load(), 74);
    EXPECT_EQ (learned.maxDifferenceFrom (knobs), 0.0f);
}

struct OtherEventCase
{
    const char* name;
    juce::MidiMessage message;
};

// GoogleTest finds this overload through the argument's namespace and uses it to print the
// parameter; without it a failure would show the struct's raw bytes.
void PrintTo (const OtherEventCase& c, std::ostream* os)
{
    *os << c.name;
}

class MidiLearnOtherEvents : public testing::TestWithParam<OtherEventCase>
{
};

TEST_P (MidiLearnOtherEvents, KeepTheArmAndBindNothing)
{
    LearnRig armed, untouched;
    juce::MidiBuffer midi;
    midi.addEvent (GetParam().message, 0);

    armed.processor.toggleMidiLearn (kDriveSlot);
    armed.render (midi);
    untouched.render();

    EXPECT_EQ (armed.processor.midiLearnSlot.load(), kDriveSlot);
    EXPECT_EQ (armed.processor.midiCcForSlot[kDriveSlot].load(), -1);
    EXPECT_EQ (armed.maxDifferenceFrom (untouched), 0.0f);

    // Reading the slot number alone would not show that the arm still works, so a real controller
    // message follows and has to bind.
    armed.render (controllerMessage (74, 127));
    EXPECT_EQ (armed.processor.midiCcForSlot[kDriveSlot].load(), 74) << "the kept arm takes the next controller";
}

// Too long for juce::MidiMessage to hold inline, so making a message object from it takes heap
// memory. That matters to the allocation test at the end, which sends it through processBlock.
const juce::uint8 kLongSysEx[64]{};

// Several cases carry 74 and 127 as their data bytes, the same pair a controller message for 74 at
// full value has, so only the status byte tells them apart.
INSTANTIATE_TEST_SUITE_P (NotControllers, MidiLearnOtherEvents,
    testing::Values (OtherEventCase{ "NoteOn", juce::MidiMessage::noteOn (1, 74, (juce::uint8) 127) },
        OtherEventCase{ "NoteOff", juce::MidiMessage::noteOff (3, 74) },
        OtherEventCase{ "PitchWheel", juce::MidiMessage::pitchWheel (1, 16383) },
        OtherEventCase{ "ProgramChange", juce::MidiMessage::programChange (1, 74) },
        OtherEventCase{ "ChannelPressure", juce::MidiMessage::channelPressureChange (1, 127) },
        OtherEventCase{ "PolyAftertouch", juce::MidiMessage::aftertouchChange (1, 74, 127) },
        OtherEventCase{ "SysEx", juce::MidiMessage::createSysExMessage (kLongSysEx, (int) sizeof (kLongSysEx)) }),
    [] (const testing::TestParamInfo<OtherEventCase>& info)
    { return std::string (info.param.name); });

TEST (MidiLearn, AControllerOnAnyChannelLearnsAndAnswersOnEveryChannel)
{
    LearnRig learned, knobs;

    learned.processor.toggleMidiLearn (kDriveSlot);
    learned.render (controllerMessage (74, 127, 16));
    knobs.set ("drive", 100.0f);
    knobs.render();

    // Learned on channel 16 and now moved from channel 1: the binding stores the controller number
    // without its channel, so value 0 takes the drive to 0.
    learned.render (controllerMessage (74, 0, 1));
    knobs.set ("drive", 0.0f);
    knobs.render();

    EXPECT_EQ (learned.processor.midiCcForSlot[kDriveSlot].load(), 74);
    EXPECT_EQ (learned.maxDifferenceFrom (knobs), 0.0f);
}

TEST (MidiLearn, TwoMessagesInOneBlockLeaveTheSecondValue)
{
    LearnRig learned, knobAtZero;
    // The event at sample 0 binds 74 with value 127 and the one at sample 100 replaces the value
    // with 0. The block's last message decides, so the other rig's knob goes straight to 0.
    auto midi = controllerMessage (74, 127);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 0), 100);

    learned.processor.toggleMidiLearn (kDriveSlot);
    learned.render (midi);
    knobAtZero.set ("drive", 0.0f);
    knobAtZero.render();
    learned.renderBlocks (2);
    knobAtZero.renderBlocks (2);

    EXPECT_EQ (learned.processor.midiCcForSlot[kDriveSlot].load(), 74);
    EXPECT_EQ (learned.maxDifferenceFrom (knobAtZero), 0.0f);
}

struct LearnedEndCase
{
    const char* name;
    int slot;
    const char* parameterId;
    int controllerValue;
    float plainValue; // where the knob's range ends for that controller value
};

void PrintTo (const LearnedEndCase& c, std::ostream* os)
{
    *os << c.name;
}

class MidiLearnRangeEnds : public testing::TestWithParam<LearnedEndCase>
{
};

// Input and output follow their controllers like the other four knobs.
TEST_P (MidiLearnRangeEnds, SoundAsTheKnobAtThatEnd)
{
    const auto& c = GetParam();
    LearnRig learned, knob, untouched;

    // Gives each slot its own controller number, from 20 for the input to 25 for the mix.
    learned.learn (c.slot, 20 + c.slot, c.controllerValue);
    knob.set (c.parameterId, c.plainValue);
    knob.render();
    untouched.render();
    learned.renderBlocks (3);
    knob.renderBlocks (3);
    untouched.renderBlocks (3);

    EXPECT_EQ (learned.maxDifferenceFrom (knob), 0.0f);
    EXPECT_GT (learned.maxDifferenceFrom (untouched), kAudible);
}

// An end listed here must differ audibly from the value the rig starts with, or the learned render
// would equal the untouched one and the second check would fail. The drive's top end is what the
// first test of this file renders.
INSTANTIATE_TEST_SUITE_P (BothEnds, MidiLearnRangeEnds,
    testing::Values (LearnedEndCase{ "InputBottom", kInputSlot, "input", 0, -24.0f },
        LearnedEndCase{ "InputTop", kInputSlot, "input", 127, 24.0f },
        LearnedEndCase{ "DriveBottom", kDriveSlot, "drive", 0, 0.0f },
        LearnedEndCase{ "ToneBottom", kToneSlot, "tone", 0, -100.0f },
        LearnedEndCase{ "ToneTop", kToneSlot, "tone", 127, 100.0f },
        LearnedEndCase{ "ClipBottom", kClipSlot, "clip", 0, 0.0f },
        LearnedEndCase{ "ClipTop", kClipSlot, "clip", 127, 100.0f },
        LearnedEndCase{ "OutputBottom", kOutputSlot, "output", 0, -24.0f },
        LearnedEndCase{ "OutputTop", kOutputSlot, "output", 127, 24.0f },
        LearnedEndCase{ "MixBottom", kMixSlot, "mix", 0, 0.0f }),
    [] (const testing::TestParamInfo<LearnedEndCase>& info)
    { return std::string (info.param.name); });

TEST (MidiLearn, MidRangeControllerValueSnapsToTheKnobsStep)
{
    // 64 / 127 of the drive range is 50.39 %, on the 0.1 step 50.4 %.
    LearnRig learned, knob;

    learned.learn (kDriveSlot, 74, 64);
    knob.set ("drive", 50.4f);
    knob.render();

    // Exact equality needs the snap: an unrounded 50.39 would drive the curve slightly differently
    // from 50.4.
    EXPECT_EQ (learned.maxDifferenceFrom (knob), 0.0f);
}

TEST (MidiLearn, LearnedOutputScalesTheSoundByItsGain)
{
    LearnRig learned, untouched;

    // Value 0 is the bottom of the output range, -24 dB, a gain of 10^(-24 / 20) = 0.063. The
    // comparison is a ratio of levels, so both rigs render the same 60 blocks first.
    learned.learn (kOutputSlot, 7, 0);
    untouched.render();
    learned.renderBlocks (60);
    untouched.renderBlocks (60);

    // -24 dB once the 15 ms glide and the DC blocker have settled.
    EXPECT_NEAR (learned.lastBlockRms() / untouched.lastBlockRms(), std::pow (10.0f, -24.0f / 20.0f), 1.0e-3f);
}

TEST (MidiLearn, ReloadedBindingsWaitForTheirControllerBeforeOverriding)
{
    LearnRig original;
    original.learn (kDriveSlot, 74, 127);
    original.learn (kToneSlot, 20, 0);
    juce::MemoryBlock saved;
    original.processor.getStateInformation (saved);

    LearnRig reloaded, knobs;
    // The state brings back the controller numbers but not their last values. The saved parameters
    // are still the starting ones, since learning never moved them, so a rig with untouched knobs
    // is the right match.
    reloaded.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    reloaded.renderBlocks (2);
    knobs.renderBlocks (2);

    EXPECT_EQ (reloaded.processor.midiCcForSlot[kDriveSlot].load(), 74);
    EXPECT_EQ (reloaded.processor.midiCcForSlot[kToneSlot].load(), 20);
    EXPECT_EQ (reloaded.maxDifferenceFrom (knobs), 0.0f) << "no override before the controller sends";

    // Only 74 sends. The tone stays bound to 20 with no value yet, so it keeps following its
    // parameter and the other rig changes the drive alone.
    reloaded.render (controllerMessage (74, 127));
    knobs.set ("drive", 100.0f);
    knobs.render();

    EXPECT_EQ (reloaded.maxDifferenceFrom (knobs), 0.0f) << "the bound controller overrides once it sends";
}

TEST (MidiLearn, ClearingAKnobUnbindsItAndReturnsItToItsKnob)
{
    LearnRig learned, knobs;

    learned.learn (kDriveSlot, 74, 127);
    knobs.set ("drive", 100.0f);
    knobs.render();

    learned.processor.clearMidiLearn (kDriveSlot);
    // The old controller sends again in the clearing block. Learning had already used up the arm,
    // so the message finds neither a binding nor an armed slot and must change nothing.
    learned.render (controllerMessage (74, 127));
    knobs.set ("drive", 30.0f);
    knobs.render();

    EXPECT_EQ (learned.processor.midiCcForSlot[kDriveSlot].load(), -1);
    EXPECT_EQ (learned.maxDifferenceFrom (knobs), 0.0f);
}

TEST (MidiLearn, ClearingTheArmedKnobDisarmsItButLeavesAnotherArm)
{
    KavexTorvaAudioProcessor processor;

    processor.toggleMidiLearn (kToneSlot);
    processor.clearMidiLearn (kToneSlot);
    EXPECT_EQ (processor.midiLearnSlot.load(), -1);

    // Arms the tone afresh, then clears a different slot: clearing drops the arm only when it
    // names the armed slot.
    processor.toggleMidiLearn (kToneSlot);
    processor.clearMidiLearn (kDriveSlot);
    EXPECT_EQ (processor.midiLearnSlot.load(), kToneSlot);
}

TEST (MidiLearn, SlotsOutsideTheSixAreIgnored)
{
    LearnRig rig;
    // The mix is the last valid slot, right beside kNumLearnSlots, so its binding would show a
    // write that strays just past the end or wraps round to it.
    rig.learn (kMixSlot, 9, 0);

    for (const int slot : { -1, KavexTorvaAudioProcessor::kNumLearnSlots, 1000 })
    {
        rig.processor.toggleMidiLearn (slot);
        rig.processor.clearMidiLearn (slot);
    }

    EXPECT_EQ (rig.processor.midiLearnSlot.load(), -1);
    EXPECT_EQ (rig.processor.midiCcForSlot[kMixSlot].load(), 9);
}

TEST (MidiLearn, LearningInsideProcessBlockNeitherAllocatesNorLocks)
{
    if (! kavex::test::isAllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is not available in a sanitizer build";

    LearnRig rig;
    // Renders one block before counting, so that work done only in the first block is not charged
    // to learning.
    rig.render();

    juce::AudioBuffer<float> block (2, LearnRig::kBlockSize);
    block.clear();
    // The buffers are built before the counter starts because filling them allocates. Controller
    // 74 comes first and takes the arm; 75 follows in the same block and must find nothing left to
    // bind.
    auto midi = controllerMessage (74, 100);
    midi.addEvent (juce::MidiMessage::createSysExMessage (kLongSysEx, (int) sizeof (kLongSysEx)), 1);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 2);
    midi.addEvent (juce::MidiMessage::controllerEvent (5, 75, 10), 3);
    rig.processor.toggleMidiLearn (kClipSlot);

    kavex::test::ScopedAllocationCounter counter;
    rig.processor.processBlock (block, midi);
    // Takes the counts before the expectations, whose own messages may allocate.
    const auto counts = counter.getCounts();

    EXPECT_TRUE (counts.isZero()) << counts;
    EXPECT_EQ (rig.processor.midiCcForSlot[kClipSlot].load(), 74);
}
} // namespace

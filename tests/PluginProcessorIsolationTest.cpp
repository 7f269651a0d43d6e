/*
 * Renders the whole processor to check that an effect stays where it belongs: a signal in its
 * channel, the floating-point mode inside the block, a cleared slot in its own entry. Most checks
 * ask for exact values, so even a tiny leak fails. The slot test first reads the published state
 * directly, then compares the rendered sound with a second processor that never received the stray
 * calls.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/SignalHelpers.h"

#include <cmath>
#include <limits>

using namespace kavex::test;

TEST (PluginProcessorIsolation, ASignalInOneChannelLeavesTheOtherSilent)
{
    for (const int loud : { 0, 1 })
    {
        for (const auto quality : { 1.0f, 3.0f })
        {
            SCOPED_TRACE ("signal in channel " + juce::String (loud) + ", quality " + juce::String (quality));
            KavexTorvaAudioProcessor processor;
            setParameter (processor.valueTreeState, "drive", 70.0f);
            setParameter (processor.valueTreeState, "tone", 40.0f);
            setParameter (processor.valueTreeState, "mix", 80.0f);
            setParameter (processor.valueTreeState, "quality", quality);
            prepareLikeAHost (processor, 48000.0, 256);

            auto buffer = makeStereoTestSignal (samplesFor (0.3, 48000.0), 48000.0);
            buffer.clear (1 - loud, 0, buffer.getNumSamples());
            renderInBlocks (processor, buffer, 256);

            // The range must be exactly 0 to 0, so crosstalk far below hearing still fails. The
            // level check after it rules out a pass on output that is silent in both channels.
            EXPECT_EQ (buffer.findMinMax (1 - loud, 0, buffer.getNumSamples()), juce::Range<float> (0.0f, 0.0f));
            EXPECT_GT (rms (buffer, loud, 0, buffer.getNumSamples()), 0.05f);
        }
    }
}

TEST (PluginProcessorIsolation, DenormalsAreFlushedInsideTheBlockAndTheCallersModeIsKept)
{
    // At mix 0 the output is the delayed dry input, which passes through the mix
    // arithmetic: with flush-to-zero on, a subnormal input comes out as 0.
    KavexTorvaAudioProcessor processor;
    setParameter (processor.valueTreeState, "mix", 0.0f);
    prepareLikeAHost (processor, 48000.0, 256);

    // 2^-126 / 64 = 2^-132, below the smallest normal float but above the smallest subnormal,
    // 2^-149, so the input is not zero to begin with.
    constexpr float subnormal = std::numeric_limits<float>::min() / 64.0f;
    juce::AudioBuffer<float> buffer (2, 4096);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), subnormal, buffer.getNumSamples());
    renderInBlocks (processor, buffer, 256);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (buffer.findMinMax (ch, 100, buffer.getNumSamples() - 100), juce::Range<float> (0.0f, 0.0f));

    // The volatile read keeps the division at run time, in the thread's current mode. The
    // quotient, 2^-128, is subnormal and would read as 0 with flush-to-zero still on.
    volatile float small = std::numeric_limits<float>::min();
    EXPECT_GT (small / 4.0f, 0.0f) << "the caller's floating-point mode is restored";
}

TEST (PluginProcessorIsolation, ClearingASlotOutsideTheSixTouchesNoNeighbour)
{
    KavexTorvaAudioProcessor processor;
    for (int slot = 0; slot < KavexTorvaAudioProcessor::kNumLearnSlots; ++slot)
        processor.midiCcForSlot[slot].store (20 + slot);
    processor.inputLevel.store (0.25f);
    processor.outputLevel.store (0.5f);
    processor.heatLevel.store (0.75f);
    processor.toggleMidiLearn (3);

    for (const int slot : { -1, -2, KavexTorvaAudioProcessor::kNumLearnSlots, KavexTorvaAudioProcessor::kNumLearnSlots + 1 })
        processor.clearMidiLearn (slot);

    for (int slot = 0; slot < KavexTorvaAudioProcessor::kNumLearnSlots; ++slot)
        EXPECT_EQ (processor.midiCcForSlot[slot].load(), 20 + slot);
    EXPECT_EQ (processor.midiLearnSlot.load(), 3);
    // The levels are read before any block runs, because processing publishes its own values over
    // them.
    EXPECT_EQ (processor.inputLevel.load(), 0.25f);
    EXPECT_EQ (processor.outputLevel.load(), 0.5f);
    EXPECT_EQ (processor.heatLevel.load(), 0.75f);

    // The learned values beside the bindings: a bound knob with no value yet must not
    // take one (it would override the parameter in the sound).
    KavexTorvaAudioProcessor twin;
    for (int slot = 0; slot < KavexTorvaAudioProcessor::kNumLearnSlots; ++slot)
        twin.midiCcForSlot[slot].store (20 + slot);
    for (auto* p : { &processor, &twin })
        prepareLikeAHost (*p, 48000.0, 256);
    auto a = makeStereoTestSignal (4096, 48000.0), b = a;
    // Bindings and parameters agree, so a slot that had been handed a value would override its
    // parameter in one render only.
    renderInBlocks (processor, a, 256);
    renderInBlocks (twin, b, 256);
    EXPECT_EQ (maxAbsDifference (a, b, 0, 0, 4096), 0.0f);
}

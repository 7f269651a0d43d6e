/*
 * Checks the test tools themselves, since a fixture that misreads a buffer would make other tests
 * meaningless. The cases cover range checks at the edges of small buffers, exceptions from
 * LearnRig and the parameter lookup, the whole-buffer difference and the mono test signal.
 */
#include <gtest/gtest.h>

#include "support/LearnRig.h"
#include "support/SignalHelpers.h"

#include <cmath>
#include <stdexcept>

using namespace kavex::test;

// The fixtures refuse to read or write past their buffers in every build type.
TEST (SignalHelpers, ReadsOutsideABufferThrowInsteadOfReadingGarbage)
{
    juce::AudioBuffer<float> a (2, 50), b (2, 40);
    a.clear();
    b.clear();

    EXPECT_NO_THROW (rms (a, 1, 0, 50));
    // An empty range right at the end is valid; the next line's range ends at 51, one past the
    // buffer.
    EXPECT_NO_THROW (rms (a, 0, 50, 0));
    EXPECT_THROW (rms (a, 0, 10, 41), std::out_of_range);
    EXPECT_THROW (rms (a, 2, 0, 1), std::out_of_range);
    EXPECT_THROW (rms (a, -1, 0, 1), std::out_of_range);
    EXPECT_THROW (rms (a, 0, -1, 2), std::out_of_range);
    EXPECT_THROW (maxAbsStep (a, 0, 49, 2), std::out_of_range);
    // The range fits a but not the 40 samples of b, so both buffers have to be checked.
    EXPECT_THROW (maxAbsDifference (a, b, 0, 0, 50), std::out_of_range);
    EXPECT_THROW (fillSine (a, 48000.0, 440.0f, 0.5f, 30, 21), std::out_of_range);
    EXPECT_THROW (sampleAt (a, 0, 50), std::out_of_range);
    // std::as_const selects the read-only overload, which has a check of its own.
    EXPECT_THROW (sampleAt (std::as_const (a), 1, -1), std::out_of_range);
    EXPECT_NO_THROW (sampleAt (a, 1, 49) = 1.0f);
    EXPECT_EQ (a.getSample (1, 49), 1.0f);
}

TEST (SignalHelpers, RigPlayedBeyondItsBlocksAndUnknownParametersThrow)
{
    LearnRig rig (2);
    rig.renderBlocks (2);
    // The rig was made for two blocks, so this third one has no room.
    EXPECT_THROW (rig.render(), std::out_of_range);
    EXPECT_THROW (rig.set ("noSuchParameter", 1.0f), std::invalid_argument);
    EXPECT_THROW (rig.get ("noSuchParameter"), std::invalid_argument);
    EXPECT_THROW (getParameter (rig.processor.valueTreeState, "noSuchParameter"), std::invalid_argument);
}

TEST (SignalHelpers, DifferenceOfWholeBuffersTakesTheLargestOfEveryChannel)
{
    juce::AudioBuffer<float> a (2, 8), b (2, 8);
    a.clear();
    b.clear();
    EXPECT_EQ (maxAbsDifference (a, b), 0.0f);

    // The differences sit in different channels and the larger comes from a negative sample, so
    // skipping a channel or the absolute value would show.
    a.setSample (0, 7, 0.125f);
    b.setSample (1, 3, -0.25f);
    EXPECT_EQ (maxAbsDifference (a, b), 0.25f);
    EXPECT_EQ (maxAbsDifference (b, a), 0.25f);
    EXPECT_THROW (maxAbsDifference (a, juce::AudioBuffer<float> (1, 8)), std::out_of_range);
}

TEST (SignalHelpers, MonoTestSignalIsTheStereoOnesLeft)
{
    // At sample 200 the left tone is about -0.25 and the right about 0.34, so keeping the wrong
    // channel would fail.
    const auto mono = makeTestSignal (1, 400, 48000.0);
    ASSERT_EQ (mono.getNumChannels(), 1);
    ASSERT_EQ (mono.getNumSamples(), 400);

    // 0.5 sin (2 pi 220 n / 48000); n = 200 lies at 11 / 12 of a turn.
    EXPECT_NEAR (mono.getSample (0, 200), 0.5f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * 200.0f / 48000.0f), 1.0e-6f);
    EXPECT_EQ (makeTestSignal (2, 400, 48000.0).getNumChannels(), 2);
    EXPECT_THROW (makeTestSignal (3, 400, 48000.0), std::invalid_argument);
}

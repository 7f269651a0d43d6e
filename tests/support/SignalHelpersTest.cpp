#include <gtest/gtest.h>

#include "support/LearnRig.h"
#include "support/SignalHelpers.h"

#include <stdexcept>

using namespace kavex::test;

// The fixtures refuse to read or write past their buffers in every build type.
TEST (SignalHelpers, ReadsOutsideABufferThrowInsteadOfReadingGarbage)
{
    juce::AudioBuffer<float> a (2, 50), b (2, 40);
    a.clear();
    b.clear();

    EXPECT_NO_THROW (rms (a, 1, 0, 50));
    EXPECT_NO_THROW (rms (a, 0, 50, 0));
    EXPECT_THROW (rms (a, 0, 10, 41), std::out_of_range);
    EXPECT_THROW (rms (a, 2, 0, 1), std::out_of_range);
    EXPECT_THROW (rms (a, -1, 0, 1), std::out_of_range);
    EXPECT_THROW (rms (a, 0, -1, 2), std::out_of_range);
    EXPECT_THROW (maxAbsStep (a, 0, 49, 2), std::out_of_range);
    EXPECT_THROW (maxAbsDifference (a, b, 0, 0, 50), std::out_of_range);
    EXPECT_THROW (fillSine (a, 48000.0, 440.0f, 0.5f, 30, 21), std::out_of_range);
    EXPECT_THROW (sampleAt (a, 0, 50), std::out_of_range);
    EXPECT_THROW (sampleAt (std::as_const (a), 1, -1), std::out_of_range);
    EXPECT_NO_THROW (sampleAt (a, 1, 49) = 1.0f);
    EXPECT_EQ (a.getSample (1, 49), 1.0f);
}

TEST (SignalHelpers, RigPlayedBeyondItsBlocksAndUnknownParametersThrow)
{
    LearnRig rig (2);
    rig.renderBlocks (2);
    EXPECT_THROW (rig.render(), std::out_of_range);
    EXPECT_THROW (rig.set ("noSuchParameter", 1.0f), std::invalid_argument);
    EXPECT_THROW (rig.get ("noSuchParameter"), std::invalid_argument);
    EXPECT_THROW (getParameter (rig.processor.valueTreeState, "noSuchParameter"), std::invalid_argument);
}

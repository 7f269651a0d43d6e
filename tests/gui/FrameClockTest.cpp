#include "gui/FrameClock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct DisplayRate
{
    double hz;
    int mostStepsInAFrame;
};

// Whatever the display's refresh rate, a second of frames makes 1 / 0.016 = 62.5 steps of
// 16 ms, spread as evenly as the frames allow.
class FrameClockAtRate : public ::testing::TestWithParam<DisplayRate>
{
};

TEST_P (FrameClockAtRate, MakesSixtyTwoAndAHalfStepsASecond)
{
    const auto [hz, mostSteps] = GetParam();
    kavex::FrameClock clock (0.016);
    int total = 0, most = 0;

    // Ten seconds from an arbitrary origin, the first frame included.
    for (int frame = 0; frame <= (int) std::lround (10.0 * hz); ++frame)
    {
        const auto steps = clock.advance (1234.5 + frame / hz);
        total += steps;
        most = std::max (most, steps);
    }

    EXPECT_NEAR (total, 625, 1) << hz << " Hz";
    EXPECT_EQ (most, mostSteps) << hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Displays, FrameClockAtRate,
    ::testing::Values (DisplayRate{ 30.0, 3 }, DisplayRate{ 50.0, 2 }, DisplayRate{ 60.0, 2 }, DisplayRate{ 100.0, 1 },
        DisplayRate{ 144.0, 1 }, DisplayRate{ 240.0, 1 }));

TEST (FrameClock, CountsTheFirstFrameAndThenOnlyCompletedPeriods)
{
    kavex::FrameClock clock (0.033);
    EXPECT_EQ (clock.advance (5.0), 1);
    EXPECT_EQ (clock.advance (5.016), 0);
    EXPECT_EQ (clock.advance (5.032), 0);
    EXPECT_EQ (clock.advance (5.034), 1);
    EXPECT_EQ (clock.advance (5.067), 1) << "due at 5.066, not 33 ms after the late frame";
    EXPECT_EQ (clock.advance (5.140), 2) << "due at 5.099 and 5.132";
}

// After a stall (a busy message thread) it catches up a few steps, not every one missed.
TEST (FrameClock, AfterAStallCountsAtMostFourAndStartsAfresh)
{
    kavex::FrameClock clock (0.016);
    clock.advance (0.0);
    EXPECT_EQ (clock.advance (0.070), 4) << "due at 16, 32, 48 and 64 ms";
    EXPECT_EQ (clock.advance (1.0), kavex::FrameClock::kMaxStepsPerFrame) << "58 due";
    EXPECT_EQ (clock.advance (1.010), 0);
    EXPECT_EQ (clock.advance (1.020), 1) << "16 ms after the frame that ended the stall";
}
} // namespace

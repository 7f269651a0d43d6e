#include "dsp/ControlSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

using kavex::dsp::ControlSmoother;

TEST (ControlSmoother, CoversSixtyThreePercentOfAStepInFifteenMilliseconds)
{
    struct Case
    {
        double rate;
        float from, to;
    };
    const Case table[] = { { 44100.0, 0.0f, 1.0f }, { 48000.0, 1.0f, 0.0f }, { 96000.0, 0.2f, 0.7f }, { 22050.0, -1.0f, 1.0f } };

    for (const auto& c : table)
    {
        ControlSmoother smoother;
        smoother.prepare ((float) c.rate);
        smoother.reset (c.from);
        const auto steps = (int) std::lround (0.015 * c.rate);
        for (int n = 0; n < steps; ++n)
            smoother.next (c.to);

        const auto covered = (smoother.getCurrentValue() - c.from) / (c.to - c.from);
        EXPECT_NEAR (covered, 1.0 - std::exp (-1.0), 0.005) << c.rate << " Hz";
    }
}

TEST (ControlSmoother, ReachesItsTargetExactlyOnceSettled)
{
    for (const float target : { 1.0f, 0.0f, 15.84893f, 0.3f })
    {
        ControlSmoother smoother;
        smoother.prepare (48000.0f);
        smoother.reset (target == 1.0f ? 0.0f : 1.0f);
        for (int n = 0; n < 48000; ++n)
            smoother.next (target);
        EXPECT_EQ (smoother.getCurrentValue(), target);
    }
}

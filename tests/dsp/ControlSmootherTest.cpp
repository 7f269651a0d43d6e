#include "dsp/ControlSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

// A glide over a row is numSamples steps of next, bit for bit: while gliding, as it takes
// its target inside the row, and from the target on; near a target whose ulp is wider than
// the settled distance, where a step can stall short of it.
TEST (ControlSmoother, AGlideOverARowIsItsStepsOneByOne)
{
    struct Case
    {
        float from, to;
        int length;
    };
    const Case table[] = { { 0.0f, 1.0f, 64 }, { 0.2f, 0.8f, 1 }, { 15.84893f, 0.06309573f, 4096 }, { 0.5f, 0.5f, 16 }, { 1.0f, 0.0f, 100000 }, { 0.0f, 40.0f, 100000 } };

    for (const auto& c : table)
    {
        ControlSmoother stepped, glided;
        for (auto* smoother : { &stepped, &glided })
        {
            smoother->prepare (48000.0f);
            smoother->reset (c.from);
        }
        std::vector<float> row ((size_t) c.length), expected ((size_t) c.length);
        for (auto& value : expected)
            value = stepped.next (c.to);
        glided.glide (c.to, row.data(), c.length);
        EXPECT_EQ (row, expected) << c.from << " to " << c.to;
        EXPECT_EQ (glided.getCurrentValue(), stepped.getCurrentValue());
    }
}

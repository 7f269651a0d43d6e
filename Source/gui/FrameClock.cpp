/*
 * Turns frame timestamps into whole steps by moving a due time on by multiples of the period, so
 * that lateness within a period carries over.
 */
#include "FrameClock.h"

#include <cmath>

namespace kavex
{
int FrameClock::advance (double timestampSeconds) noexcept
{
    if (! started || timestampSeconds - nextDue >= kMaxStepsPerFrame * period)
    {
        const auto steps = started ? kMaxStepsPerFrame : 1;
        started = true;
        nextDue = timestampSeconds + period;
        return steps;
    }

    if (timestampSeconds < nextDue)
        return 0;

    // With a 16 ms period, a frame 20 ms past due counts 1 + 1 = 2 steps.
    const auto steps = 1 + (int) std::floor ((timestampSeconds - nextDue) / period);
    nextDue += steps * period;
    return steps;
}
} // namespace kavex

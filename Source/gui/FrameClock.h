#pragma once

namespace kavex
{
// Counts the whole periods that have passed by each of the window's frames, so that what
// moves one step per period keeps its pace whatever the display's refresh rate: at 100 Hz
// a 16 ms step falls on five frames out of eight, at 30 Hz twice on most frames. The first
// frame counts one period. After a stall of more than kMaxStepsPerFrame periods only that
// many are counted and the count starts afresh from that frame.
class FrameClock
{
public:
    explicit FrameClock (double periodSeconds) noexcept
        : period (periodSeconds) {}

    // The periods completed by the frame at this time, in seconds from any fixed origin.
    int advance (double timestampSeconds) noexcept;

    static constexpr int kMaxStepsPerFrame = 4;

private:
    double period, nextDue = 0.0;
    bool started = false;
};
} // namespace kavex

#pragma once

#include "ChannelPair.h"

namespace kavex::dsp
{
// Splits the signal at 190 Hz and 2300 Hz into low, mid and high bands and weights each
// with a gain that grows with the drive; the high band also rises with a bright tone.
class BandShaper
{
public:
    static constexpr float kLowSplitHz = 190.0f;
    static constexpr float kHighSplitHz = 2300.0f;
    static constexpr float kLowDriveGain = 0.95f;
    static constexpr float kMidDriveGain = 1.8f;
    static constexpr float kHighDriveGain = 2.65f;
    static constexpr float kHighToneGain = 0.65f;

    struct Gains
    {
        float low, mid, high;
    };

    // drive 0 .. 1, tone -1 .. 1.
    static Gains gainsFor (float drive, float tone) noexcept
    {
        return { 1.0f + kLowDriveGain * drive,
            1.0f + kMidDriveGain * drive,
            1.0f + kHighDriveGain * drive + kHighToneGain * (tone > 0.0f ? tone : 0.0f) };
    }

    void prepare (float sampleRate) noexcept;
    void reset() noexcept;
    // Every state is +0: silence in gives silence out and keeps it so.
    bool isAtRest() const noexcept;

    // In place on one or two channels in the same loop, so that their recursions overlap,
    // with per-sample band gains.
    void process (float* const* channels, int numChannels, int numSamples, const float* lowGain, const float* midGain, const float* highGain) noexcept;

    // The filters with their state taken out, to be stepped sample by sample in a loop
    // that runs other recursions beside them, and handed back with end. Value: a float for
    // one channel, or a ChannelPair for both side by side.
    template <typename Value>
    struct Run
    {
        float bLow, bHigh;
        Value low, highSplit;

        Value next (Value x, float lowGain, float midGain, float highGain) noexcept
        {
            low = (1.0f - bLow) * x + bLow * low;
            highSplit = (1.0f - bHigh) * x + bHigh * highSplit;
            return low * lowGain + (highSplit - low) * midGain + (x - highSplit) * highGain;
        }
    };
    Run<float> begin (int channel) const noexcept { return { bLow, bHigh, lowSplitState[channel], highSplitState[channel] }; }
    void end (int channel, const Run<float>& run) noexcept
    {
        lowSplitState[channel] = run.low;
        highSplitState[channel] = run.highSplit;
    }
    Run<ChannelPair> beginPair() const noexcept
    {
        return { bLow, bHigh, pairOf (lowSplitState[0], lowSplitState[1]), pairOf (highSplitState[0], highSplitState[1]) };
    }
    void end (const Run<ChannelPair>& run) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            lowSplitState[ch] = run.low[ch];
            highSplitState[ch] = run.highSplit[ch];
        }
    }

private:
    float bLow = 0.0f, bHigh = 0.0f;
    float lowSplitState[2]{}, highSplitState[2]{};
};
} // namespace kavex::dsp

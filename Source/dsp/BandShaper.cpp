/*
 * Steps two one-pole low-passes per channel and sums the three bands they separate, each with its
 * own gain. The bands are differences of the same signals, so with all gains at 1 they add back up
 * to the input, apart from rounding.
 */
#include "BandShaper.h"

#include "ControlSmoother.h"
#include "Silence.h"

namespace kavex::dsp
{
void BandShaper::prepare (float sampleRate) noexcept
{
    bLow = onePoleCoefficient (kLowSplitHz, sampleRate);
    bHigh = onePoleCoefficient (kHighSplitHz, sampleRate);
    reset();
}

void BandShaper::reset() noexcept
{
    lowSplitState[0] = lowSplitState[1] = highSplitState[0] = highSplitState[1] = 0.0f;
}

bool BandShaper::isAtRest() const noexcept
{
    return arePositiveZero (lowSplitState[0], lowSplitState[1], highSplitState[0], highSplitState[1]);
}

void BandShaper::process (float* const* channels, int numChannels, int numSamples, const float* lowGain, const float* midGain, const float* highGain) noexcept
{
    if (numChannels > 1)
    {
        auto run = beginPair();
        for (int n = 0; n < numSamples; ++n)
            storePair (channels, n, run.next (loadPair (channels, n), lowGain[n], midGain[n], highGain[n]));
        end (run);
    }
    else
    {
        // Anything but stereo runs channel 0 alone, which must exist; channel 1's states stay as
        // they were.
        auto run = begin (0);
        for (int n = 0; n < numSamples; ++n)
            channels[0][n] = run.next (channels[0][n], lowGain[n], midGain[n], highGain[n]);
        end (0, run);
    }
}
} // namespace kavex::dsp

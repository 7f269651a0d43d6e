#include "BandShaper.h"

#include "ControlSmoother.h"
#include "Silence.h"

#include <cstddef>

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

namespace
{
template <size_t kChannels>
void shapeBands (float* const* channels, int numSamples, float bLow, float bHigh, float* lowSplitState, float* highSplitState,
    const float* lowGain, const float* midGain, const float* highGain) noexcept
{
    float low[kChannels], highSplit[kChannels];
    for (size_t ch = 0; ch < kChannels; ++ch)
    {
        low[ch] = lowSplitState[ch];
        highSplit[ch] = highSplitState[ch];
    }

    for (int n = 0; n < numSamples; ++n)
        for (size_t ch = 0; ch < kChannels; ++ch)
        {
            const float x = channels[ch][n];
            low[ch] = (1.0f - bLow) * x + bLow * low[ch];
            highSplit[ch] = (1.0f - bHigh) * x + bHigh * highSplit[ch];
            channels[ch][n] = low[ch] * lowGain[n] + (highSplit[ch] - low[ch]) * midGain[n] + (x - highSplit[ch]) * highGain[n];
        }

    for (size_t ch = 0; ch < kChannels; ++ch)
    {
        lowSplitState[ch] = low[ch];
        highSplitState[ch] = highSplit[ch];
    }
}
} // namespace

void BandShaper::process (float* const* channels, int numChannels, int numSamples, const float* lowGain, const float* midGain, const float* highGain) noexcept
{
    if (numChannels > 1)
        shapeBands<2> (channels, numSamples, bLow, bHigh, lowSplitState, highSplitState, lowGain, midGain, highGain);
    else
        shapeBands<1> (channels, numSamples, bLow, bHigh, lowSplitState, highSplitState, lowGain, midGain, highGain);
}
} // namespace kavex::dsp

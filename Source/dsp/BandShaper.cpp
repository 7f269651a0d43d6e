#include "BandShaper.h"

#include "ControlSmoother.h"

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

void BandShaper::process (int channel, float* data, int numSamples, const float* lowGain, const float* midGain, const float* highGain) noexcept
{
    float low = lowSplitState[channel], highSplit = highSplitState[channel];

    for (int n = 0; n < numSamples; ++n)
    {
        const float x = data[n];
        low = (1.0f - bLow) * x + bLow * low;
        highSplit = (1.0f - bHigh) * x + bHigh * highSplit;
        data[n] = low * lowGain[n] + (highSplit - low) * midGain[n] + (x - highSplit) * highGain[n];
    }

    lowSplitState[channel] = low;
    highSplitState[channel] = highSplit;
}
} // namespace kavex::dsp

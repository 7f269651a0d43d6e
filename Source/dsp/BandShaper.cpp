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

namespace
{
template <int kChannels>
void shapeBands (BandShaper::Run& run, float* const* channels, int numSamples, const float* lowGain, const float* midGain, const float* highGain) noexcept
{
    for (int n = 0; n < numSamples; ++n)
        for (int ch = 0; ch < kChannels; ++ch)
            channels[ch][n] = run.next (ch, channels[ch][n], lowGain[n], midGain[n], highGain[n]);
}
} // namespace

void BandShaper::process (float* const* channels, int numChannels, int numSamples, const float* lowGain, const float* midGain, const float* highGain) noexcept
{
    auto run = begin();
    if (numChannels > 1)
        shapeBands<2> (run, channels, numSamples, lowGain, midGain, highGain);
    else
        shapeBands<1> (run, channels, numSamples, lowGain, midGain, highGain);
    end (run);
}
} // namespace kavex::dsp

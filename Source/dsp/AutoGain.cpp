#include "AutoGain.h"

#include "ControlSmoother.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace kavex::dsp
{
void AutoGain::prepare (float sampleRate, int latencySamples)
{
    measureCoefficient = timeConstantCoefficient (kMeasureSeconds, sampleRate);
    factorCoefficient = timeConstantCoefficient (kTimeConstantSeconds, sampleRate);
    // One longer than the latency: the oldest entry lines up with the clip output.
    inputPowerLine.assign ((size_t) latencySamples + 1, 0.0f);
    reset();
}

void AutoGain::reset() noexcept
{
    std::fill (inputPowerLine.begin(), inputPowerLine.end(), 0.0f);
    writePos = 0;
    meanInput = meanClip = measureWeight = weightSum = 0.0f;
    factor = 1.0f;
}

void AutoGain::process (const float* inputPower, const float* clipPower, float* gain, int numSamples, int numChannels) noexcept
{
    const float cm = measureCoefficient, cf = factorCoefficient;
    const auto lineLength = (int) inputPowerLine.size();
    auto* const line = inputPowerLine.data();
    const float silentPower = kSilentPower * (float) numChannels;

    for (int n = 0; n < numSamples; ++n)
    {
        line[writePos] = inputPower[n];
        if (++writePos == lineLength)
            writePos = 0;
        const float delayedInputPower = line[writePos];

        if (inputPower[n] > silentPower)
        {
            meanInput = cm * meanInput + (1.0f - cm) * delayedInputPower;
            meanClip = cm * meanClip + (1.0f - cm) * clipPower[n];
            measureWeight = cm * measureWeight + (1.0f - cm);

            if (meanClip > silentPower)
            {
                const float ratio = juce::jlimit (kMinRatio, kMaxRatio, std::sqrt (meanInput / meanClip));

                if (weightSum < kPrimedWeight)
                {
                    // Each ratio counts as much as its measurement has settled: the first
                    // samples of the wet path's onset say little about the level.
                    const float weight = (1.0f - cf) * measureWeight;
                    weightSum = cf * weightSum + weight;
                    factor += weight / weightSum * (ratio - factor);
                }
                else
                {
                    factor = cf * factor + (1.0f - cf) * ratio;
                }
            }
        }

        gain[n] = factor;
    }
}
} // namespace kavex::dsp

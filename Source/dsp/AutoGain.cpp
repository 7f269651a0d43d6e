#include "AutoGain.h"

#include "ControlSmoother.h"
#include "Silence.h"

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
    measureDeficit = weightDeficit = 1.0f;
    primed = false;
    factor = 1.0f;
}

bool AutoGain::isAtRest() const noexcept
{
    return isPositiveZero (inputPowerLine.data(), (int) inputPowerLine.size());
}

void AutoGain::process (const float* inputPower, const float* clipPower, float* gain, int numSamples, int numChannels) noexcept
{
    const float cm = measureCoefficient, cf = factorCoefficient;
    const auto lineLength = (int) inputPowerLine.size();
    auto* const line = inputPowerLine.data();
    const float silentPower = kSilentPower * (float) numChannels;
    // The state in locals for the loop: gain could alias the members.
    int pos = writePos;
    float mi = meanInput, mc = meanClip, f = factor;
    float measured = measureWeight, measureLeft = measureDeficit, weights = weightSum, weightLeft = weightDeficit;
    bool primedNow = primed;

    for (int n = 0; n < numSamples; ++n)
    {
        line[pos] = inputPower[n];
        if (++pos == lineLength)
            pos = 0;
        const float delayedInputPower = line[pos];

        if (inputPower[n] > silentPower)
        {
            mi = cm * mi + (1.0f - cm) * delayedInputPower;
            mc = cm * mc + (1.0f - cm) * clipPower[n];
            if (! primedNow)
            {
                measured = cm * measured + (1.0f - cm);
                measureLeft *= cm;
            }

            if (mc > silentPower)
            {
                const float ratio = juce::jlimit (kMinRatio, kMaxRatio, std::sqrt (mi / mc));

                if (! primedNow)
                {
                    // Each ratio counts as much as its measurement has settled: the first
                    // samples of the wet path's onset say little about the level.
                    const float weight = (1.0f - cf) * measured;
                    weights = cf * weights + weight;
                    weightLeft = cf * weightLeft + (1.0f - cf) * measureLeft;
                    f += weight / weights * (ratio - f);
                    primedNow = weightLeft <= kPrimedDeficit;
                }
                else
                {
                    f = cf * f + (1.0f - cf) * ratio;
                }
            }
        }

        gain[n] = f;
    }

    writePos = pos;
    meanInput = mi;
    meanClip = mc;
    measureWeight = measured;
    measureDeficit = measureLeft;
    weightSum = weights;
    weightDeficit = weightLeft;
    primed = primedNow;
    factor = f;
}
} // namespace kavex::dsp

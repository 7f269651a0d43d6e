#include "OutputStage.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace kavex::dsp
{
void OutputStage::prepare (float sampleRate) noexcept
{
    r = 1.0f - kDcBlockerRate / sampleRate;
    reset();
}

void OutputStage::reset() noexcept
{
    dcInState[0] = dcInState[1] = dcOutState[0] = dcOutState[1] = 0.0f;
}

void OutputStage::clip (float* data, int numSamples, float clipAmount, float* power) noexcept
{
    const float q = juce::jlimit (0.0f, 1.0f, clipAmount);
    const float threshold = 1.0f - kClipThresholdDepth * clipAmount;

    for (int n = 0; n < numSamples; ++n)
    {
        const float x = data[n];
        const float z = q * juce::jlimit (-threshold, threshold, x) + (1.0f - q) * x;
        data[n] = z;
        power[n] += z * z;
    }
}

void OutputStage::process (int channel, float* z, const float* gain, float trim, const float* dry, const float* blendDry, float* out, int numSamples, float mix, float bypass) noexcept
{
    float dcIn = dcInState[channel], dcOut = dcOutState[channel];

    for (int n = 0; n < numSamples; ++n)
    {
        const float o = z[n] * (gain != nullptr ? gain[n] : 1.0f) * trim;
        const float h = o - dcIn + r * dcOut;
        dcOut = h;
        dcIn = o;
        z[n] = h;

        const float result = bypass * dry[n] + (1.0f - bypass) * (mix * h + (1.0f - mix) * blendDry[n]);
        out[n] = std::isfinite (result) ? result : 0.0f;
    }

    dcInState[channel] = dcIn;
    dcOutState[channel] = dcOut;
}
} // namespace kavex::dsp

#include "TiltFilter.h"

#include "ControlSmoother.h"
#include "VectorMath.h"

#include <cmath>

namespace kavex::dsp
{
namespace
{
constexpr float kLn2 = 0.693147181f;
}

void TiltFilter::computeGains (const float* tone, float* gain, float* inverseGain, int numSamples) noexcept
{
    // 2^(1.4 t) as e^(1.4 t ln 2), for the whole run at once.
    for (int n = 0; n < numSamples; ++n)
        gain[n] = kDepthOctaves * kLn2 * tone[n];
    kavex::vectorExp (gain, numSamples);
    for (int n = 0; n < numSamples; ++n)
        inverseGain[n] = 1.0f / gain[n];
}

float TiltFilter::gainFor (float tone) noexcept
{
    return std::exp2 (kDepthOctaves * tone);
}

void TiltFilter::prepare (float sampleRate) noexcept
{
    b = onePoleCoefficient (kPivotHz, sampleRate);
    reset();
}

void TiltFilter::reset() noexcept
{
    state[0] = state[1] = 0.0f;
}

void TiltFilter::process (int channel, float* data, int numSamples, const float* gain, const float* inverseGain) noexcept
{
    float low = state[channel];
    for (int n = 0; n < numSamples; ++n)
    {
        const float y = data[n];
        low = (1.0f - b) * y + b * low;
        data[n] = gain[n] * (y - low) + low * inverseGain[n];
    }
    state[channel] = low;
}

void TiltFilter::process (int channel, float* data, int numSamples, float gain, float inverseGain) noexcept
{
    float low = state[channel];
    for (int n = 0; n < numSamples; ++n)
    {
        const float y = data[n];
        low = (1.0f - b) * y + b * low;
        data[n] = gain * (y - low) + low * inverseGain;
    }
    state[channel] = low;
}
} // namespace kavex::dsp

#include "TiltFilter.h"

#include "ControlSmoother.h"
#include "VectorMath.h"

#include <cmath>
#include <cstddef>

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

namespace
{
struct GainRows
{
    const float *gain, *inverse;
    float gainAt (int n) const noexcept { return gain[n]; }
    float inverseAt (int n) const noexcept { return inverse[n]; }
};

struct ConstantGain
{
    float gain, inverse;
    float gainAt (int) const noexcept { return gain; }
    float inverseAt (int) const noexcept { return inverse; }
};

template <size_t kChannels, typename Gains>
void tilt (float* const* channels, int numSamples, float b, float* state, const Gains& gains) noexcept
{
    float low[kChannels];
    for (size_t ch = 0; ch < kChannels; ++ch)
        low[ch] = state[ch];

    for (int n = 0; n < numSamples; ++n)
        for (size_t ch = 0; ch < kChannels; ++ch)
        {
            const float y = channels[ch][n];
            low[ch] = (1.0f - b) * y + b * low[ch];
            channels[ch][n] = gains.gainAt (n) * (y - low[ch]) + low[ch] * gains.inverseAt (n);
        }

    for (size_t ch = 0; ch < kChannels; ++ch)
        state[ch] = low[ch];
}

template <typename Gains>
void tiltChannels (float* const* channels, int numChannels, int numSamples, float b, float* state, const Gains& gains) noexcept
{
    if (numChannels > 1)
        tilt<2> (channels, numSamples, b, state, gains);
    else
        tilt<1> (channels, numSamples, b, state, gains);
}
} // namespace

void TiltFilter::process (float* const* channels, int numChannels, int numSamples, const float* gain, const float* inverseGain) noexcept
{
    tiltChannels (channels, numChannels, numSamples, b, state, GainRows{ gain, inverseGain });
}

void TiltFilter::process (float* const* channels, int numChannels, int numSamples, float gain, float inverseGain) noexcept
{
    tiltChannels (channels, numChannels, numSamples, b, state, ConstantGain{ gain, inverseGain });
}
} // namespace kavex::dsp

#include "TiltFilter.h"

#include "ControlSmoother.h"
#include "Silence.h"
#include "VectorMath.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstddef>
#include <utility>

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

bool TiltFilter::isAtRest() const noexcept
{
    return arePositiveZero (state[0], state[1]);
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

//==============================================================================
void OversampledTiltFilter::prepare (float baseRate, int factor) noexcept
{
    const double baseB = std::exp (-juce::MathConstants<double>::twoPi * TiltFilter::kPivotHz / baseRate);
    feedthrough = (float) ((1.0 - baseB) / 2.0);
    // The bilinear one-pole's analog cutoff at the base rate, then its pole at this rate.
    const double cutoff = 2.0 * baseRate * (1.0 - baseB) / (1.0 + baseB);
    const double twiceRate = 2.0 * baseRate * factor;
    const double pole = (twiceRate - cutoff) / (twiceRate + cutoff);
    bilinearPole = (float) pole;
    bilinearGain = (float) ((1.0 - pole) / 2.0);
    reset();
}

void OversampledTiltFilter::reset() noexcept
{
    state[0] = state[1] = previousInput[0] = previousInput[1] = 0.0f;
}

bool OversampledTiltFilter::isAtRest() const noexcept
{
    return arePositiveZero (state[0], state[1], previousInput[0], previousInput[1]);
}

template <typename GainsAt>
void OversampledTiltFilter::run (float* const* channels, int numGroups, int groupSize, const GainsAt& gainsAt) noexcept
{
    const float pole = bilinearPole, k = bilinearGain;
    float s[2] = { state[0], state[1] }, last[2] = { previousInput[0], previousInput[1] };
    float* x[2] = { channels[0], channels[1] };

    for (int g = 0; g < numGroups; ++g, x[0] += groupSize, x[1] += groupSize)
    {
        // g (y - L) + L / g with L = c y + (1 - c) s: a weight on y and one on the state s.
        const auto [gain, inverseGain] = gainsAt (g);
        const float spread = inverseGain - gain;
        const float direct = gain + spread * feedthrough;
        const float fromState = spread * (1.0f - feedthrough);

        for (int n = 0; n < groupSize; ++n)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float in = x[ch][n];
                s[ch] = pole * s[ch] + k * (in + last[ch]);
                last[ch] = in;
                x[ch][n] = direct * in + fromState * s[ch];
            }
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        state[ch] = s[ch];
        previousInput[ch] = last[ch];
    }
}

void OversampledTiltFilter::process (float* const* channels, int numSamples, float gain, float inverseGain) noexcept
{
    run (channels, 1, numSamples, [gain, inverseGain] (int)
        { return std::pair{ gain, inverseGain }; });
}

void OversampledTiltFilter::process (float* const* channels, int numGroups, int samplesPerGain, const float* gain, const float* inverseGain) noexcept
{
    run (channels, numGroups, samplesPerGain, [gain, inverseGain] (int g)
        { return std::pair{ gain[g], inverseGain[g] }; });
}
} // namespace kavex::dsp

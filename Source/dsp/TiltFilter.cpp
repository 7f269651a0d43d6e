#include "TiltFilter.h"

#include "ControlSmoother.h"
#include "Silence.h"
#include "VectorMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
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

template <typename Gains>
void tiltChannels (TiltFilter& filter, float* const* channels, int numChannels, int numSamples, const Gains& gains) noexcept
{
    if (numChannels > 1)
    {
        auto run = filter.beginPair();
        for (int n = 0; n < numSamples; ++n)
            storePair (channels, n, run.next (loadPair (channels, n), gains.gainAt (n), gains.inverseAt (n)));
        filter.end (run);
    }
    else
    {
        auto run = filter.begin (0);
        for (int n = 0; n < numSamples; ++n)
            channels[0][n] = run.next (channels[0][n], gains.gainAt (n), gains.inverseAt (n));
        filter.end (0, run);
    }
}
} // namespace

void TiltFilter::process (float* const* channels, int numChannels, int numSamples, const float* gain, const float* inverseGain) noexcept
{
    tiltChannels (*this, channels, numChannels, numSamples, GainRows{ gain, inverseGain });
}

void TiltFilter::process (float* const* channels, int numChannels, int numSamples, float gain, float inverseGain) noexcept
{
    tiltChannels (*this, channels, numChannels, numSamples, ConstantGain{ gain, inverseGain });
}

//==============================================================================
void InverseTiltFilter::prepare (float baseRate, int factor, int maximumBlockSize)
{
    heldGroups = std::max (maximumBlockSize, kMinimumHeldGroups);
    for (auto* row : { &heldStep, &heldFromInput, &heldPole })
        row->assign ((size_t) (heldGroups * factor), 0.0f);

    const double baseB = std::exp (-juce::MathConstants<double>::twoPi * TiltFilter::kPivotHz / baseRate);
    feedthrough = (1.0 - baseB) / 2.0;
    // The bilinear one-pole's analog cutoff at the base rate, then its pole at this rate.
    const double cutoff = 2.0 * baseRate * (1.0 - baseB) / (1.0 + baseB);
    const double twiceRate = 2.0 * baseRate * factor;
    bilinearPole = (twiceRate - cutoff) / (twiceRate + cutoff);
    bilinearGain = (1.0 - bilinearPole) / 2.0;
    cachedGain = cachedInverseGain = std::numeric_limits<float>::quiet_NaN();
    reset();
}

void InverseTiltFilter::reset() noexcept
{
    previousInput[0] = previousInput[1] = previousOutput[0] = previousOutput[1] = 0.0f;
}

InverseTiltFilter::Coefficients InverseTiltFilter::coefficientsFor (float gain, float inverseGain) const noexcept
{
    // P = g - s (c + (1 - c) k (1 + z^-1) / (1 - p z^-1)) with s = g - 1/g is
    // (a0 - a1 z^-1) / (1 - p z^-1), so 1 / P is y = (x - p x' + a1 y') / a0, run as
    // y = (a1 / a0) y' + (x - x') / a0 + (1 - p) x' / a0: the input's two weights are
    // nearly opposite at a bright tone, and their small sum, which sets the DC gain, is
    // worked out in double rather than left to the difference of two rounded floats.
    const double g = gain, spread = g - (double) inverseGain;
    const double direct = g - spread * feedthrough;
    const double fromBilinear = spread * (1.0 - feedthrough) * bilinearGain;
    const double a0 = direct - fromBilinear;
    const double a1 = direct * bilinearPole + fromBilinear;
    return { (float) (1.0 / a0), (float) ((1.0 - bilinearPole) / a0), (float) (a1 / a0) };
}

float InverseTiltFilter::poleFor (float gain, float inverseGain) const noexcept
{
    return coefficientsFor (gain, inverseGain).pole;
}

bool InverseTiltFilter::isAtRest() const noexcept
{
    return arePositiveZero (previousInput[0], previousInput[1], previousOutput[0], previousOutput[1]);
}

kavex::SettledInverseTilt InverseTiltFilter::settledRun (float gain, float inverseGain) noexcept
{
    // Settled gains repeat run after run: their coefficients and powers are kept.
    if (! juce::exactlyEqual (gain, cachedGain) || ! juce::exactlyEqual (inverseGain, cachedInverseGain))
    {
        cachedGain = gain;
        cachedInverseGain = inverseGain;
        cached = coefficientsFor (gain, inverseGain);
        cachedPowers = InverseTiltPowers (cached.pole);
    }
    return { cached.step, cached.fromInput, &cachedPowers, previousInput, previousOutput };
}

void InverseTiltFilter::process (float* const* channels, int numSamples, float gain, float inverseGain) noexcept
{
    const auto run = settledRun (gain, inverseGain);
    kavex::inverseTiltRecursion (channels[0], channels[1], numSamples, run.lastInputs, run.lastOutputs, run.step, run.fromInput, *run.powers);
}

void InverseTiltFilter::process (float* const* channels, int numGroups, int samplesPerGain, const float* gain, const float* inverseGain) noexcept
{
    // As many groups at a time as the held rows take.
    for (int first = 0; first < numGroups; first += heldGroups)
    {
        const int groups = std::min (heldGroups, numGroups - first);
        for (int g = 0; g < groups; ++g)
        {
            const auto c = coefficientsFor (gain[first + g], inverseGain[first + g]);
            const auto at = (size_t) (g * samplesPerGain);
            std::fill_n (heldStep.begin() + (std::ptrdiff_t) at, samplesPerGain, c.step);
            std::fill_n (heldFromInput.begin() + (std::ptrdiff_t) at, samplesPerGain, c.fromInput);
            std::fill_n (heldPole.begin() + (std::ptrdiff_t) at, samplesPerGain, c.pole);
        }

        for (int ch = 0; ch < 2; ++ch)
            kavex::inverseTiltRecursion (channels[ch] + first * samplesPerGain, groups * samplesPerGain, previousInput[ch], previousOutput[ch],
                heldStep.data(), heldFromInput.data(), heldPole.data());
    }
}
} // namespace kavex::dsp

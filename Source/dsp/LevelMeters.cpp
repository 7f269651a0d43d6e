#include "LevelMeters.h"

#include "VectorMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace kavex::dsp
{
namespace
{
// Half the swing: a full-scale sine reads 1, a constant 0.
float swing (float max, float min) noexcept
{
    const float diff = juce::jmin (max - min, 2.0f);
    return diff < 0.0f ? 0.0f : juce::jlimit (0.0f, 1.0f, diff * 0.5f);
}

// Extends a block's running peaks by numSamples more samples.
void widen (float& max, float& min, const float* samples, int numSamples) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
    max = juce::jmax (max, range.getEnd());
    min = juce::jmin (min, range.getStart());
}

void ballistics (float& meter, float raw, float attackSeconds, float releaseSeconds, float sampleRate, int numSamples) noexcept
{
    const float k = std::exp (-(float) numSamples / ((raw > meter ? attackSeconds : releaseSeconds) * sampleRate));
    meter = (1.0f - k) * raw + k * meter;
}
} // namespace

void LevelMeters::reset() noexcept
{
    meters = {};
    beginBlock();
}

void LevelMeters::beginBlock() noexcept
{
    inMax = outMax = -1.0f;
    inMin = outMin = 1.0f;
    heatSumSquares = heatMax = 0.0f;
}

void LevelMeters::addInput (const float* x, int numSamples) noexcept
{
    widen (inMax, inMin, x, numSamples);
}

void LevelMeters::addOutput (const float* out, int numSamples) noexcept
{
    widen (outMax, outMin, out, numSamples);
}

void LevelMeters::addHeat (const float* h, const float* dry, float drive, float* scratch, int numSamples) noexcept
{
    const float slope = kHeatSlope + kHeatSlopePerDrive * drive;
    for (int n = 0; n < numSamples; ++n)
        scratch[n] = -std::abs (h[n] - dry[n]) * slope;
    kavex::vectorExp (scratch, numSamples);

    for (int n = 0; n < numSamples; ++n)
        scratch[n] = 1.0f - scratch[n];

    float sum = 0.0f, peak = 0.0f;
    kavex::sumOfSquaresAndPeak (scratch, numSamples, sum, peak);
    heatSumSquares += sum;
    heatMax = juce::jmax (heatMax, peak);
}

LevelMeters::Values LevelMeters::endBlock (float sampleRate, int numSamples, int numChannels) noexcept
{
    const float count = (float) juce::jmax (numSamples * numChannels, 1);
    const float rawHeat = juce::jlimit (0.0f, 1.0f, juce::jmax (kHeatPeakWeight * heatMax, kHeatRmsWeight * std::sqrt (heatSumSquares / count)));
    ballistics (meters.input, swing (inMax, inMin), kLevelAttackSeconds, kLevelReleaseSeconds, sampleRate, numSamples);
    ballistics (meters.output, swing (outMax, outMin), kLevelAttackSeconds, kLevelReleaseSeconds, sampleRate, numSamples);
    ballistics (meters.heat, rawHeat, kHeatAttackSeconds, kHeatReleaseSeconds, sampleRate, numSamples);
    return meters;
}
} // namespace kavex::dsp

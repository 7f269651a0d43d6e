#include "LevelMeters.h"

#include "RowKernels.h"
#include "VectorMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace kavex::dsp
{
namespace
{
using LaneVector = float __attribute__ ((vector_size (16)));

LaneVector lanesOf (float value) noexcept
{
    return LaneVector{} + value;
}

// Half the swing: a full-scale sine reads 1, a constant 0.
LaneVector halfSwing (LaneVector max, LaneVector min) noexcept
{
    const auto zero = lanesOf (0.0f), one = lanesOf (1.0f), two = lanesOf (2.0f);
    const LaneVector swing = max - min;
    const LaneVector diff = two < swing ? two : swing;
    const LaneVector half = diff * 0.5f;
    const LaneVector limited = half < zero ? zero : (one < half ? one : half);
    return diff < zero ? zero : limited;
}

float ballisticCoefficient (float seconds, float sampleRate, int numSamples) noexcept
{
    return std::exp (-(float) numSamples / (seconds * sampleRate));
}

// meter = (1 - k) raw + k meter, k the attack where raw is above the meter, else the release.
LaneVector ballistics (LaneVector meter, LaneVector raw, LaneVector attack, LaneVector release) noexcept
{
    const LaneVector k = raw > meter ? attack : release;
    return (1.0f - k) * raw + k * meter;
}

} // namespace

void LevelMeters::reset() noexcept
{
    meters = {};
    moving[0] = moving[1] = LaneVector{};
    beginBlock();
}

void LevelMeters::beginBlock() noexcept
{
    for (auto* swings : { in, out })
        swings[0] = swings[1] = {};

    heatSumSquares = heatMax = 0.0f;
}

void LevelMeters::widenLong (Swing& swing, const float* samples, int numSamples) noexcept
{
    float min = 0.0f, max = 0.0f;
    kavex::minAndMax (samples, numSamples, min, max);
    swing.max = juce::jmax (swing.max, max);
    swing.min = juce::jmin (swing.min, min);
}

void LevelMeters::addHeat (const float* h, const float* dry, float drive, int numSamples) noexcept
{
    addHeat (&h, &dry, 1, drive, numSamples);
}

void LevelMeters::addHeat (const float* const* h, const float* const* dry, int numChannels, float drive, int numSamples) noexcept
{
    float sums[2]{}, peaks[2]{};
    kavex::heatSumsOfSquaresAndPeaks (h, dry, numChannels, numSamples, kHeatSlope + kHeatSlopePerDrive * drive, sums, peaks);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        heatSumSquares += sums[ch];
        heatMax = juce::jmax (heatMax, peaks[ch]);
    }
}

bool LevelMeters::heatOfSilenceIsZero() noexcept
{
    // addHeat's arithmetic on a zero difference.
    const float zero = 0.0f;
    const float* const rows[] = { &zero };
    float sum = 0.0f, peak = 0.0f;
    kavex::heatSumsOfSquaresAndPeaks (rows, rows, 1, 1, kHeatSlope + kHeatSlopePerDrive, &sum, &peak);
    return juce::exactlyEqual (sum, 0.0f) && juce::exactlyEqual (peak, 0.0f);
}

const LevelMeters::Coefficients& LevelMeters::coefficientsFor (float sampleRate, int numSamples) noexcept
{
    auto& c = coefficients;
    if (c.numSamples != numSamples || ! juce::exactlyEqual (c.sampleRate, sampleRate))
    {
        c.numSamples = numSamples;
        c.sampleRate = sampleRate;
        const float levelAttack = ballisticCoefficient (kLevelAttackSeconds, sampleRate, numSamples);
        const float levelRelease = ballisticCoefficient (kLevelReleaseSeconds, sampleRate, numSamples);
        c.attack[0] = c.attack[1] = lanesOf (levelAttack);
        c.release[0] = c.release[1] = lanesOf (levelRelease);
        c.attack[1][kHeatLane] = ballisticCoefficient (kHeatAttackSeconds, sampleRate, numSamples);
        c.release[1][kHeatLane] = ballisticCoefficient (kHeatReleaseSeconds, sampleRate, numSamples);
    }
    return c;
}

const LevelMeters::Values& LevelMeters::endBlock (float sampleRate, int numSamples, int numChannels) noexcept
{
    // A mono block measured its one channel: both sides show it.
    if (numChannels < 2)
    {
        in[1] = in[0];
        out[1] = out[0];
    }

    const auto& c = coefficientsFor (sampleRate, numSamples);
    const float count = (float) juce::jmax (numSamples * numChannels, 1);
    const float rawHeat = juce::jlimit (0.0f, 1.0f, juce::jmax (kHeatPeakWeight * heatMax, kHeatRmsWeight * std::sqrt (heatSumSquares / count)));

    // Every lane's raw value, then every lane's one move.
    const LaneVector highs[2] = { { juce::jmax (in[0].max, in[1].max), juce::jmax (out[0].max, out[1].max), in[0].max, in[1].max }, { out[0].max, out[1].max } };
    const LaneVector lows[2] = { { juce::jmin (in[0].min, in[1].min), juce::jmin (out[0].min, out[1].min), in[0].min, in[1].min }, { out[0].min, out[1].min } };
    for (int v = 0; v < 2; ++v)
    {
        LaneVector raw = halfSwing (highs[v], lows[v]);
        if (v == 1)
            raw[kHeatLane] = rawHeat;
        moving[v] = ballistics (moving[v], raw, c.attack[v], c.release[v]);
    }

    meters.input = moving[0][0];
    meters.output = moving[0][1];
    meters.inputLeft = moving[0][2];
    meters.inputRight = moving[0][3];
    meters.outputLeft = moving[1][0];
    meters.outputRight = moving[1][1];
    meters.heat = moving[1][kHeatLane];

    // The peaks, jmax (0, max, -min) in each lane: the input's left and right, then the output's.
    const LaneVector high{ in[0].max, in[1].max, out[0].max, out[1].max };
    const LaneVector low = -LaneVector{ in[0].min, in[1].min, out[0].min, out[1].min };
    const auto zero = lanesOf (0.0f);
    const LaneVector atLeastHigh = zero < high ? high : zero;
    const LaneVector peaks = atLeastHigh < low ? low : atLeastHigh;
    meters.inputPeakLeft = peaks[0];
    meters.inputPeakRight = peaks[1];
    meters.outputPeakLeft = peaks[2];
    meters.outputPeakRight = peaks[3];
    return meters;
}
} // namespace kavex::dsp

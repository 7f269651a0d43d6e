#include "LevelMeters.h"

#include "RowKernels.h"
#include "VectorMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace kavex::dsp
{
namespace
{
// Half the swing: a full-scale sine reads 1, a constant 0.
float halfSwing (float max, float min) noexcept
{
    const float diff = juce::jmin (max - min, 2.0f);
    return diff < 0.0f ? 0.0f : juce::jlimit (0.0f, 1.0f, diff * 0.5f);
}

float ballisticCoefficient (float seconds, float sampleRate, int numSamples) noexcept
{
    return std::exp (-(float) numSamples / (seconds * sampleRate));
}

void ballistics (float& meter, float raw, float attack, float release) noexcept
{
    const float k = raw > meter ? attack : release;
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
    for (auto* swings : { in, out })
        swings[0] = swings[1] = {};

    heatSumSquares = heatMax = 0.0f;
}

void LevelMeters::addInput (int channel, const float* x, int numSamples) noexcept
{
    widen (in[channel & 1], x, numSamples);
}

void LevelMeters::addOutput (int channel, const float* samples, int numSamples) noexcept
{
    widen (out[channel & 1], samples, numSamples);
}

void LevelMeters::widen (Swing& swing, const float* samples, int numSamples) noexcept
{
    // A short block sample by sample: the vector search costs more in its call than it saves.
    if (numSamples <= kShortBlock)
    {
        for (int n = 0; n < numSamples; ++n)
        {
            swing.max = juce::jmax (swing.max, samples[n]);
            swing.min = juce::jmin (swing.min, samples[n]);
        }
        return;
    }

    float min = 0.0f, max = 0.0f;
    kavex::minAndMax (samples, numSamples, min, max);
    swing.max = juce::jmax (swing.max, max);
    swing.min = juce::jmin (swing.min, min);
}

float LevelMeters::peakOf (const Swing& swing) noexcept
{
    // The starting values (-1 and +1) give 0.
    return juce::jmax (0.0f, swing.max, -swing.min);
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
        c.levelAttack = ballisticCoefficient (kLevelAttackSeconds, sampleRate, numSamples);
        c.levelRelease = ballisticCoefficient (kLevelReleaseSeconds, sampleRate, numSamples);
        c.heatAttack = ballisticCoefficient (kHeatAttackSeconds, sampleRate, numSamples);
        c.heatRelease = ballisticCoefficient (kHeatReleaseSeconds, sampleRate, numSamples);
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

    const auto both = [] (const Swing* s)
    { return halfSwing (juce::jmax (s[0].max, s[1].max), juce::jmin (s[0].min, s[1].min)); };
    const auto& c = coefficientsFor (sampleRate, numSamples);
    const auto level = [&] (float& meter, float raw)
    { ballistics (meter, raw, c.levelAttack, c.levelRelease); };

    const float count = (float) juce::jmax (numSamples * numChannels, 1);
    const float rawHeat = juce::jlimit (0.0f, 1.0f, juce::jmax (kHeatPeakWeight * heatMax, kHeatRmsWeight * std::sqrt (heatSumSquares / count)));
    level (meters.input, both (in));
    level (meters.output, both (out));
    level (meters.inputLeft, halfSwing (in[0].max, in[0].min));
    level (meters.inputRight, halfSwing (in[1].max, in[1].min));
    level (meters.outputLeft, halfSwing (out[0].max, out[0].min));
    level (meters.outputRight, halfSwing (out[1].max, out[1].min));
    ballistics (meters.heat, rawHeat, c.heatAttack, c.heatRelease);
    meters.inputPeakLeft = peakOf (in[0]);
    meters.inputPeakRight = peakOf (in[1]);
    meters.outputPeakLeft = peakOf (out[0]);
    meters.outputPeakRight = peakOf (out[1]);
    return meters;
}
} // namespace kavex::dsp

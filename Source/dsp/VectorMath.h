#pragma once

// Vectorised functions for the audio path, within 4 ulp of the exact values and several
// times faster than the platform's scalar ones over a run of samples.
namespace kavex
{
// The saturator's curve, tanh (k x + kBias) - tanh (kBias), in place.
void applySaturationCurve (float* data, int numSamples, float k, float kBias) noexcept;

// The same with tanh (kBias) given, as vectorTanh works it out: the same result, without a
// tanh of the offset in every call.
void applySaturationCurve (float* data, int numSamples, float k, float kBias, float offset) noexcept;

// The same on two runs of numSamples at once: each sample as on its own.
void applySaturationCurve (float* left, float* right, int numSamples, float k, float kBias, float offset) noexcept;

// The same with a slope, an offset kBias and the subtracted tanh (kBias) per sample.
void applySaturationCurve (float* data, int numSamples, const float* k, const float* kBias, const float* offset) noexcept;
// The same with each value of the rows held for samplesPerValue samples (a power of two
// that divides numSamples): sample n takes the values at n / samplesPerValue.
void applySaturationCurve (float* data, int numSamples, const float* k, const float* kBias, const float* offset, int samplesPerValue) noexcept;
// The same on two runs of numSamples at once: each sample as on its own.
void applySaturationCurve (float* left, float* right, int numSamples, const float* k, const float* kBias, const float* offset, int samplesPerValue) noexcept;

// The clip of the oversampled stage, in place and one sample late: output n is
// x[n - 1] - q m with m the mean excess over the threshold T across the window centred on
// x[n - 1], from its midpoint with x[n - 2] to its midpoint with x[n] (see AntialiasedClip).
// history holds x[-2] and x[-1] and is left holding the run's last two inputs.
void antialiasedClip (float* data, int numSamples, float* history, float q, float threshold) noexcept;
// The same with q and T per sample, those of x[n] for output n.
void antialiasedClip (float* data, int numSamples, float* history, const float* q, const float* threshold) noexcept;

// y[n] = pole y[n-1] + step (x[n] - x[n-1]) + fromInput x[n-1] in place, from the last
// input and output before the run, which it updates; as a block recursion across lanes,
// rounding within a few ulp of the sample-by-sample form.
void inverseTiltRecursion (float* data, int numSamples, float& lastInput, float& lastOutput, float step, float fromInput, float pole) noexcept;
// A pole's powers p^(j + 1) for up to 16 vector lanes, worked out in double and rounded once.
struct InverseTiltPowers
{
    explicit InverseTiltPowers (float pole = 0.0f) noexcept;
    float lanePowers[16];
};
// The same with the pole's powers worked out before (lanePowers[0] is the pole).
void inverseTiltRecursion (float* data, int numSamples, float& lastInput, float& lastOutput, float step, float fromInput, const InverseTiltPowers& powers) noexcept;
// The same on two runs of numSamples at once, the last inputs and outputs two each: each
// run as on its own.
void inverseTiltRecursion (float* left, float* right, int numSamples, float* lastInputs, float* lastOutputs, float step, float fromInput, const InverseTiltPowers& powers) noexcept;
// The same with the coefficients per sample.
void inverseTiltRecursion (float* data, int numSamples, float& lastInput, float& lastOutput, const float* step, const float* fromInput, const float* pole) noexcept;

// The oversampled stage with settled controls on two runs of numSamples at once: the
// curve, then the inverse tilt's recursion, then the clip, each as on its own, in one call.
struct SettledCurve
{
    float k, kBias, offset; // offset: tanh (kBias) as vectorTanh works it out
};
struct SettledInverseTilt
{
    float step, fromInput;
    const InverseTiltPowers* powers;
    float* lastInputs;  // two, updated
    float* lastOutputs; // two, updated
};
struct SettledClip
{
    float q, threshold;
    float* histories[2]; // each channel's two, updated
};
void saturateTiltAndClip (float* left, float* right, int numSamples, const SettledCurve&, const SettledInverseTilt&, const SettledClip&) noexcept;

// tanh, in place.
void vectorTanh (float* data, int numSamples) noexcept;

// exp, in place, for arguments from -87 to 88 (others are taken as the nearer end).
void vectorExp (float* data, int numSamples) noexcept;

// The sum of the squares of the heats 1 - exp (-|h[n] - dry[n]| slope) of numSamples (at
// least one) samples, each as vectorExp gives the exponential, and the largest of them;
// for one or two channels (sumsOfSquares and peaks one each), in one call.
void heatSumsOfSquaresAndPeaks (const float* const* h, const float* const* dry, int numChannels, int numSamples, float slope, float* sumsOfSquares,
    float* peaks) noexcept;
} // namespace kavex

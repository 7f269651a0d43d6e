#pragma once

// Vectorised functions for the audio path, as exact as the platform's own single-precision
// ones (within 2 ulp) and several times faster over a run of samples.
namespace kavex
{
// The saturator's curve, tanh (k x + kBias) - tanh (kBias), in place.
void applySaturationCurve (float* data, int numSamples, float k, float kBias) noexcept;

// tanh, in place.
void vectorTanh (float* data, int numSamples) noexcept;

// exp, in place, for arguments from -87 to 88.
void vectorExp (float* data, int numSamples) noexcept;
} // namespace kavex

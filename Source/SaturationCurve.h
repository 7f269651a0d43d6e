#pragma once

// The saturator's curve, tanh (k x + kBias) - tanh (kBias), in place over a run of samples. The tanh is a
// vectorised one as exact as the platform's tanhf (within 2 ulp), several times faster
// on the oversampled signal, where the chain spends most of its time.
namespace kavex
{
void applySaturationCurve (float* data, int numSamples, float k, float kBias) noexcept;

// The vectorised tanh on its own, for a run of samples in place.
void vectorTanh (float* data, int numSamples) noexcept;
} // namespace kavex

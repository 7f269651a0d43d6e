#pragma once

namespace kavex::dsp
{
// Tilts the spectrum about 320 Hz: the part above is multiplied by g, the part below
// divided by it. With g = 2^(1.4 t) for a tone t of -1 .. 1 the highs rise by up to 8.4 dB
// and the lows fall as much; the same filter with 1/g after the saturator undoes it.
class TiltFilter
{
public:
    static constexpr float kPivotHz = 320.0f;
    static constexpr float kDepthOctaves = 1.4f;

    // g for each of numSamples tone values, and 1/g beside it.
    static void computeGains (const float* tone, float* gain, float* inverseGain, int numSamples) noexcept;
    static float gainFor (float tone) noexcept;

    void prepare (float sampleRate) noexcept;
    void reset() noexcept;
    // Every state is +0: silence in gives silence out and keeps it so.
    bool isAtRest() const noexcept;

    // In place on one or two channels in the same loop, so that their recursions overlap,
    // with a gain per sample.
    void process (float* const* channels, int numChannels, int numSamples, const float* gain, const float* inverseGain) noexcept;
    // The same with one gain for the whole run.
    void process (float* const* channels, int numChannels, int numSamples, float gain, float inverseGain) noexcept;

private:
    float b = 0.0f;
    float state[2]{};
};

// The tilt at an oversampled rate with the response the TiltFilter has at the base rate,
// so that it still undoes the one before the curve across the audio band. The base rate's
// one-pole (1 - b) / (1 - b z^-1) is exactly a feedthrough of c = (1 - b) / 2 plus
// (1 - c) times a bilinear one-pole; here the same feedthrough is added to a bilinear
// one-pole of the same analog cutoff at the oversampled rate. A plain one-pole at that rate
// would lack the feedthrough, which at tone 100 moves the response by 0.8 dB at 10 kHz.
class OversampledTiltFilter
{
public:
    void prepare (float baseRate, int factor) noexcept;
    void reset() noexcept;
    bool isAtRest() const noexcept;

    // In place on both channels, one gain for the whole run.
    void process (float* const* channels, int numSamples, float gain, float inverseGain) noexcept;
    // The same with a gain for each group of samplesPerGain samples.
    void process (float* const* channels, int numGroups, int samplesPerGain, const float* gain, const float* inverseGain) noexcept;

private:
    template <typename GainsAt>
    void run (float* const* channels, int numGroups, int groupSize, const GainsAt& gainsAt) noexcept;

    float feedthrough = 0.0f;
    float bilinearPole = 0.0f, bilinearGain = 0.0f; // state = pole state + gain (x + x')
    float state[2]{}, previousInput[2]{};
};
} // namespace kavex::dsp

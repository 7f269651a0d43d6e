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

    // In place on one or two channels in the same loop, so that their recursions overlap,
    // with a gain per sample.
    void process (float* const* channels, int numChannels, int numSamples, const float* gain, const float* inverseGain) noexcept;
    // The same with one gain for the whole run.
    void process (float* const* channels, int numChannels, int numSamples, float gain, float inverseGain) noexcept;

private:
    float b = 0.0f;
    float state[2]{};
};
} // namespace kavex::dsp

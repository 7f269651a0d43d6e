#pragma once

#include "VectorMath.h"

namespace kavex::dsp
{
// The clip, blended in by the clip amount q: z = q clamp (x, -T, T) + (1 - q) x with
// T = 1 - 0.68 q, written as z = x - q e (x) where e (x) = x - clamp (x, -T, T) is the
// excess over the threshold. It runs at the oversampled rate, where the clip's own
// harmonics would still fold back, so the excess goes through antiderivative
// anti-aliasing: its mean over the window centred on the sample, from the midpoint with
// the previous sample to the midpoint with the next, as the mean of the two half-windows'
// antiderivative means (E (b) - E (a)) / (b - a) with E = e^2 / 2. Centred, the averaged
// excess belongs to the same instant as x, so the clipped peaks hold the threshold; a
// window reaching back to the previous sample alone would lag x by half a sample and let
// every clipped peak lean past it. Below the threshold e is 0 and the signal passes
// exactly. The window needs the next sample: the output is one sample late.
class AntialiasedClip
{
public:
    // At clip 100 the signal is limited to +-(1 - 0.68).
    static constexpr float kThresholdDepth = 0.68f;
    static constexpr int kLatencySamples = 1;

    static float thresholdFor (float clipAmount) noexcept { return 1.0f - kThresholdDepth * clipAmount; }

    void reset() noexcept;
    bool isAtRest() const noexcept;

    // In place on one or two channels with one clip amount (0 .. 1) for the whole run;
    // sample n comes out as sample n + 1.
    void process (float* const* channels, int numChannels, int numSamples, float clipAmount) noexcept;
    // The same with q (the amount limited to 0 .. 1) and the threshold per sample: those of
    // the sample that arrives, one ahead of the sample they finish.
    void process (float* const* channels, int numChannels, int numSamples, const float* amount, const float* threshold) noexcept;
    // The two channels' run with one clip amount, with the clip's histories, for a call
    // that clips beside other steps.
    kavex::SettledClip settledRun (float clipAmount) noexcept;

private:
    float history[2][2]{}; // the last two inputs of each channel, the older first
};
} // namespace kavex::dsp

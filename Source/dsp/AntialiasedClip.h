#pragma once

namespace kavex::dsp
{
// The clip, blended in by the clip amount q: z = q clamp (x, -T, T) + (1 - q) x with
// T = 1 - 0.68 q, written as z = x - q e (x) where e (x) = x - clamp (x, -T, T) is the
// excess over the threshold. It runs at the oversampled rate, where the clip's own
// harmonics would still fold back, so the excess goes through first-order antiderivative
// anti-aliasing: the mean of e over the straight line from the previous sample to this
// one, (E (x) - E (x')) / (x - x') with E = e^2 / 2. Below the threshold e is 0 and the
// signal passes exactly; only the excess is averaged, so its half-sample delay and its
// droop reach nothing but the clipped peaks.
class AntialiasedClip
{
public:
    // At clip 100 the signal is limited to +-(1 - 0.68).
    static constexpr float kThresholdDepth = 0.68f;

    static float thresholdFor (float clipAmount) noexcept { return 1.0f - kThresholdDepth * clipAmount; }

    void reset() noexcept;
    bool isAtRest() const noexcept;

    // In place on one or two channels with one clip amount (0 .. 1) for the whole run.
    void process (float* const* channels, int numChannels, int numSamples, float clipAmount) noexcept;
    // The same with q (the amount limited to 0 .. 1) and the threshold per sample.
    void process (float* const* channels, int numChannels, int numSamples, const float* amount, const float* threshold) noexcept;

private:
    float previous[2]{}; // the last input of each channel
};
} // namespace kavex::dsp

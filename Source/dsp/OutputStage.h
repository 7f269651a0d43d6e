#pragma once

namespace kavex::dsp
{
// After the oversampled stage and the make-up gain: the trim, the DC blocker, the mix with
// the delayed dry signal and the bypass crossfade.
class OutputStage
{
public:
    // The DC blocker's pole, R = 1 - 20 / fs: a 50 ms time constant.
    static constexpr float kDcBlockerRate = 20.0f;

    void prepare (float sampleRate) noexcept;
    void reset() noexcept;
    // Every state is +0: silence in gives silence out and keeps it so.
    bool isAtRest() const noexcept;

    // For one or two channels in the same loop: z (in place) becomes the DC blocker's
    // output h of z * gain[n] * trim (gain may be null for 1); out[n] = bypass dry +
    // (1 - bypass) (mix h + (1 - mix) blendDry), a non-finite result written as 0. dry is
    // the plain delayed input, blendDry the copy filtered like the wet path.
    void process (float* const* z, int numChannels, const float* gain, float trim, const float* const* dry, const float* const* blendDry, float* const* out,
        int numSamples, float mix, float bypass) noexcept;
    // The same with the trim, the mix and the bypass per sample.
    struct Rows
    {
        const float *trim, *mix, *bypass;
    };
    void process (float* const* z, int numChannels, const float* gain, Rows rows, const float* const* dry, const float* const* blendDry, float* const* out,
        int numSamples) noexcept;

private:
    float r = 1.0f;
    float dcInState[2]{}, dcOutState[2]{};
};
} // namespace kavex::dsp

#pragma once

#include <cmath>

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

    // The stage with its state taken out, to be stepped sample by sample in a loop that
    // runs other recursions beside it, and handed back with end.
    struct Run
    {
        float r;
        float dcIn[2], dcOut[2];

        // One sample of one channel, as process: z becomes h, the result is the output.
        float next (int channel, float& z, float gain, float trim, float dry, float blendDry, float mix, float bypass) noexcept
        {
            const float o = z * gain * trim;
            const float h = o - dcIn[channel] + r * dcOut[channel];
            dcOut[channel] = h;
            dcIn[channel] = o;
            z = h;

            const float result = bypass * dry + (1.0f - bypass) * (mix * h + (1.0f - mix) * blendDry);
            return std::isfinite (result) ? result : 0.0f;
        }
    };
    Run begin() const noexcept { return { r, { dcInState[0], dcInState[1] }, { dcOutState[0], dcOutState[1] } }; }
    void end (const Run& run) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            dcInState[ch] = run.dcIn[ch];
            dcOutState[ch] = run.dcOut[ch];
        }
    }

private:
    float r = 1.0f;
    float dcInState[2]{}, dcOutState[2]{};
};
} // namespace kavex::dsp

#pragma once

#include "ChannelPair.h"

#include <cmath>
#include <limits>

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

    // The trim, the mix and the bypass per sample: one value each, or a row each.
    struct Rows
    {
        const float *trim, *mix, *bypass;
    };
    struct Settled
    {
        float trim, mix, bypass;
        float trimAt (int) const noexcept { return trim; }
        float mixAt (int) const noexcept { return mix; }
        float bypassAt (int) const noexcept { return bypass; }
    };
    struct Moving
    {
        Rows rows;
        float trimAt (int n) const noexcept { return rows.trim[n]; }
        float mixAt (int n) const noexcept { return rows.mix[n]; }
        float bypassAt (int n) const noexcept { return rows.bypass[n]; }
    };

    // For one or two channels in the same loop: z (in place) becomes the DC blocker's
    // output h of z * gain[n] * trim (gain may be null for 1); out[n] = bypass dry +
    // (1 - bypass) (mix h + (1 - mix) blendDry), a non-finite result written as 0. dry is
    // the plain delayed input, blendDry the copy filtered like the wet path.
    void process (float* const* z, int numChannels, const float* gain, const Settled& controls, const float* const* dry, const float* const* blendDry,
        float* const* out, int numSamples) noexcept;
    void process (float* const* z, int numChannels, const float* gain, const Moving& controls, const float* const* dry, const float* const* blendDry,
        float* const* out, int numSamples) noexcept;

    // The stage's step with its state taken out into locals, handed back with end. Value:
    // a float for one channel, or a ChannelPair for both side by side.
    template <typename Value>
    struct Run
    {
        float r;
        Value dcIn, dcOut;

        // One sample, as process: z becomes h; returns the output before the check that
        // finiteOrSilence makes of it.
        Value next (Value& z, float gain, float trim, Value dry, Value blendDry, float mix, float bypass) noexcept
        {
            z = block (z, gain, trim);
            return mixOf (z, dry, blendDry, mix, bypass);
        }

        // The DC blocker's step alone: h of z.
        Value block (Value z, float gain, float trim) noexcept
        {
            const Value o = z * gain * trim;
            const Value h = o - dcIn + r * dcOut;
            dcOut = h;
            dcIn = o;
            return h;
        }
    };
    template <typename Value>
    static Value mixOf (Value h, Value dry, Value blendDry, float mix, float bypass) noexcept
    {
        return bypass * dry + (1.0f - bypass) * (mix * h + (1.0f - mix) * blendDry);
    }
    static float finiteOrSilence (float result) noexcept { return std::isfinite (result) ? result : 0.0f; }

    // The mix and the check of process after a loop of the caller's own over Run::block:
    // out[n] from h[n], with no recursion left, in one vector pass.
    static void mix (const float* h, const float* dry, const float* blendDry, float* out, int numSamples, const Settled& m) noexcept;
    static void mix (const float* h, const float* dry, const float* blendDry, float* out, int numSamples, const Moving& m) noexcept;

    Run<float> begin (int channel) const noexcept { return { r, dcInState[channel], dcOutState[channel] }; }
    void end (int channel, const Run<float>& run) noexcept
    {
        dcInState[channel] = run.dcIn;
        dcOutState[channel] = run.dcOut;
    }
    Run<ChannelPair> beginPair() const noexcept { return { r, pairOf (dcInState[0], dcInState[1]), pairOf (dcOutState[0], dcOutState[1]) }; }
    void end (const Run<ChannelPair>& run) noexcept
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

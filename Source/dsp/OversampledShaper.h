#pragma once

#include "AntialiasedClip.h"
#include "SaturationCurve.h"
#include "TiltFilter.h"

#include <vector>

namespace kavex::dsp
{
// Every nonlinear step of the wet path, at one oversampler's rate: the curve, the tilt
// that undoes the one before the curve, and the clip. Nothing nonlinear is left for the
// base rate, where its harmonics would fold back.
class OversampledShaper
{
public:
    // Control values per base-rate sample; each holds for that sample's oversampled ones,
    // as the base-rate steps hold their values for the sample.
    struct ControlRows
    {
        const float *k, *kBias, *offset; // the curve's slope, k times its bias, tanh (kBias)
        const float *tiltGain, *inverseTiltGain, *clip;
    };

    // The control values for a run of samples: the values below for the whole run, or the
    // rows when they are given.
    struct Controls
    {
        SaturationCurve curve;
        float tiltGain, inverseTiltGain; // the inverse tilt's g and 1/g
        float clip;                      // 0 .. 1
        const ControlRows* rows = nullptr;
    };

    // maximumBlockSize: base-rate samples.
    void prepare (float baseRate, int factor, int maximumBlockSize);
    void reset() noexcept;
    // Every state is +0: silence in gives silence out (the curve keeps 0 at 0) and keeps it so.
    bool isAtRest() const noexcept { return inverseTilt.isAtRest() && clip.isAtRest(); }

    // In place on both channels (the oversampler's two, whether or not the second is used).
    void process (float* const* channels, int numSamples, const Controls& controls) noexcept;

private:
    // Repeats each base-rate value factor times.
    void hold (const float* row, std::vector<float>& held, int numBaseSamples) const noexcept;

    int factor = 1;
    OversampledTiltFilter inverseTilt;
    AntialiasedClip clip;
    std::vector<float> heldK, heldBias, heldOffset, heldClip, heldThreshold;
};
} // namespace kavex::dsp

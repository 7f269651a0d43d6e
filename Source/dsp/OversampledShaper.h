#pragma once

#include "AntialiasedClip.h"
#include "SaturationCurve.h"
#include "TiltFilter.h"

#include <limits>
#include <vector>

namespace kavex::dsp
{
// Every nonlinear step of the wet path, at one oversampler's rate: the curve, the inverse
// of the tilt before the curve, and the clip. Nothing nonlinear is left for the base rate,
// where its harmonics would fold back. The clip's look-ahead makes the output one sample
// late; the oversampler holds it for the rest of a base-rate sample (holdSamples), so
// that the stage's latency stays whole.
class OversampledShaper
{
public:
    // Control values per base-rate sample; each holds for that sample's oversampled ones,
    // as the base-rate steps hold their values for the sample.
    struct ControlRows
    {
        const float *k, *kBias, *offset;                // the curve's slope, k times its bias, tanh (kBias)
        const float *tiltGain, *inverseTiltGain, *clip; // the tilt before the curve: g and 1/g
        // Rows known to hold one value throughout, which need no look to tell: only their
        // first value is read (and may be the only one written).
        bool tiltStays = false, clipStays = false;
    };

    // The control values for a run of samples: the values below for the whole run, or the
    // rows when they are given.
    struct Controls
    {
        SaturationCurve curve;
        float tiltGain, inverseTiltGain; // the tilt before the curve: g and 1/g
        float clip;                      // 0 .. 1
        const ControlRows* rows = nullptr;
    };

    // In base-rate samples, with the hold.
    static constexpr int kLatencySamples = 1;
    // The oversampled samples the output must be held after the shaper for its latency to
    // be whole.
    static constexpr int holdSamples (int factor) noexcept { return factor * kLatencySamples - AntialiasedClip::kLatencySamples; }

    // maximumBlockSize: base-rate samples.
    void prepare (float baseRate, int factor, int maximumBlockSize);
    void reset() noexcept;
    // Every state is +0: silence in gives silence out (the curve keeps 0 at 0) and keeps it so.
    bool isAtRest() const noexcept { return inverseTilt.isAtRest() && clip.isAtRest(); }

    // In place on both channels (the oversampler's two, whether or not the second is used).
    void process (float* const* channels, int numSamples, const Controls& controls) noexcept;

    // Base-rate samples for a start from reset to settle to 1e-5 with the tilt's gain g (and
    // 1/g) in use: the inverse tilt's pole is the slowest state.
    int settlingSamples (float tiltGain, float inverseTiltGain) const noexcept;

private:
    int factor = 1;
    InverseTiltFilter inverseTilt;
    AntialiasedClip clip;
    std::vector<float> heldClip, heldThreshold; // the clip's amount and threshold per sample
    // tanh (kBias) of the settled curve, and the kBias it belongs to.
    float offsetBias = std::numeric_limits<float>::quiet_NaN(), offset = 0.0f;
};
} // namespace kavex::dsp

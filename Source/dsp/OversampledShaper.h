#pragma once

#include "AntialiasedClip.h"
#include "SaturationCurve.h"
#include "TiltFilter.h"

namespace kavex::dsp
{
// Every nonlinear step of the wet path, at one oversampler's rate: the curve, the tilt
// that undoes the one before the curve, and the clip. Nothing nonlinear is left for the
// base rate, where its harmonics would fold back.
class OversampledShaper
{
public:
    // The control values for a run of samples.
    struct Controls
    {
        SaturationCurve curve;
        float tiltGain, inverseTiltGain; // the inverse tilt's g and 1/g
        float clip;                      // 0 .. 1
    };

    void prepare (float baseRate, int factor) noexcept;
    void reset() noexcept;

    // In place on both channels (the oversampler's two, whether or not the second is used).
    void process (float* const* channels, int numSamples, const Controls& controls) noexcept;

private:
    OversampledTiltFilter inverseTilt;
    AntialiasedClip clip;
};
} // namespace kavex::dsp

#include "OversampledShaper.h"

namespace kavex::dsp
{
void OversampledShaper::prepare (float baseRate, int factor) noexcept
{
    inverseTilt.prepare (baseRate, factor);
    reset();
}

void OversampledShaper::reset() noexcept
{
    inverseTilt.reset();
    clip.reset();
}

void OversampledShaper::process (float* const* channels, int numSamples, const Controls& controls) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        controls.curve.apply (channels[ch], numSamples);

    inverseTilt.process (channels, numSamples, controls.tiltGain, controls.inverseTiltGain);
    clip.process (channels, 2, numSamples, controls.clip);
}
} // namespace kavex::dsp

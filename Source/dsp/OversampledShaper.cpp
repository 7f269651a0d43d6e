#include "OversampledShaper.h"

#include "VectorMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace kavex::dsp
{
void OversampledShaper::prepare (float baseRate, int oversamplingFactor, int maximumBlockSize)
{
    factor = oversamplingFactor;
    inverseTilt.prepare (baseRate, factor);
    for (auto* row : { &heldK, &heldBias, &heldOffset, &heldClip, &heldThreshold })
        row->assign ((size_t) (maximumBlockSize * factor), 0.0f);
    reset();
}

void OversampledShaper::hold (const float* row, std::vector<float>& held, int numBaseSamples) const noexcept
{
    for (int n = 0; n < numBaseSamples; ++n)
        std::fill_n (held.begin() + n * factor, factor, row[n]);
}

void OversampledShaper::reset() noexcept
{
    inverseTilt.reset();
    clip.reset();
}

void OversampledShaper::process (float* const* channels, int numSamples, const Controls& controls) noexcept
{
    if (controls.rows == nullptr)
    {
        for (int ch = 0; ch < 2; ++ch)
            controls.curve.apply (channels[ch], numSamples);

        inverseTilt.process (channels, numSamples, controls.tiltGain, controls.inverseTiltGain);
        clip.process (channels, 2, numSamples, controls.clip);
        return;
    }

    const auto& rows = *controls.rows;
    const int numBaseSamples = numSamples / factor;
    hold (rows.k, heldK, numBaseSamples);
    hold (rows.kBias, heldBias, numBaseSamples);
    hold (rows.offset, heldOffset, numBaseSamples);
    for (int ch = 0; ch < 2; ++ch)
        kavex::applySaturationCurve (channels[ch], numSamples, heldK.data(), heldBias.data(), heldOffset.data());

    inverseTilt.process (channels, numBaseSamples, factor, rows.tiltGain, rows.inverseTiltGain);

    // The clip's amount and threshold are worked out once per base-rate sample, then held.
    for (int n = 0; n < numBaseSamples; ++n)
    {
        std::fill_n (heldThreshold.begin() + n * factor, factor, AntialiasedClip::thresholdFor (rows.clip[n]));
        std::fill_n (heldClip.begin() + n * factor, factor, juce::jlimit (0.0f, 1.0f, rows.clip[n]));
    }
    clip.process (channels, 2, numSamples, heldClip.data(), heldThreshold.data());
}
} // namespace kavex::dsp

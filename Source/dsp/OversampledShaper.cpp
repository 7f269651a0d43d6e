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

    hold (rows.clip, heldClip, numBaseSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        heldThreshold[(size_t) i] = AntialiasedClip::thresholdFor (heldClip[(size_t) i]);
        heldClip[(size_t) i] = juce::jlimit (0.0f, 1.0f, heldClip[(size_t) i]);
    }
    clip.process (channels, 2, numSamples, heldClip.data(), heldThreshold.data());
}
} // namespace kavex::dsp

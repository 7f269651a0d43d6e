#include "OversampledShaper.h"

#include "VectorMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace kavex::dsp
{
void OversampledShaper::prepare (float baseRate, int oversamplingFactor, int maximumBlockSize)
{
    factor = oversamplingFactor;
    inverseTilt.prepare (baseRate, factor, maximumBlockSize);
    for (auto* row : { &heldClip, &heldThreshold })
        row->assign ((size_t) (maximumBlockSize * factor), 0.0f);
    offsetBias = std::numeric_limits<float>::quiet_NaN();
    reset();
}

namespace
{
bool isConstant (const float* row, int numSamples) noexcept
{
    for (int n = 1; n < numSamples; ++n)
        if (! juce::exactlyEqual (row[n], row[0]))
            return false;
    return true;
}
} // namespace

void OversampledShaper::reset() noexcept
{
    inverseTilt.reset();
    clip.reset();
}

int OversampledShaper::settlingSamples (float tiltGain, float inverseTiltGain) const noexcept
{
    // ln (1e5) time constants of the pole, at this rate, in base-rate samples.
    const double pole = juce::jlimit (0.0, 1.0 - 1.0e-9, (double) inverseTilt.poleFor (tiltGain, inverseTiltGain));
    const double timeConstant = pole > 0.0 ? -1.0 / std::log (pole) : 0.0;
    return (int) std::ceil (std::log (1.0e5) * timeConstant / factor);
}

void OversampledShaper::process (float* const* channels, int numSamples, const Controls& controls) noexcept
{
    if (controls.rows == nullptr)
    {
        // The subtracted tanh (kBias) is kept while the drive stays.
        if (! juce::exactlyEqual (controls.curve.kBias, offsetBias))
        {
            offsetBias = offset = controls.curve.kBias;
            kavex::vectorTanh (&offset, 1);
        }
        kavex::saturateTiltAndClip (channels[0], channels[1], numSamples, { controls.curve.k, controls.curve.kBias, offset },
            inverseTilt.settledRun (controls.tiltGain, controls.inverseTiltGain), clip.settledRun (controls.clip));
        return;
    }

    const auto& rows = *controls.rows;
    const int numBaseSamples = numSamples / factor;
    kavex::applySaturationCurve (channels[0], channels[1], numSamples, rows.k, rows.kBias, rows.offset, factor);

    // Mostly one knob moves at a time: a control that stays takes the one-value form.
    if (rows.tiltStays || (isConstant (rows.tiltGain, numBaseSamples) && isConstant (rows.inverseTiltGain, numBaseSamples)))
        inverseTilt.process (channels, numSamples, rows.tiltGain[0], rows.inverseTiltGain[0]);
    else
        inverseTilt.process (channels, numBaseSamples, factor, rows.tiltGain, rows.inverseTiltGain);

    if (rows.clipStays || isConstant (rows.clip, numBaseSamples))
    {
        clip.process (channels, 2, numSamples, rows.clip[0]);
    }
    else
    {
        // The clip's amount and threshold are worked out once per base-rate sample, then held.
        for (int n = 0; n < numBaseSamples; ++n)
        {
            std::fill_n (heldThreshold.begin() + n * factor, factor, AntialiasedClip::thresholdFor (rows.clip[n]));
            std::fill_n (heldClip.begin() + n * factor, factor, juce::jlimit (0.0f, 1.0f, rows.clip[n]));
        }
        clip.process (channels, 2, numSamples, heldClip.data(), heldThreshold.data());
    }
}
} // namespace kavex::dsp

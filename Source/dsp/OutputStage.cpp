#include "OutputStage.h"

#include "RowKernels.h"
#include "Silence.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace kavex::dsp
{
void OutputStage::prepare (float sampleRate) noexcept
{
    r = 1.0f - kDcBlockerRate / sampleRate;
    reset();
}

void OutputStage::reset() noexcept
{
    dcInState[0] = dcInState[1] = dcOutState[0] = dcOutState[1] = 0.0f;
}

bool OutputStage::isAtRest() const noexcept
{
    return arePositiveZero (dcInState[0], dcInState[1], dcOutState[0], dcOutState[1]);
}

namespace
{
template <typename Controls>
void blockDcAndMix (OutputStage& stage, float* const* z, int numChannels, const float* gain, const float* const* dry, const float* const* blendDry, float* const* out,
    int numSamples, const Controls& m) noexcept
{
    if (numChannels > 1)
    {
        auto run = stage.beginPair();
        for (int n = 0; n < numSamples; ++n)
        {
            auto h = loadPair (z, n);
            const auto result = run.next (h, gain != nullptr ? gain[n] : 1.0f, m.trimAt (n), loadPair (dry, n), loadPair (blendDry, n), m.mixAt (n), m.bypassAt (n));
            storePair (z, n, h);
            for (int ch = 0; ch < 2; ++ch)
                out[ch][n] = OutputStage::finiteOrSilence (result[ch]);
        }
        stage.end (run);
    }
    else
    {
        auto run = stage.begin (0);
        for (int n = 0; n < numSamples; ++n)
            out[0][n] = OutputStage::finiteOrSilence (
                run.next (z[0][n], gain != nullptr ? gain[n] : 1.0f, m.trimAt (n), dry[0][n], blendDry[0][n], m.mixAt (n), m.bypassAt (n)));
        stage.end (0, run);
    }
}
} // namespace

void OutputStage::process (float* const* z, int numChannels, const float* gain, const Settled& controls, const float* const* dry, const float* const* blendDry,
    float* const* out, int numSamples) noexcept
{
    blockDcAndMix (*this, z, numChannels, gain, dry, blendDry, out, numSamples, controls);
}

void OutputStage::process (float* const* z, int numChannels, const float* gain, const Moving& controls, const float* const* dry, const float* const* blendDry,
    float* const* out, int numSamples) noexcept
{
    blockDcAndMix (*this, z, numChannels, gain, dry, blendDry, out, numSamples, controls);
}

void OutputStage::mix (const float* h, const float* dry, const float* blendDry, float* out, int numSamples, const Settled& m) noexcept
{
    kavex::mixRow (h, dry, blendDry, out, numSamples, nullptr, nullptr, m.mix, m.bypass);
}

void OutputStage::mix (const float* h, const float* dry, const float* blendDry, float* out, int numSamples, const Moving& m) noexcept
{
    kavex::mixRow (h, dry, blendDry, out, numSamples, m.rows.mix, m.rows.bypass, 0.0f, 0.0f);
}
} // namespace kavex::dsp

#include "OutputStage.h"

#include "Silence.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstddef>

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
struct Mix
{
    float trim, mix, bypass;
    float trimAt (int) const noexcept { return trim; }
    float mixAt (int) const noexcept { return mix; }
    float bypassAt (int) const noexcept { return bypass; }
};

struct MixRows
{
    OutputStage::Rows rows;
    float trimAt (int n) const noexcept { return rows.trim[n]; }
    float mixAt (int n) const noexcept { return rows.mix[n]; }
    float bypassAt (int n) const noexcept { return rows.bypass[n]; }
};

template <size_t kChannels, typename Controls>
void blockDcAndMix (float* const* z, const float* gain, const float* const* dry, const float* const* blendDry, float* const* out, int numSamples,
    float r, float* dcInState, float* dcOutState, const Controls& m) noexcept
{
    float dcIn[kChannels], dcOut[kChannels];
    for (size_t ch = 0; ch < kChannels; ++ch)
    {
        dcIn[ch] = dcInState[ch];
        dcOut[ch] = dcOutState[ch];
    }

    for (int n = 0; n < numSamples; ++n)
        for (size_t ch = 0; ch < kChannels; ++ch)
        {
            const float o = z[ch][n] * (gain != nullptr ? gain[n] : 1.0f) * m.trimAt (n);
            const float h = o - dcIn[ch] + r * dcOut[ch];
            dcOut[ch] = h;
            dcIn[ch] = o;
            z[ch][n] = h;

            const float bypass = m.bypassAt (n), mix = m.mixAt (n);
            const float result = bypass * dry[ch][n] + (1.0f - bypass) * (mix * h + (1.0f - mix) * blendDry[ch][n]);
            out[ch][n] = std::isfinite (result) ? result : 0.0f;
        }

    for (size_t ch = 0; ch < kChannels; ++ch)
    {
        dcInState[ch] = dcIn[ch];
        dcOutState[ch] = dcOut[ch];
    }
}
} // namespace

void OutputStage::process (float* const* z, int numChannels, const float* gain, float trim, const float* const* dry, const float* const* blendDry, float* const* out,
    int numSamples, float mix, float bypass) noexcept
{
    const Mix m{ trim, mix, bypass };
    if (numChannels > 1)
        blockDcAndMix<2> (z, gain, dry, blendDry, out, numSamples, r, dcInState, dcOutState, m);
    else
        blockDcAndMix<1> (z, gain, dry, blendDry, out, numSamples, r, dcInState, dcOutState, m);
}

void OutputStage::process (float* const* z, int numChannels, const float* gain, Rows rows, const float* const* dry, const float* const* blendDry, float* const* out,
    int numSamples) noexcept
{
    const MixRows m{ rows };
    if (numChannels > 1)
        blockDcAndMix<2> (z, gain, dry, blendDry, out, numSamples, r, dcInState, dcOutState, m);
    else
        blockDcAndMix<1> (z, gain, dry, blendDry, out, numSamples, r, dcInState, dcOutState, m);
}
} // namespace kavex::dsp

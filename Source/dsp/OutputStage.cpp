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

template <int kChannels, typename Controls>
void blockDcAndMix (OutputStage::Run& run, float* const* z, const float* gain, const float* const* dry, const float* const* blendDry, float* const* out,
    int numSamples, const Controls& m) noexcept
{
    for (int n = 0; n < numSamples; ++n)
        for (int ch = 0; ch < kChannels; ++ch)
            out[ch][n] = run.next (ch, z[ch][n], gain != nullptr ? gain[n] : 1.0f, m.trimAt (n), dry[ch][n], blendDry[ch][n], m.mixAt (n), m.bypassAt (n));
}
} // namespace

void OutputStage::process (float* const* z, int numChannels, const float* gain, float trim, const float* const* dry, const float* const* blendDry, float* const* out,
    int numSamples, float mix, float bypass) noexcept
{
    const Mix m{ trim, mix, bypass };
    auto run = begin();
    if (numChannels > 1)
        blockDcAndMix<2> (run, z, gain, dry, blendDry, out, numSamples, m);
    else
        blockDcAndMix<1> (run, z, gain, dry, blendDry, out, numSamples, m);
    end (run);
}

void OutputStage::process (float* const* z, int numChannels, const float* gain, Rows rows, const float* const* dry, const float* const* blendDry, float* const* out,
    int numSamples) noexcept
{
    const MixRows m{ rows };
    auto run = begin();
    if (numChannels > 1)
        blockDcAndMix<2> (run, z, gain, dry, blendDry, out, numSamples, m);
    else
        blockDcAndMix<1> (run, z, gain, dry, blendDry, out, numSamples, m);
    end (run);
}
} // namespace kavex::dsp

#pragma once

// Vector passes over the base-rate stages' rows, sample by sample the arithmetic the plain
// loops had: each product and sum rounded as written, never fused, so that the output
// keeps its bits on every instruction set. The widest vectors the machine has, where the
// compiler's own vectorising stops at SSE2.
#include <algorithm>
#include <cmath>

namespace kavex
{
// The input stage's first pass over one or two channels, in one call: per channel in[n]
// bounded (a non-finite sample to 0, others to within plus or minus bound), copy[n] =
// in[n], x[n] = in[n] times the gain (a row, or one value where gainRow is null); power[n]
// the sum over the channels of x[n]^2, the first channel's in place of what it held.
inline void boundGainAndPower (float* const* in, float* const* copy, float* const* x, int numChannels, float* power, int numSamples, float bound,
    const float* gainRow, float gain) noexcept;

// power[n] = the sum over one or two channels of x[n]^2, in one call.
inline void sumOfSquares (const float* const* x, int numChannels, float* power, int numSamples) noexcept;

// The smallest and the largest of numSamples (at least one) finite values.
void minAndMax (const float* data, int numSamples, float& min, float& max) noexcept;

// ratio[n] = sqrt (meanInputs[n] / meanClips[n]) within lower .. upper where inputPower[n]
// and meanClips[n] are both above silentPower, else 0.
void autoGainRatios (const float* inputPower, const float* meanInputs, const float* meanClips, float* ratio, int numSamples, float silentPower, float lower,
    float upper) noexcept;

// out[n] = bypass dry + (1 - bypass) (mix h + (1 - mix) blendDry), a result that is not
// finite written as 0; mix and bypass a row each, or one value each where mixRow is null.
void mixRow (const float* h, const float* dry, const float* blendDry, float* out, int numSamples, const float* mixRow, const float* bypassRow, float mix,
    float bypass) noexcept;

namespace rows
{
// Runs shorter than the widest vector go through the samples' steps inline: the call into
// a kernel would cost more than its samples.
constexpr int kShortRun = 16;

// One sample's steps, shared by the short runs and the kernels' last samples.
inline void boundGainAndPowerAt (float* in, float* copy, float* x, float* power, int n, float bound, float gain, bool first) noexcept
{
    const float bounded = std::isfinite (in[n]) ? std::min (std::max (in[n], -bound), bound) : 0.0f;
    in[n] = copy[n] = bounded;
    x[n] = bounded * gain;
    power[n] = (first ? 0.0f : power[n]) + x[n] * x[n];
}

inline void addSquareAt (const float* x, float* power, int n, bool first) noexcept
{
    power[n] = (first ? 0.0f : power[n]) + x[n] * x[n];
}

// The kernels, for runs of kShortRun and more.
void boundGainAndPowerVectors (float* const* in, float* const* copy, float* const* x, int numChannels, float* power, int numSamples, float bound,
    const float* gainRow, float gain) noexcept;
void sumOfSquaresVectors (const float* const* x, int numChannels, float* power, int numSamples) noexcept;
} // namespace rows

inline void boundGainAndPower (float* const* in, float* const* copy, float* const* x, int numChannels, float* power, int numSamples, float bound,
    const float* gainRow, float gain) noexcept
{
    if (numSamples >= rows::kShortRun)
        return rows::boundGainAndPowerVectors (in, copy, x, numChannels, power, numSamples, bound, gainRow, gain);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int n = 0; n < numSamples; ++n)
            rows::boundGainAndPowerAt (in[ch], copy[ch], x[ch], power, n, bound, gainRow != nullptr ? gainRow[n] : gain, ch == 0);
}

inline void sumOfSquares (const float* const* x, int numChannels, float* power, int numSamples) noexcept
{
    if (numSamples >= rows::kShortRun)
        return rows::sumOfSquaresVectors (x, numChannels, power, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int n = 0; n < numSamples; ++n)
            rows::addSquareAt (x[ch], power, n, ch == 0);
}
} // namespace kavex

// Compiled for each instruction set Highway knows, and dispatched at run time to the best
// one the machine has, as the vector kernels are; unlike theirs, this file's products and
// sums are never fused into multiply-adds (see CMakeLists.txt).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/RowKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "OutputStage.h"
#include "RowKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace kavex::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// power + n's vector: the square of v added to it, or in its place where first.
template <class D>
HWY_INLINE void addSquare (D d, hn::Vec<D> v, float* power, bool first)
{
    const auto square = hn::Mul (v, v);
    hn::StoreU (first ? square : hn::Add (hn::LoadU (d, power), square), d, power);
}

// Each sample's arithmetic is written twice below, once on vectors and once for the last
// samples, which do not fill one (the steps of the header's short runs): the two round
// alike, each step as written.

void boundGainAndPowerOf (float* in, float* copy, float* x, float* power, int numSamples, float bound, const float* gainRow, float gain, bool first)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);
    const auto upper = hn::Set (d, bound), lower = hn::Set (d, -bound), one = hn::Set (d, gain);
    int n = 0;
    for (; n + lanes <= numSamples; n += lanes)
    {
        const auto raw = hn::LoadU (d, in + n);
        const auto bounded = hn::IfThenElseZero (hn::IsFinite (raw), hn::Min (hn::Max (raw, lower), upper));
        hn::StoreU (bounded, d, in + n);
        hn::StoreU (bounded, d, copy + n);
        const auto gained = hn::Mul (bounded, gainRow != nullptr ? hn::LoadU (d, gainRow + n) : one);
        hn::StoreU (gained, d, x + n);
        addSquare (d, gained, power + n, first);
    }
    for (; n < numSamples; ++n)
        rows::boundGainAndPowerAt (in, copy, x, power, n, bound, gainRow != nullptr ? gainRow[n] : gain, first);
}

// One dispatch for both channels: a small block pays for its calls more than for its samples.
void boundGainAndPowerRows (float* const* in, float* const* copy, float* const* x, int numChannels, float* power, int numSamples, float bound, const float* gainRow,
    float gain)
{
    for (int ch = 0; ch < numChannels; ++ch)
        boundGainAndPowerOf (in[ch], copy[ch], x[ch], power, numSamples, bound, gainRow, gain, ch == 0);
}

void addSquaresOf (const float* x, float* power, int numSamples, bool first)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);
    int n = 0;
    for (; n + lanes <= numSamples; n += lanes)
        addSquare (d, hn::LoadU (d, x + n), power + n, first);
    for (; n < numSamples; ++n)
        rows::addSquareAt (x, power, n, first);
}

void sumOfSquaresRows (const float* const* x, int numChannels, float* power, int numSamples)
{
    for (int ch = 0; ch < numChannels; ++ch)
        addSquaresOf (x[ch], power, numSamples, ch == 0);
}

void minAndMaxRow (const float* data, int numSamples, float* min, float* max)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);
    auto low = hn::Set (d, HUGE_VALF), high = hn::Set (d, -HUGE_VALF);
    int n = 0;
    for (; n + lanes <= numSamples; n += lanes)
    {
        const auto v = hn::LoadU (d, data + n);
        low = hn::Min (low, v);
        high = hn::Max (high, v);
    }
    float lowest = hn::GetLane (hn::MinOfLanes (d, low)), highest = hn::GetLane (hn::MaxOfLanes (d, high));
    for (; n < numSamples; ++n)
    {
        lowest = std::min (lowest, data[n]);
        highest = std::max (highest, data[n]);
    }
    *min = lowest;
    *max = highest;
}

void autoGainRatioRows (const float* inputPower, const float* meanInputs, const float* meanClips, float* ratio, int numSamples, float silentPower, float lower,
    float upper)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);
    const auto silent = hn::Set (d, silentPower), low = hn::Set (d, lower), high = hn::Set (d, upper);
    int n = 0;
    for (; n + lanes <= numSamples; n += lanes)
    {
        const auto mc = hn::LoadU (d, meanClips + n);
        const auto steps = hn::And (hn::Gt (hn::LoadU (d, inputPower + n), silent), hn::Gt (mc, silent));
        // A clamp's comparisons, which give jlimit's result for every ratio but NaN; a NaN
        // comes only of means the factor does not step towards.
        const auto r = hn::Min (hn::Max (hn::Sqrt (hn::Div (hn::LoadU (d, meanInputs + n), mc)), low), high);
        hn::StoreU (hn::IfThenElseZero (steps, r), d, ratio + n);
    }
    for (; n < numSamples; ++n)
        ratio[n] = inputPower[n] > silentPower && meanClips[n] > silentPower ? std::min (std::max (std::sqrt (meanInputs[n] / meanClips[n]), lower), upper) : 0.0f;
}

void mixRows (const float* h, const float* dry, const float* blendDry, float* out, int numSamples, const float* mixRow, const float* bypassRow, float mix, float bypass)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);
    const auto one = hn::Set (d, 1.0f), largest = hn::Set (d, std::numeric_limits<float>::max());
    const auto mixValue = hn::Set (d, mix), bypassValue = hn::Set (d, bypass);
    int n = 0;
    for (; n + lanes <= numSamples; n += lanes)
    {
        const auto m = mixRow != nullptr ? hn::LoadU (d, mixRow + n) : mixValue;
        const auto b = mixRow != nullptr ? hn::LoadU (d, bypassRow + n) : bypassValue;
        const auto wet = hn::Add (hn::Mul (m, hn::LoadU (d, h + n)), hn::Mul (hn::Sub (one, m), hn::LoadU (d, blendDry + n)));
        const auto result = hn::Add (hn::Mul (b, hn::LoadU (d, dry + n)), hn::Mul (hn::Sub (one, b), wet));
        // Not finite fails the comparison, NaN too.
        hn::StoreU (hn::IfThenElseZero (hn::Le (hn::Abs (result), largest), result), d, out + n);
    }
    for (; n < numSamples; ++n)
    {
        const float m = mixRow != nullptr ? mixRow[n] : mix, b = mixRow != nullptr ? bypassRow[n] : bypass;
        out[n] = dsp::OutputStage::finiteOrSilence (dsp::OutputStage::mixOf (h[n], dry[n], blendDry[n], m, b));
    }
}
} // namespace kavex::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace kavex
{
HWY_EXPORT (boundGainAndPowerRows);
HWY_EXPORT (sumOfSquaresRows);
HWY_EXPORT (minAndMaxRow);
HWY_EXPORT (autoGainRatioRows);
HWY_EXPORT (mixRows);

void rows::boundGainAndPowerVectors (float* const* in, float* const* copy, float* const* x, int numChannels, float* power, int numSamples, float bound,
    const float* gainRow, float gain) noexcept
{
    HWY_DYNAMIC_DISPATCH (boundGainAndPowerRows)
    (in, copy, x, numChannels, power, numSamples, bound, gainRow, gain);
}

void rows::sumOfSquaresVectors (const float* const* x, int numChannels, float* power, int numSamples) noexcept
{
    HWY_DYNAMIC_DISPATCH (sumOfSquaresRows)
    (x, numChannels, power, numSamples);
}

void minAndMax (const float* data, int numSamples, float& min, float& max) noexcept
{
    HWY_DYNAMIC_DISPATCH (minAndMaxRow)
    (data, numSamples, &min, &max);
}

void autoGainRatios (const float* inputPower, const float* meanInputs, const float* meanClips, float* ratio, int numSamples, float silentPower, float lower,
    float upper) noexcept
{
    HWY_DYNAMIC_DISPATCH (autoGainRatioRows)
    (inputPower, meanInputs, meanClips, ratio, numSamples, silentPower, lower, upper);
}

void mixRow (const float* h, const float* dry, const float* blendDry, float* out, int numSamples, const float* mixRow, const float* bypassRow, float mix,
    float bypass) noexcept
{
    HWY_DYNAMIC_DISPATCH (mixRows)
    (h, dry, blendDry, out, numSamples, mixRow, bypassRow, mix, bypass);
}
} // namespace kavex
#endif

// Vector kernels of the audio path, through Highway: compiled for each instruction set
// Highway knows (SSE4, AVX2, AVX-512 on x86-64; NEON, SVE on aarch64) and dispatched at
// run time to the best one the machine has.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/VectorMath.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

HWY_BEFORE_NAMESPACE();
namespace kavex::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Applies op to every full vector of samples; a short tail goes through the same op in a
// padded vector, so that every sample gets the same arithmetic whatever the run length.
template <typename Op>
void forEachVector (float* data, int numSamples, const Op& op)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);
    int i = 0;

    for (; i + lanes <= numSamples; i += lanes)
        hn::StoreU (op (d, hn::LoadU (d, data + i)), d, data + i);

    if (i < numSamples)
    {
        HWY_ALIGN float tail[HWY_MAX_BYTES / sizeof (float)] = {};
        std::copy (data + i, data + numSamples, tail);
        hn::Store (op (d, hn::Load (d, tail)), d, tail);
        std::copy (tail, tail + (numSamples - i), data + i);
    }
}

void saturationCurve (float* data, int numSamples, float k, float kBias)
{
    const hn::ScalableTag<float> d;
    const auto vk = hn::Set (d, k);
    const auto vBias = hn::Set (d, kBias);
    // The offset comes from the same tanh as the samples, so that silence stays exactly 0.
    const auto offset = hn::Tanh (d, vBias);
    forEachVector (data, numSamples, [&] (auto tag, auto x)
        { return hn::Sub (hn::Tanh (tag, hn::MulAdd (vk, x, vBias)), offset); });
}

void saturationCurveRows (float* data, int numSamples, const float* k, const float* kBias, const float* offset)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);
    const auto curve = [&] (auto x, auto vk, auto vBias, auto vOffset)
    { return hn::Sub (hn::Tanh (d, hn::MulAdd (vk, x, vBias)), vOffset); };
    int i = 0;

    for (; i + lanes <= numSamples; i += lanes)
        hn::StoreU (curve (hn::LoadU (d, data + i), hn::LoadU (d, k + i), hn::LoadU (d, kBias + i), hn::LoadU (d, offset + i)), d, data + i);

    if (i < numSamples)
    {
        // The tail in padded vectors, through the same arithmetic as the full ones.
        HWY_ALIGN float x[HWY_MAX_BYTES / sizeof (float)] = {}, vk[HWY_MAX_BYTES / sizeof (float)] = {},
                                                 vBias[HWY_MAX_BYTES / sizeof (float)] = {}, vOffset[HWY_MAX_BYTES / sizeof (float)] = {};
        const int n = numSamples - i;
        std::copy (data + i, data + numSamples, x);
        std::copy (k + i, k + numSamples, vk);
        std::copy (kBias + i, kBias + numSamples, vBias);
        std::copy (offset + i, offset + numSamples, vOffset);
        hn::Store (curve (hn::Load (d, x), hn::Load (d, vk), hn::Load (d, vBias), hn::Load (d, vOffset)), d, x);
        std::copy (x, x + n, data + i);
    }
}

void exponential (float* data, int numSamples)
{
    const hn::ScalableTag<float> d;
    const auto lowest = hn::Set (d, -87.0f);
    const auto highest = hn::Set (d, 88.0f);
    forEachVector (data, numSamples, [&] (auto tag, auto x)
        { return hn::Exp (tag, hn::Min (hn::Max (x, lowest), highest)); });
}

void squaresAndPeak (const float* data, int numSamples, float* sumOfSquares, float* peak)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);
    auto sum = hn::Zero (d);
    auto top = hn::Set (d, -HUGE_VALF);
    int i = 0;

    for (; i + lanes <= numSamples; i += lanes)
    {
        const auto x = hn::LoadU (d, data + i);
        sum = hn::MulAdd (x, x, sum);
        top = hn::Max (top, x);
    }

    if (i < numSamples)
    {
        // Zeros past the end add nothing to the sum and are kept out of the peak.
        HWY_ALIGN float tail[HWY_MAX_BYTES / sizeof (float)] = {};
        std::copy (data + i, data + numSamples, tail);
        const auto x = hn::Load (d, tail);
        sum = hn::MulAdd (x, x, sum);
        top = hn::IfThenElse (hn::FirstN (d, (size_t) (numSamples - i)), hn::Max (top, x), top);
    }

    *sumOfSquares = hn::GetLane (hn::SumOfLanes (d, sum));
    *peak = hn::GetLane (hn::MaxOfLanes (d, top));
}
} // namespace kavex::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "VectorMath.h"

namespace kavex
{
HWY_EXPORT (saturationCurve);
HWY_EXPORT (saturationCurveRows);
HWY_EXPORT (exponential);
HWY_EXPORT (squaresAndPeak);

void applySaturationCurve (float* data, int numSamples, float k, float kBias) noexcept
{
    HWY_DYNAMIC_DISPATCH (saturationCurve)
    (data, numSamples, k, kBias);
}

void applySaturationCurve (float* data, int numSamples, const float* k, const float* kBias, const float* offset) noexcept
{
    HWY_DYNAMIC_DISPATCH (saturationCurveRows)
    (data, numSamples, k, kBias, offset);
}

void vectorTanh (float* data, int numSamples) noexcept
{
    applySaturationCurve (data, numSamples, 1.0f, 0.0f);
}

void vectorExp (float* data, int numSamples) noexcept
{
    HWY_DYNAMIC_DISPATCH (exponential)
    (data, numSamples);
}

void sumOfSquaresAndPeak (const float* data, int numSamples, float& sumOfSquares, float& peak) noexcept
{
    HWY_DYNAMIC_DISPATCH (squaresAndPeak)
    (data, numSamples, &sumOfSquares, &peak);
}
} // namespace kavex
#endif

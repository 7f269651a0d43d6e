// Vector kernels of the audio path, through Highway: compiled for each instruction set
// Highway knows (SSE4, AVX2, AVX-512 on x86-64; NEON, SVE on aarch64) and dispatched at
// run time to the best one the machine has.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/VectorMath.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "VectorMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

HWY_BEFORE_NAMESPACE();
namespace kavex::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Applies op to every full vector of samples of the widest width, then to what is left in
// narrower vectors, and a last short piece through a padded vector of four lanes: every
// sample gets the same arithmetic whatever the run length, and the short runs of small
// blocks are not padded out to the widest vector.
template <class D, typename Op>
HWY_INLINE int forEachVectorOf (D d, float* data, int i, int numSamples, const Op& op)
{
    const auto lanes = (int) hn::Lanes (d);
    for (; i + lanes <= numSamples; i += lanes)
        hn::StoreU (op (d, hn::LoadU (d, data + i)), d, data + i);
    return i;
}

// Up to four values in a vector of four lanes, put in lane by lane: valueAt (lane) where
// has (lane), else 0. Stored one by one into a buffer and loaded whole, the load would
// wait for the stores.
template <typename Has, typename ValueAt>
HWY_INLINE hn::Vec<hn::CappedTag<float, 4>> fourLanes (const Has& has, const ValueAt& valueAt)
{
    const hn::CappedTag<float, 4> d4;
    const auto at = [&] (int lane)
    { return has (lane) ? hn::Set (d4, valueAt (lane)) : hn::Zero (d4); };
    auto v = at (0);
    for (int lane = 1; lane < 4; ++lane)
        v = hn::IfThenElse (hn::FirstN (d4, (size_t) lane), v, at (lane));
    return v;
}

template <typename Op>
HWY_INLINE void forEachVector (float* data, int numSamples, const Op& op)
{
    const hn::ScalableTag<float> d;
    const hn::CappedTag<float, 4> d4;
    int i = forEachVectorOf (d, data, 0, numSamples, op);
    i = forEachVectorOf (hn::CappedTag<float, 8>(), data, i, numSamples, op);
    i = forEachVectorOf (d4, data, i, numSamples, op);

    if (i < numSamples)
    {
        // The last one to three samples.
        const int count = numSamples - i;
        const auto x = fourLanes ([count] (int lane) { return lane < count; }, [data, i] (int lane) { return data[i + lane]; });
        HWY_ALIGN float tail[4];
        hn::Store (op (d4, x), d4, tail);
        for (int j = 0; j < count; ++j)
            data[i + j] = tail[j];
    }
}

// The same for two runs of the same length side by side, so that their vectors' long
// dependency chains overlap where a run is only a vector or two long (small blocks).
template <class D, typename Op>
HWY_INLINE int forEachVectorPairOf (D d, float* a, float* b, int i, int numSamples, const Op& op)
{
    const auto lanes = (int) hn::Lanes (d);
    for (; i + lanes <= numSamples; i += lanes)
    {
        const auto x = hn::LoadU (d, a + i), y = hn::LoadU (d, b + i);
        hn::StoreU (op (d, x), d, a + i);
        hn::StoreU (op (d, y), d, b + i);
    }
    return i;
}

// Runs shorter than a vector, a's samples in its lower half and b's in its upper half: one
// op where two half-empty ones would go, lane for lane the same arithmetic.
template <class D, typename Op>
HWY_INLINE int forEachHalvesOf (D d, float* a, float* b, int i, int numSamples, const Op& op)
{
#if HWY_TARGET != HWY_SCALAR
    const hn::Half<D> dh;
    const auto lanes = (int) hn::Lanes (dh);
    for (; i + lanes <= numSamples; i += lanes)
    {
        const auto both = op (d, hn::Combine (d, hn::LoadU (dh, b + i), hn::LoadU (dh, a + i)));
        hn::StoreU (hn::LowerHalf (dh, both), dh, a + i);
        hn::StoreU (hn::UpperHalf (dh, both), dh, b + i);
    }
#else
    (void) d, (void) a, (void) b, (void) numSamples, (void) op;
#endif
    return i;
}

template <typename Op>
HWY_INLINE void forEachVectorPair (float* a, float* b, int numSamples, const Op& op)
{
    const hn::ScalableTag<float> d;
    int i = forEachVectorPairOf (d, a, b, 0, numSamples, op);
    i = forEachHalvesOf (d, a, b, i, numSamples, op);
    if constexpr (hn::MaxLanes (hn::ScalableTag<float>()) > 8)
        i = forEachHalvesOf (hn::CappedTag<float, 8>(), a, b, i, numSamples, op);
    i = forEachHalvesOf (hn::CappedTag<float, 4>(), a, b, i, numSamples, op);
    forEachVector (a + i, numSamples - i, op);
    forEachVector (b + i, numSamples - i, op);
}

void saturationCurve (float* data, int numSamples, float k, float kBias)
{
    const hn::ScalableTag<float> d;
    // The offset comes from the same tanh as the samples, so that silence stays exactly 0.
    const float offset = hn::GetLane (hn::Tanh (d, hn::Set (d, kBias)));
    forEachVector (data, numSamples, [&] (auto tag, auto x)
        { return hn::Sub (hn::Tanh (tag, hn::MulAdd (hn::Set (tag, k), x, hn::Set (tag, kBias))), hn::Set (tag, offset)); });
}

// The same with tanh (kBias) worked out before, by vectorTanh.
void saturationCurveWithOffset (float* data, int numSamples, float k, float kBias, float offsetValue)
{
    forEachVector (data, numSamples, [&] (auto tag, auto x)
        { return hn::Sub (hn::Tanh (tag, hn::MulAdd (hn::Set (tag, k), x, hn::Set (tag, kBias))), hn::Set (tag, offsetValue)); });
}

void saturationCurveWithOffsetPair (float* a, float* b, int numSamples, float k, float kBias, float offsetValue)
{
    forEachVectorPair (a, b, numSamples, [&] (auto tag, auto x)
        { return hn::Sub (hn::Tanh (tag, hn::MulAdd (hn::Set (tag, k), x, hn::Set (tag, kBias))), hn::Set (tag, offsetValue)); });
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

// The same with the rows per base-rate sample, each value held for factor samples (a power
// of two): the held values are taken from the rows in the vector itself, so that they need
// not be written out first. On kRuns runs of numSamples at once, each vector of held values
// built once for all of them: every run as on its own.
template <int kRuns>
void saturationCurveHeldRowsOf (float* const* runs, int numSamples, const float* k, const float* kBias, const float* offset, int factor)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);
    const auto curve = [&] (auto x, auto vk, auto vBias, auto vOffset)
    { return hn::Sub (hn::Tanh (d, hn::MulAdd (vk, x, vBias)), vOffset); };
    const auto apply = [&] (int i, auto vk, auto vBias, auto vOffset)
    {
        for (int r = 0; r < kRuns; ++r)
            hn::StoreU (curve (hn::LoadU (d, runs[r] + i), vk, vBias, vOffset), d, runs[r] + i);
    };
    constexpr int kMaxLanes = (int) (HWY_MAX_BYTES / sizeof (float));
    const int numBase = numSamples / factor;
    int shift = 0;
    while ((1 << shift) < factor)
        ++shift;
    // Lane j of a vector takes the value of base sample j / factor after the vector's first.
    const hn::RebindToSigned<decltype (d)> di;
    const auto spread = hn::IndicesFromVec (d, hn::ShiftRightSame (hn::Iota (di, 0), shift));
    const int basePerVector = std::max (1, lanes / factor);
    int i = 0;

    for (; i + lanes <= numSamples; i += lanes)
    {
        const int base = i >> shift;
        if (lanes <= factor)
        {
            apply (i, hn::Set (d, k[base]), hn::Set (d, kBias[base]), hn::Set (d, offset[base]));
        }
        else if (base + lanes <= numBase)
        {
            apply (i, hn::TableLookupLanes (hn::LoadU (d, k + base), spread), hn::TableLookupLanes (hn::LoadU (d, kBias + base), spread),
                hn::TableLookupLanes (hn::LoadU (d, offset + base), spread));
        }
        else
        {
            // Near the rows' end a whole vector of them would read past it.
            HWY_ALIGN float vk[kMaxLanes] = {}, vBias[kMaxLanes] = {}, vOffset[kMaxLanes] = {};
            std::copy (k + base, k + base + basePerVector, vk);
            std::copy (kBias + base, kBias + base + basePerVector, vBias);
            std::copy (offset + base, offset + base + basePerVector, vOffset);
            apply (i, hn::TableLookupLanes (hn::Load (d, vk), spread), hn::TableLookupLanes (hn::Load (d, vBias), spread),
                hn::TableLookupLanes (hn::Load (d, vOffset), spread));
        }
    }

    if (i < numSamples)
    {
        // The tail in padded vectors, through the same arithmetic as the full ones.
        HWY_ALIGN float x[kMaxLanes] = {}, vk[kMaxLanes] = {}, vBias[kMaxLanes] = {}, vOffset[kMaxLanes] = {};
        const int n = numSamples - i;
        for (int j = 0; j < n; ++j)
        {
            const int base = (i + j) >> shift;
            vk[j] = k[base];
            vBias[j] = kBias[base];
            vOffset[j] = offset[base];
        }
        const auto heldK = hn::Load (d, vk), heldBias = hn::Load (d, vBias), heldOffset = hn::Load (d, vOffset);
        for (int r = 0; r < kRuns; ++r)
        {
            std::copy (runs[r] + i, runs[r] + numSamples, x);
            hn::Store (curve (hn::Load (d, x), heldK, heldBias, heldOffset), d, x);
            std::copy (x, x + n, runs[r] + i);
        }
    }
}

void saturationCurveHeldRows (float* data, int numSamples, const float* k, const float* kBias, const float* offset, int factor)
{
    saturationCurveHeldRowsOf<1> (&data, numSamples, k, kBias, offset, factor);
}

void saturationCurveHeldRowsPair (float* a, float* b, int numSamples, const float* k, const float* kBias, const float* offset, int factor)
{
    float* const runs[2] = { a, b };
    saturationCurveHeldRowsOf<2> (runs, numSamples, k, kBias, offset, factor);
}

// Kept unfused where FMA exists, so that every instruction set rounds alike.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
// The mean of the excess along the line from a to b, given their excesses and regions
// (-1, 0 or 1): within one region the excess is linear, so the mean of its ends; across
// regions (E (b) - E (a)) / (b - a) with E = e^2 / 2, which is continuous everywhere.
template <class D, class V>
V meanExcessAlong (D d, V a, V b, V ea, V eb, V regionA, V regionB)
{
    const auto one = hn::Set (d, 1.0f);
    const auto half = hn::Set (d, 0.5f);
    const auto same = hn::Eq (regionA, regionB);
    const auto across = hn::Div (hn::Mul (half, hn::Sub (hn::Mul (eb, eb), hn::Mul (ea, ea))), hn::IfThenElse (same, one, hn::Sub (b, a)));
    return hn::IfThenElse (same, hn::Mul (half, hn::Add (ea, eb)), across);
}

// x - q m, with m the mean excess over the window from the midpoint with the sample
// before to the midpoint with the sample after: the mean of its two halves' means.
template <class D, class V>
V clipCentred (D d, V before, V x, V after, V q, V threshold)
{
    // Most windows lie below the threshold. With the three samples within it, both
    // midpoints are too (|a + b| <= 2T rounds to at most 2T, and halving is exact), every
    // excess is +0 and the mean too, and x passes exactly as the full form would pass it;
    // this test takes a third of the operations of computing those excesses.
    const auto peak = hn::Max (hn::Abs (before), hn::Max (hn::Abs (x), hn::Abs (after)));
    if (hn::AllTrue (d, hn::Le (peak, threshold)))
        return x;

    const auto zero = hn::Zero (d);
    const auto one = hn::Set (d, 1.0f);
    const auto half = hn::Set (d, 0.5f);
    const auto negative = hn::Neg (threshold);
    const auto excess = [&] (V v)
    { return hn::Sub (v, hn::Min (hn::Max (v, negative), threshold)); };
    const auto regionOf = [&] (V e)
    { return hn::Sub (hn::IfThenElseZero (hn::Gt (e, zero), one), hn::IfThenElseZero (hn::Lt (e, zero), one)); };

    const auto left = hn::Mul (half, hn::Add (before, x));
    const auto right = hn::Mul (half, hn::Add (x, after));
    const auto ex = excess (x), eLeft = excess (left), eRight = excess (right);
    // A window is within one region (-1, 0 or 1) when its smallest and largest excess are
    // both above 0, both below it or equal: the same tests as comparing the three regions,
    // in a few vector operations and fewer on masks. A sample on either side past the
    // threshold may still leave its midpoint below it: all three excesses are then 0.
    const auto lowest = hn::Min (hn::Min (eLeft, ex), eRight), highest = hn::Max (hn::Max (eLeft, ex), eRight);
    const auto equal = hn::Eq (lowest, highest);
    if (hn::AllTrue (d, hn::And (equal, hn::Eq (lowest, zero))))
        return x;

    // Only a window that crosses the threshold needs the divisions; without one in any
    // lane (each end in the same region as x) both halves take their linear means, as the
    // full form would choose for them.
    if (hn::AllTrue (d, hn::Or (equal, hn::Or (hn::Gt (lowest, zero), hn::Lt (highest, zero)))))
    {
        const auto linear = hn::Add (hn::Mul (half, hn::Add (eLeft, ex)), hn::Mul (half, hn::Add (ex, eRight)));
        return hn::Sub (x, hn::Mul (q, hn::Mul (half, linear)));
    }

    const auto rx = regionOf (ex), rLeft = regionOf (eLeft), rRight = regionOf (eRight);
    const auto mean = hn::Mul (half, hn::Add (meanExcessAlong (d, left, x, eLeft, ex, rLeft, rx), meanExcessAlong (d, x, right, ex, eRight, rx, rRight)));
    return hn::Sub (x, hn::Mul (q, mean));
}
#pragma GCC pop_options

// Output n is the clip of input n - 1, whose window reaches input n. Runs backwards, so
// that each vector still reads its unchanged earlier samples; the run's start, which reads
// the two inputs kept from the last run, goes through padded vectors with the same
// arithmetic.
template <class D, typename ControlsAt>
void clipRun (D d, float* data, int numSamples, float* history, const ControlsAt& controlsAt)
{
    constexpr int kMaxLanes = (int) (HWY_MAX_BYTES / sizeof (float));
    const auto lanes = (int) hn::Lanes (d);
    const float nextHistory[2] = { numSamples >= 2 ? data[numSamples - 2] : history[1], data[numSamples - 1] };
    int i = numSamples - lanes;

    for (; i >= 2; i -= lanes)
    {
        const auto [q, threshold] = controlsAt (d, i);
        hn::StoreU (clipCentred (d, hn::LoadU (d, data + i - 2), hn::LoadU (d, data + i - 1), hn::LoadU (d, data + i), q, threshold), d, data + i);
    }

    // At most lanes + 1 samples are left.
    const int head = i + lanes;
    if (head == lanes)
    {
        // Exactly one vector (every run of a whole number of vectors ends so): its two
        // earlier windows are built in registers. Copied into a buffer and loaded back at
        // an offset, they would wait for the copy's stores, which for a short run cost more
        // than the clip itself.
        const hn::RebindToSigned<D> di;
        const auto iota = hn::Iota (di, 0);
        const auto x = hn::LoadU (d, data);
        const auto shifted = [&] (int by)
        { return hn::TableLookupLanes (x, hn::IndicesFromVec (d, hn::Max (hn::Sub (iota, hn::Set (di, by)), hn::Zero (di)))); };
        const auto first = hn::FirstN (d, 1), firstTwo = hn::FirstN (d, 2);
        const auto before = hn::IfThenElse (first, hn::Set (d, history[1]), shifted (1));
        const auto twoBefore = hn::IfThenElse (first, hn::Set (d, history[0]), hn::IfThenElse (firstTwo, hn::Set (d, history[1]), shifted (2)));
        const auto [q, threshold] = controlsAt (d, 0);
        hn::StoreU (clipCentred (d, twoBefore, before, x, q, threshold), d, data);
        history[0] = nextHistory[0];
        history[1] = nextHistory[1];
        return;
    }

    HWY_ALIGN float x[2 * kMaxLanes + 2] = {}, out[2 * kMaxLanes] = {};
    x[0] = history[0];
    x[1] = history[1];
    std::copy (data, data + head, x + 2);
    for (int j = 0; j < head; j += lanes)
    {
        const auto [q, threshold] = controlsAt.head (d, j, head);
        hn::StoreU (clipCentred (d, hn::LoadU (d, x + j), hn::LoadU (d, x + j + 1), hn::LoadU (d, x + j + 2), q, threshold), d, out + j);
    }
    std::copy (out, out + head, data);

    history[0] = nextHistory[0];
    history[1] = nextHistory[1];
}

// The clip's controls for the vector at i, and for the padded vector at j of the run's
// first count samples.
struct ConstantClip
{
    float q, threshold;
    template <class D>
    auto operator() (D d, int) const { return std::pair{ hn::Set (d, q), hn::Set (d, threshold) }; }
    template <class D>
    auto head (D d, int, int) const { return (*this) (d, 0); }
};

struct ClipRows
{
    const float *q, *threshold;
    template <class D>
    auto operator() (D d, int i) const { return std::pair{ hn::LoadU (d, q + i), hn::LoadU (d, threshold + i) }; }
    template <class D>
    auto head (D d, int j, int count) const
    {
        HWY_ALIGN float vq[HWY_MAX_BYTES / sizeof (float)] = {}, vt[HWY_MAX_BYTES / sizeof (float)] = {};
        const int end = std::min (count, j + (int) hn::Lanes (d));
        std::copy (q + j, q + end, vq);
        std::copy (threshold + j, threshold + end, vt);
        return std::pair{ hn::Load (d, vq), hn::Load (d, vt) };
    }
};

// A run shorter than the widest vector (a small block's) goes through the narrowest vectors
// it fills, rather than one padded vector of the widest, whose padding would also send it
// down the path for windows that cross the threshold.
template <typename ControlsAt>
void clipAnyRun (float* data, int numSamples, float* history, const ControlsAt& controlsAt)
{
    const hn::ScalableTag<float> d;
    if (numSamples <= 0)
        return;
    if (numSamples >= (int) hn::Lanes (d))
        clipRun (d, data, numSamples, history, controlsAt);
    else if (numSamples >= 8)
        clipRun (hn::CappedTag<float, 8>(), data, numSamples, history, controlsAt);
    else if (numSamples >= 4)
        clipRun (hn::CappedTag<float, 4>(), data, numSamples, history, controlsAt);
    else
        clipRun (hn::CappedTag<float, 2>(), data, numSamples, history, controlsAt);
}

void antialiasedClipConstant (float* data, int numSamples, float* history, float q, float threshold)
{
    clipAnyRun (data, numSamples, history, ConstantClip{ q, threshold });
}

void antialiasedClipRows (float* data, int numSamples, float* history, const float* q, const float* threshold)
{
    clipAnyRun (data, numSamples, history, ClipRows{ q, threshold });
}

// The inverse tilt's first-order recursion y[n] = pole y[n-1] + step (x[n] - x[n-1])
// + fromInput x[n-1], in place. Its input part goes first, backwards, so that each vector
// still reads its unchanged previous samples. The recursion then runs a vector at a time as
// a block recursion: each lane composes the one-poles before it in log2 (lanes) steps of a
// prefix scan (y = a y' + u after (a', u') is y = a a' y'' + (a u' + u)), and the vector's
// last output carries into the next. It rounds unlike the sample-by-sample form. Near a
// pole of 1 (the bright tone's) a power of the pole rounded the same way in every vector
// would act as a slightly different pole, with a gain at low frequencies off by thousands
// of times that rounding: the products of the poles that carry the last output into each
// lane are worked out in double and rounded once, so that each vector carries what the
// float poles' own products are.
template <typename CoefficientsAt>
void inverseTiltRun (float* data, int numSamples, float* lastInput, float* lastOutput, const CoefficientsAt& at)
{
    if (numSamples <= 0)
        return;

    const hn::CappedTag<float, 16> d;
    constexpr int kMaxLanes = 16;
    const auto lanes = (int) hn::Lanes (d);
    const float nextLastInput = data[numSamples - 1];

    if (numSamples < lanes)
    {
        // Shorter than a vector (small blocks): sample by sample, with the same fused
        // steps as a vector's first lane, costs less than padding and scanning one.
        const hn::CappedTag<float, 1> d1;
        auto before = hn::Set (d1, *lastInput), y = hn::Set (d1, *lastOutput);
        for (int n = 0; n < numSamples; ++n)
        {
            const auto x = hn::Set (d1, data[n]);
            const auto u = hn::MulAdd (hn::Set (d1, at.stepAt (n)), hn::Sub (x, before), hn::Mul (hn::Set (d1, at.fromInputAt (n)), before));
            y = hn::MulAdd (hn::Set (d1, at.poleAt (n)), y, u);
            data[n] = hn::GetLane (y);
            before = x;
        }
        *lastInput = nextLastInput;
        *lastOutput = hn::GetLane (y);
        return;
    }
    // The sample before a padded last vector, read before a full vector's store over it.
    const float lastSampleBefore = data[numSamples / lanes * lanes - 1];

    // The lane s below each lane (itself where there is none: masked off).
    const hn::RebindToSigned<decltype (d)> di;
    const auto iota = hn::Iota (di, 0);
    int numSteps = 0;
    for (int s = 1; s < lanes; s *= 2)
        ++numSteps;
    const auto lanesBelow = [&] (int k)
    { return hn::IndicesFromVec (d, hn::Max (hn::Sub (iota, hn::Set (di, 1 << k)), hn::Zero (di))); };
    const auto broadcastLast = hn::IndicesFromVec (d, hn::Set (di, lanes - 1));
    const auto one = hn::Set (d, 1.0f);

    const auto step = [&] (auto u, auto a, int at0, int count)
    {
        for (int k = 0; k < numSteps; ++k)
        {
            const auto idx = lanesBelow (k);
            const auto below = hn::Not (hn::FirstN (d, (size_t) 1 << k));
            const auto uBelow = hn::IfThenElseZero (below, hn::TableLookupLanes (u, idx));
            if constexpr (CoefficientsAt::kConstant)
            {
                u = hn::MulAdd (hn::Set (d, at.lanePowers[(1 << k) - 1]), uBelow, u);
            }
            else
            {
                const auto aBelow = hn::IfThenElse (below, hn::TableLookupLanes (a, idx), one);
                u = hn::MulAdd (a, uBelow, u);
                a = hn::Mul (a, aBelow);
            }
        }
        if constexpr (CoefficientsAt::kConstant)
        {
            a = hn::LoadU (d, at.lanePowers);
        }
        else
        {
            HWY_ALIGN float carry[kMaxLanes];
            double product = 1.0;
            for (int j = 0; j < lanes; ++j)
            {
                product *= j < count ? (double) at.poles[at0 + j] : 1.0;
                carry[j] = (float) product;
            }
            a = hn::Load (d, carry);
        }
        return std::pair{ u, a };
    };

    // The input part of a vector: its samples and the ones before them.
    const auto inputPart = [&] (auto x, auto before, int at0, int count)
    { return hn::MulAdd (at.step (d, at0, count), hn::Sub (x, before), hn::Mul (at.fromInput (d, at0, count), before)); };

    // The input part in the same loop as the recursion, each vector's samples and the ones
    // before them loaded ahead of the store over them, rather than in a pass of its own.
    // The first vector's samples before reach back to the last run's.
    auto x = hn::LoadU (d, data);
    auto before = hn::IfThenElse (hn::FirstN (d, 1), hn::Set (d, *lastInput), hn::TableLookupLanes (x, lanesBelow (0)));
    auto previous = hn::Set (d, *lastOutput);
    int n = 0;
    for (; n + lanes <= numSamples; n += lanes)
    {
        const auto [u, a] = step (inputPart (x, before, n, 0), at.pole (d, n), n, lanes);
        const auto y = hn::MulAdd (a, previous, u);
        if (n + 2 * lanes <= numSamples)
        {
            x = hn::LoadU (d, data + n + lanes);
            before = hn::LoadU (d, data + n + lanes - 1);
        }
        hn::StoreU (y, d, data + n);
        previous = hn::TableLookupLanes (y, broadcastLast);
    }
    if (n < numSamples)
    {
        // A padded vector; lanes past the end take no input and are not read.
        HWY_ALIGN float u[kMaxLanes] = {}, b[kMaxLanes] = {};
        const int count = numSamples - n;
        std::copy (data + n, data + numSamples, u);
        b[0] = lastSampleBefore;
        std::copy (data + n, data + numSamples - 1, b + 1);
        const auto [scanned, a] = step (inputPart (hn::Load (d, u), hn::Load (d, b), n, count), hn::IfThenElse (hn::FirstN (d, (size_t) count), at.pole (d, n, count), one), n, count);
        hn::Store (hn::MulAdd (a, previous, scanned), d, u);
        std::copy (u, u + count, data + n);
        previous = hn::Set (d, u[count - 1]);
    }

    *lastInput = nextLastInput;
    *lastOutput = hn::GetLane (previous);
}

struct ConstantTilt
{
    static constexpr bool kConstant = true;
    float stepValue, fromInputValue, poleValue;
    const float* lanePowers;
    const float* poles = nullptr;
    using D = hn::CappedTag<float, 16>;
    auto step (D d, int, int = 0) const { return hn::Set (d, stepValue); }
    auto fromInput (D d, int, int = 0) const { return hn::Set (d, fromInputValue); }
    auto pole (D d, int, int = 0) const { return hn::Set (d, poleValue); }
    float stepAt (int) const { return stepValue; }
    float fromInputAt (int) const { return fromInputValue; }
    float poleAt (int) const { return poleValue; }
};

// Rows per sample; a count asks for a padded vector of that many from i.
struct TiltRows
{
    static constexpr bool kConstant = false;
    float poleValue = 0.0f;
    const float *steps, *fromInputs, *poles;
    using D = hn::CappedTag<float, 16>;
    static auto load (D d, const float* row, int i, int count)
    {
        if (count == 0)
            return hn::LoadU (d, row + i);
        HWY_ALIGN float padded[16] = {};
        std::copy (row + i, row + i + count, padded);
        return hn::Load (d, padded);
    }
    auto step (D d, int i, int count = 0) const { return load (d, steps, i, count); }
    auto fromInput (D d, int i, int count = 0) const { return load (d, fromInputs, i, count); }
    auto pole (D d, int i, int count = 0) const { return load (d, poles, i, count); }
    float stepAt (int i) const { return steps[i]; }
    float fromInputAt (int i) const { return fromInputs[i]; }
    float poleAt (int i) const { return poles[i]; }
};

void inverseTiltConstant (float* data, int numSamples, float* lastInput, float* lastOutput, float step, float fromInput, const float* lanePowers)
{
    inverseTiltRun (data, numSamples, lastInput, lastOutput, ConstantTilt{ step, fromInput, lanePowers[0], lanePowers });
}

// Both channels with the same constant coefficients; runs shorter than a vector go sample
// by sample for both channels in one loop, so that their recursions overlap, with the
// steps of the one-channel form.
void inverseTiltConstantPair (float* a, float* b, int numSamples, float* lastInput, float* lastOutput, float step, float fromInput, const float* lanePowers)
{
    const ConstantTilt tilt{ step, fromInput, lanePowers[0], lanePowers };
    if (numSamples <= 0 || numSamples >= (int) hn::Lanes (hn::CappedTag<float, 16>()))
    {
        inverseTiltRun (a, numSamples, lastInput, lastOutput, tilt);
        inverseTiltRun (b, numSamples, lastInput + 1, lastOutput + 1, tilt);
        return;
    }

    const hn::CappedTag<float, 1> d1;
    const auto vStep = hn::Set (d1, step), vFromInput = hn::Set (d1, fromInput), vPole = hn::Set (d1, lanePowers[0]);
    auto beforeA = hn::Set (d1, lastInput[0]), yA = hn::Set (d1, lastOutput[0]);
    auto beforeB = hn::Set (d1, lastInput[1]), yB = hn::Set (d1, lastOutput[1]);
    for (int n = 0; n < numSamples; ++n)
    {
        const auto xA = hn::Set (d1, a[n]), xB = hn::Set (d1, b[n]);
        yA = hn::MulAdd (vPole, yA, hn::MulAdd (vStep, hn::Sub (xA, beforeA), hn::Mul (vFromInput, beforeA)));
        yB = hn::MulAdd (vPole, yB, hn::MulAdd (vStep, hn::Sub (xB, beforeB), hn::Mul (vFromInput, beforeB)));
        a[n] = hn::GetLane (yA);
        b[n] = hn::GetLane (yB);
        beforeA = xA;
        beforeB = xB;
    }
    lastInput[0] = hn::GetLane (beforeA);
    lastInput[1] = hn::GetLane (beforeB);
    lastOutput[0] = hn::GetLane (yA);
    lastOutput[1] = hn::GetLane (yB);
}

void inverseTiltRows (float* data, int numSamples, float* lastInput, float* lastOutput, const float* step, const float* fromInput, const float* pole)
{
    inverseTiltRun (data, numSamples, lastInput, lastOutput, TiltRows{ 0.0f, step, fromInput, pole });
}

// The settled stage's three passes over both channels behind one dispatch: a short run
// (a small block's) pays for its calls more than for its samples.
void settledStagePair (float* left, float* right, int numSamples, const SettledCurve& curve, const SettledInverseTilt& tilt, const SettledClip& clip)
{
    saturationCurveWithOffsetPair (left, right, numSamples, curve.k, curve.kBias, curve.offset);
    inverseTiltConstantPair (left, right, numSamples, tilt.lastInputs, tilt.lastOutputs, tilt.step, tilt.fromInput, tilt.powers->lanePowers);
    antialiasedClipConstant (left, numSamples, clip.histories[0], clip.q, clip.threshold);
    antialiasedClipConstant (right, numSamples, clip.histories[1], clip.q, clip.threshold);
}

// exp for arguments from -87 to 88, others taken as the nearer end.
template <class D>
HWY_INLINE hn::Vec<D> expWithinRange (D d, hn::Vec<D> x)
{
    return hn::Exp (d, hn::Min (hn::Max (x, hn::Set (d, -87.0f)), hn::Set (d, 88.0f)));
}

void exponential (float* data, int numSamples)
{
    forEachVector (data, numSamples, [&] (auto tag, auto x)
        { return expWithinRange (tag, x); });
}

// The heat of each sample, 1 - exp (-|h - dry| slope), as exponential and a pass of 1 - e
// would give it; the sum of the heats' squares and their peak, taken lane by lane over the
// widest vectors, with a last padded one, then across the lanes (or, for one or two
// samples, as their squares' sum and the larger): one pass over the rows, for one or two
// channels in one call.
template <class D>
HWY_INLINE hn::Vec<D> heatOf (D d, hn::Vec<D> h, hn::Vec<D> dry, float slope)
{
    return hn::Sub (hn::Set (d, 1.0f), expWithinRange (d, hn::Mul (hn::Abs (hn::Sub (h, dry)), hn::Set (d, -slope))));
}

void heatSquaresAndPeakOf (const float* h, const float* dry, int numSamples, float slope, float* sumOfSquares, float* peak)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);
    auto sum = hn::Zero (d);
    auto top = hn::Set (d, -HUGE_VALF);
    int i = 0;

    for (; i + lanes <= numSamples; i += lanes)
    {
        const auto e = heatOf (d, hn::LoadU (d, h + i), hn::LoadU (d, dry + i), slope);
        sum = hn::MulAdd (e, e, sum);
        top = hn::Max (top, e);
    }

    if (i < numSamples)
    {
        // Zeros past the end heat to 0, add nothing to the sum and are kept out of the
        // peak. Where the instruction set has masked loads they leave the rest of the
        // vector zero; elsewhere the samples go through a buffer.
        const auto valid = hn::FirstN (d, (size_t) (numSamples - i));
#if HWY_TARGET <= HWY_AVX2
        const auto e = heatOf (d, hn::MaskedLoad (valid, d, h + i), hn::MaskedLoad (valid, d, dry + i), slope);
#else
        HWY_ALIGN float tailH[HWY_MAX_BYTES / sizeof (float)] = {}, tailDry[HWY_MAX_BYTES / sizeof (float)] = {};
        std::copy (h + i, h + numSamples, tailH);
        std::copy (dry + i, dry + numSamples, tailDry);
        const auto e = heatOf (d, hn::Load (d, tailH), hn::Load (d, tailDry), slope);
#endif
        sum = hn::MulAdd (e, e, sum);
        top = hn::IfThenElse (valid, hn::Max (top, e), top);
    }

    *sumOfSquares = hn::GetLane (hn::SumOfLanes (d, sum));
    *peak = hn::GetLane (hn::MaxOfLanes (d, top));
}

void heatSquaresAndPeak (const float* const* h, const float* const* dry, int numChannels, int numSamples, float slope, float* sumsOfSquares, float* peaks)
{
    if (numSamples > 2)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            heatSquaresAndPeakOf (h[ch], dry[ch], numSamples, slope, sumsOfSquares + ch, peaks + ch);
        return;
    }

    const hn::CappedTag<float, 4> d4;
    if (numSamples == 1)
    {
        // One sample a channel, the smallest blocks: channel ch's in lane ch, the other
        // lanes ignored.
        auto hv = hn::Set (d4, h[0][0]), dryv = hn::Set (d4, dry[0][0]);
        if (numChannels > 1)
        {
            hv = hn::InsertLane (hv, 1, h[1][0]);
            dryv = hn::InsertLane (dryv, 1, dry[1][0]);
        }
        const auto e = heatOf (d4, hv, dryv, slope);
        const auto squares = hn::Mul (e, e);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            sumsOfSquares[ch] = hn::ExtractLane (squares, (size_t) ch);
            peaks[ch] = hn::ExtractLane (e, (size_t) ch);
        }
        return;
    }

    // Two samples a channel (small blocks): all of them through one exponential,
    // channel ch's sample n in lane 2 ch + n. Two squares add up to the same float in
    // either order.
    const auto has = [numChannels] (int lane)
    { return lane / 2 < numChannels; };
    const auto lanesOf = [&has] (const float* const* rows)
    { return fourLanes (has, [rows] (int lane) { return rows[lane / 2][lane % 2]; }); };
    HWY_ALIGN float heats[4], squares[4];
    const auto e = heatOf (d4, lanesOf (h), lanesOf (dry), slope);
    hn::Store (e, d4, heats);
    // The squares rounded on their own before their sum, as in the vector sum.
    hn::Store (hn::Mul (e, e), d4, squares);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        sumsOfSquares[ch] = squares[2 * ch] + squares[2 * ch + 1];
        peaks[ch] = std::max (heats[2 * ch], heats[2 * ch + 1]);
    }
}
} // namespace kavex::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace kavex
{
HWY_EXPORT (saturationCurve);
HWY_EXPORT (saturationCurveRows);
HWY_EXPORT (saturationCurveHeldRows);
HWY_EXPORT (saturationCurveHeldRowsPair);
HWY_EXPORT (saturationCurveWithOffset);
HWY_EXPORT (saturationCurveWithOffsetPair);
HWY_EXPORT (antialiasedClipConstant);
HWY_EXPORT (antialiasedClipRows);
HWY_EXPORT (exponential);
HWY_EXPORT (inverseTiltConstant);
HWY_EXPORT (inverseTiltConstantPair);
HWY_EXPORT (inverseTiltRows);
HWY_EXPORT (settledStagePair);
HWY_EXPORT (heatSquaresAndPeak);

void applySaturationCurve (float* data, int numSamples, float k, float kBias) noexcept
{
    HWY_DYNAMIC_DISPATCH (saturationCurve)
    (data, numSamples, k, kBias);
}

void applySaturationCurve (float* data, int numSamples, float k, float kBias, float offset) noexcept
{
    HWY_DYNAMIC_DISPATCH (saturationCurveWithOffset)
    (data, numSamples, k, kBias, offset);
}

void applySaturationCurve (float* left, float* right, int numSamples, float k, float kBias, float offset) noexcept
{
    HWY_DYNAMIC_DISPATCH (saturationCurveWithOffsetPair)
    (left, right, numSamples, k, kBias, offset);
}

void applySaturationCurve (float* data, int numSamples, const float* k, const float* kBias, const float* offset) noexcept
{
    HWY_DYNAMIC_DISPATCH (saturationCurveRows)
    (data, numSamples, k, kBias, offset);
}

void applySaturationCurve (float* data, int numSamples, const float* k, const float* kBias, const float* offset, int samplesPerValue) noexcept
{
    HWY_DYNAMIC_DISPATCH (saturationCurveHeldRows)
    (data, numSamples, k, kBias, offset, samplesPerValue);
}

void applySaturationCurve (float* left, float* right, int numSamples, const float* k, const float* kBias, const float* offset, int samplesPerValue) noexcept
{
    HWY_DYNAMIC_DISPATCH (saturationCurveHeldRowsPair)
    (left, right, numSamples, k, kBias, offset, samplesPerValue);
}

void antialiasedClip (float* data, int numSamples, float* history, float q, float threshold) noexcept
{
    HWY_DYNAMIC_DISPATCH (antialiasedClipConstant)
    (data, numSamples, history, q, threshold);
}

void antialiasedClip (float* data, int numSamples, float* history, const float* q, const float* threshold) noexcept
{
    HWY_DYNAMIC_DISPATCH (antialiasedClipRows)
    (data, numSamples, history, q, threshold);
}

void vectorTanh (float* data, int numSamples) noexcept
{
    applySaturationCurve (data, numSamples, 1.0f, 0.0f);
}

void inverseTiltRecursion (float* data, int numSamples, float& lastInput, float& lastOutput, float step, float fromInput, const InverseTiltPowers& powers) noexcept
{
    HWY_DYNAMIC_DISPATCH (inverseTiltConstant)
    (data, numSamples, &lastInput, &lastOutput, step, fromInput, powers.lanePowers);
}

void inverseTiltRecursion (float* left, float* right, int numSamples, float* lastInputs, float* lastOutputs, float step, float fromInput, const InverseTiltPowers& powers) noexcept
{
    HWY_DYNAMIC_DISPATCH (inverseTiltConstantPair)
    (left, right, numSamples, lastInputs, lastOutputs, step, fromInput, powers.lanePowers);
}

void inverseTiltRecursion (float* data, int numSamples, float& lastInput, float& lastOutput, float step, float fromInput, float pole) noexcept
{
    inverseTiltRecursion (data, numSamples, lastInput, lastOutput, step, fromInput, InverseTiltPowers (pole));
}

InverseTiltPowers::InverseTiltPowers (float pole) noexcept
{
    double power = 1.0;
    for (auto& lanePower : lanePowers)
    {
        power *= (double) pole;
        lanePower = (float) power;
    }
}

void inverseTiltRecursion (float* data, int numSamples, float& lastInput, float& lastOutput, const float* step, const float* fromInput, const float* pole) noexcept
{
    HWY_DYNAMIC_DISPATCH (inverseTiltRows)
    (data, numSamples, &lastInput, &lastOutput, step, fromInput, pole);
}

void saturateTiltAndClip (float* left, float* right, int numSamples, const SettledCurve& curve, const SettledInverseTilt& tilt, const SettledClip& clip) noexcept
{
    HWY_DYNAMIC_DISPATCH (settledStagePair)
    (left, right, numSamples, curve, tilt, clip);
}

void vectorExp (float* data, int numSamples) noexcept
{
    HWY_DYNAMIC_DISPATCH (exponential)
    (data, numSamples);
}

void heatSumsOfSquaresAndPeaks (const float* const* h, const float* const* dry, int numChannels, int numSamples, float slope, float* sumsOfSquares, float* peaks) noexcept
{
    HWY_DYNAMIC_DISPATCH (heatSquaresAndPeak)
    (h, dry, numChannels, numSamples, slope, sumsOfSquares, peaks);
}
} // namespace kavex
#endif

// The half-band stages' allpass sections, through Highway: two float lanes per channel (its
// direct and its delayed branch), four lanes for two channels and eight for four, compiled
// for each instruction set and dispatched at run time. Eight lanes are one vector where the
// instruction set has 256 bits, two of four lanes in the same loop where it has 128. The
// section states live in registers for a whole chunk, so the section count is a template
// argument.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/HalfBandOversampler.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#ifndef KAVEX_HALF_BAND_SHARED
#define KAVEX_HALF_BAND_SHARED
#include "HalfBandOversampler.h"

// GCC keeps the stages' states in registers only with their loops unrolled and the stage
// helpers inlined by force; clang does so by itself, and with the forced forms its
// optimiser takes many minutes over this file (the sanitizer builds use clang).
#if defined(__clang__)
#define KAVEX_UNROLL_STAGES
#define KAVEX_STAGE_INLINE inline
#else
#define KAVEX_UNROLL_STAGES _Pragma ("GCC unroll 16")
#define KAVEX_STAGE_INLINE HWY_INLINE
#endif

namespace kavex::dsp::halfband
{
// Sections per branch the kernels are compiled for; JUCE's designs for these stages need
// far fewer.
constexpr int kMaxSections = 12;
// JUCE's snap-to-zero threshold for the filter states.
constexpr float kSnapThreshold = 1.0e-8f;

// Channels a kernel runs at most, and the lanes they take.
constexpr int kMaxKernelChannels = 4;
constexpr int kMaxLanes = 2 * kMaxKernelChannels;

// The first-order Thiran allpass that JUCE's oversampler puts after the last downsampling
// stage to make its latency a whole number of samples; states in each channel's direct
// lane (the even ones).
struct Thiran
{
    float alpha;
    float* input;  // the previous input, kMaxLanes lanes
    float* output; // the previous output, kMaxLanes lanes
};

// The section counts of the stages' designs (JUCE's for each stage's transition width and
// stop band, the same whatever the factor), for which the one-loop passes are compiled;
// another design runs stage by stage.
constexpr int kFusedUpSections[] = { 3, 2, 2 };
constexpr int kFusedDownSections[] = { 2, 2, 1 };

// Whether the one-loop passes are compiled for these stages, which keep their designs from
// construction on: asked once, not in every call.
inline bool isFusable (bool up, int numStages, const StageArgs* args) noexcept
{
    const int* const sections = up ? kFusedUpSections : kFusedDownSections;
    for (int n = 0; n < numStages; ++n)
        if (args[n].numSections != sections[n])
            return false;
    return numStages >= 1 && numStages <= 3;
}

// in/out: the channels (two or four); up reads n samples of each and writes 2n, down reads
// 2n and writes n.
using Kernel = void (*) (const float* coefficients, const float* complements, float* states, float* delayed, bool delayedIsShorter,
    const Thiran* thiran, const float* const* in, float* const* out, int numSamples);

// The same sections one lane at a time, for CPUs without a vector unit Highway knows.
inline void runSectionsScalar (bool up, int numChannels, int numSections, const float* coefficients, const float*, float* states, float* delayed,
    bool delayedIsShorter, const Thiran* thiran, const float* const* in, float* const* out, int numSamples) noexcept
{
    const int lanes = 2 * numChannels;

    for (int i = 0; i < numSamples; ++i)
    {
        float x[kMaxLanes];
        for (int ch = 0; ch < numChannels; ++ch)
        {
            x[2 * ch] = up ? in[ch][i] : in[ch][2 * i];
            x[2 * ch + 1] = up ? in[ch][i] : in[ch][2 * i + 1];
        }

        for (int lane = 0; lane < lanes; ++lane)
        {
            const auto sections = numSections - (delayedIsShorter && (lane & 1) != 0 ? 1 : 0);
            for (int k = 0; k < sections; ++k)
            {
                const auto a = coefficients[lanes * k + lane];
                const auto y = a * x[lane] + states[lanes * k + lane];
                states[lanes * k + lane] = x[lane] - a * y;
                x[lane] = y;
            }
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (up)
            {
                out[ch][2 * i] = x[2 * ch];
                out[ch][2 * i + 1] = x[2 * ch + 1];
            }
            else
            {
                out[ch][i] = (delayed[2 * ch + 1] + x[2 * ch]) * 0.5f;
            }
        }

        if (! up)
            std::copy (x, x + lanes, delayed);
    }

    for (int k = 0; k < lanes * numSections; ++k)
        if (! (states[k] > kSnapThreshold || states[k] < -kSnapThreshold))
            states[k] = 0.0f;

    if (thiran == nullptr)
        return;

    // All channels' recursions in one loop, so that they overlap in the pipeline.
    const float alpha = thiran->alpha;
    float previousInput[kMaxKernelChannels], previousOutput[kMaxKernelChannels];
    for (int ch = 0; ch < numChannels; ++ch)
    {
        previousInput[ch] = thiran->input[2 * ch];
        previousOutput[ch] = thiran->output[2 * ch];
    }

    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float x = out[ch][i];
            previousOutput[ch] = previousInput[ch] + alpha * (x - previousOutput[ch]);
            previousInput[ch] = x;
            out[ch][i] = previousOutput[ch];
        }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        thiran->input[2 * ch] = previousInput[ch];
        thiran->output[2 * ch] = previousOutput[ch];
    }
}
} // namespace kavex::dsp::halfband
#endif

HWY_BEFORE_NAMESPACE();
namespace kavex::dsp::halfband::HWY_NAMESPACE
{
#if HWY_TARGET == HWY_SCALAR || HWY_HAVE_SCALABLE
// Four lanes in arrays of vectors need a sized vector of at least that width.
void runSections (bool up, int numChannels, int numSections, const float* coefficients, const float* complements, float* states, float* delayed,
    bool delayedIsShorter, const Thiran* thiran, const float* const* in, float* const* out, int numSamples)
{
    runSectionsScalar (up, numChannels, numSections, coefficients, complements, states, delayed, delayedIsShorter, thiran, in, out, numSamples);
}

bool runFused (bool, int, int, const StageArgs*, const Thiran*, const float* const*, float* const*, int)
{
    return false;
}
#else
namespace hn = hwy::HWY_NAMESPACE;
using D4 = hn::FixedTag<float, 4>;
using D2 = hn::FixedTag<float, 2>;

// Two channels' lanes: (direct, delayed) of the first, then of the second.
inline hn::Vec<D4> upInput (const float* a, const float* b, int i)
{
    const D4 d;
    const D2 dh;
    return hn::Combine (d, hn::Set (dh, b[i]), hn::Set (dh, a[i]));
}

inline hn::Vec<D4> downInput (const float* a, const float* b, int i)
{
    const D4 d;
    const D2 dh;
    return hn::Combine (d, hn::LoadU (dh, b + 2 * i), hn::LoadU (dh, a + 2 * i));
}

inline void storeUp (hn::Vec<D4> x, float* a, float* b, int i)
{
    const D2 dh;
    hn::StoreU (hn::LowerHalf (dh, x), dh, a + 2 * i);
    hn::StoreU (hn::UpperHalf (dh, x), dh, b + 2 * i);
}

// The lanes of kChannels channels in vectors of type D: one of four lanes for two channels,
// for four one of eight where the instruction set has them, else two of four.
#if HWY_MAX_BYTES >= 32
using D8 = hn::FixedTag<float, 8>;
template <size_t kChannels>
using LaneTag = std::conditional_t<kChannels == 2, D4, D8>;
#else
template <size_t kChannels>
using LaneTag = D4;
#endif

template <size_t kChannels>
constexpr size_t kVectorsPerSample = (2 * kChannels) / hn::MaxLanes (LaneTag<kChannels>());

// The input of sample i for vector g, and the output back into the channels.
template <size_t kChannels, bool kUp>
inline hn::Vec<LaneTag<kChannels>> loadInput (const float* const* in, size_t g, int i)
{
    const LaneTag<kChannels> d;
    const auto pair = [&] (size_t first)
    { return kUp ? upInput (in[first], in[first + 1], i) : downInput (in[first], in[first + 1], i); };

#if HWY_MAX_BYTES >= 32
    // Guarded by the preprocessor too: where LaneTag is always D4 the condition does not
    // depend on kChannels, and clang checks the discarded branch.
    if constexpr (hn::MaxLanes (LaneTag<kChannels>()) == 8)
        return hn::Combine (d, pair (2), pair (0));
    else
#endif
        return pair (2 * g);
}

template <size_t kChannels>
inline void storeUpOutput (hn::Vec<LaneTag<kChannels>> x, float* const* out, size_t g, int i)
{
#if HWY_MAX_BYTES >= 32
    if constexpr (hn::MaxLanes (LaneTag<kChannels>()) == 8)
    {
        const D4 d;
        storeUp (hn::LowerHalf (d, x), out[0], out[1], i);
        storeUp (hn::UpperHalf (d, x), out[2], out[3], i);
    }
    else
#endif
    {
        storeUp (x, out[2 * g], out[2 * g + 1], i);
    }
}

// The channels' direct lanes (the even ones) of vector g hold sample i of the output.
template <size_t kChannels>
inline void storeDownOutput (hn::Vec<LaneTag<kChannels>> sum, float* const* out, size_t g, int i)
{
    const size_t channelsPerVector = hn::MaxLanes (LaneTag<kChannels>()) / 2;
    for (size_t c = 0; c < channelsPerVector; ++c)
        out[g * channelsPerVector + c][i] = hn::ExtractLane (sum, 2 * c);
}

// One stage's sections for a whole chunk, their coefficients and states in registers.
template <size_t kChannels, size_t kSections>
struct StageRegisters
{
    using D = LaneTag<kChannels>;
    static constexpr size_t kLanes = hn::MaxLanes (D());
    static constexpr size_t kGroups = kVectorsPerSample<kChannels>;
    static constexpr size_t kRowLanes = 2 * kChannels;

    hn::Vec<D> a[kGroups][kSections], b[kGroups][kSections], s[kGroups][kSections], previous[kGroups];
    hn::Mask<D> takeLast;

    KAVEX_STAGE_INLINE void load (const StageArgs& stage)
    {
        const D d;
        HWY_ALIGN static constexpr float kDelayedLanes[8] = { 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f };
        // Where the delayed branch has one section fewer, its lanes skip the last one.
        takeLast = stage.delayedIsShorter ? hn::Eq (hn::Load (d, kDelayedLanes), hn::Zero (d)) : hn::FirstN (d, kLanes);
KAVEX_UNROLL_STAGES
        for (size_t g = 0; g < kGroups; ++g)
        {
KAVEX_UNROLL_STAGES
            for (size_t k = 0; k < kSections; ++k)
            {
                a[g][k] = hn::LoadU (d, stage.coefficients + kRowLanes * k + kLanes * g);
                b[g][k] = hn::LoadU (d, stage.complements + kRowLanes * k + kLanes * g);
                s[g][k] = hn::LoadU (d, stage.states + kRowLanes * k + kLanes * g);
            }
            previous[g] = hn::LoadU (d, stage.delayed + kLanes * g);
        }
    }

    KAVEX_STAGE_INLINE hn::Vec<D> run (size_t g, hn::Vec<D> x)
    {
KAVEX_UNROLL_STAGES
        for (size_t k = 0; k < kSections; ++k)
        {
            // s' = x - a y with y = a x + s, written as (1 - a^2) x - a s: the state's
            // recursion is then one operation long instead of two.
            const auto y = hn::MulAdd (a[g][k], x, s[g][k]);
            s[g][k] = hn::NegMulAdd (a[g][k], s[g][k], hn::Mul (b[g][k], x));
            x = k + 1 < kSections ? y : hn::IfThenElse (takeLast, y, x);
        }
        return x;
    }

    // Each direct output meets the delayed branch's output of the sample before.
    KAVEX_STAGE_INLINE hn::Vec<D> downSum (size_t g, hn::Vec<D> x)
    {
        const D d;
        const auto sum = hn::Mul (hn::Add (hn::Shuffle2301 (previous[g]), x), hn::Set (d, 0.5f));
        previous[g] = x;
        return sum;
    }

    KAVEX_STAGE_INLINE void store (const StageArgs& stage) const
    {
        const D d;
        const auto threshold = hn::Set (d, kSnapThreshold);
KAVEX_UNROLL_STAGES
        for (size_t g = 0; g < kGroups; ++g)
        {
KAVEX_UNROLL_STAGES
            for (size_t k = 0; k < kSections; ++k)
                hn::StoreU (hn::IfThenElseZero (hn::Gt (hn::Abs (s[g][k]), threshold), s[g][k]), d, stage.states + kRowLanes * k + kLanes * g);
            hn::StoreU (previous[g], d, stage.delayed + kLanes * g);
        }
    }
};

// The Thiran allpass, in the same loop as the last down stage, so that its recursion
// overlaps the sections'.
template <size_t kChannels>
struct ThiranRegisters
{
    using D = LaneTag<kChannels>;
    static constexpr size_t kLanes = hn::MaxLanes (D());
    static constexpr size_t kGroups = kVectorsPerSample<kChannels>;
    hn::Vec<D> input[kGroups], output[kGroups], alpha;

    KAVEX_STAGE_INLINE void load (const Thiran* thiran)
    {
        const D d;
        alpha = hn::Set (d, thiran->alpha);
KAVEX_UNROLL_STAGES
        for (size_t g = 0; g < kGroups; ++g)
        {
            input[g] = hn::LoadU (d, thiran->input + kLanes * g);
            output[g] = hn::LoadU (d, thiran->output + kLanes * g);
        }
    }

    KAVEX_STAGE_INLINE hn::Vec<D> run (size_t g, hn::Vec<D> sum)
    {
        output[g] = hn::MulAdd (alpha, hn::Sub (sum, output[g]), input[g]);
        input[g] = sum;
        return output[g];
    }

    KAVEX_STAGE_INLINE void store (const Thiran* thiran) const
    {
        const D d;
KAVEX_UNROLL_STAGES
        for (size_t g = 0; g < kGroups; ++g)
        {
            hn::StoreU (input[g], d, thiran->input + kLanes * g);
            hn::StoreU (output[g], d, thiran->output + kLanes * g);
        }
    }
};

template <size_t kChannels, size_t kSections, bool kUp, bool kThiran>
void runStage (const float* HWY_RESTRICT coefficients, const float* HWY_RESTRICT complements, float* HWY_RESTRICT states, float* HWY_RESTRICT delayed,
    bool delayedIsShorter, const Thiran* thiran, const float* const* in, float* const* out, int numSamples)
{
    const StageArgs args{ coefficients, complements, states, delayed, delayedIsShorter, (int) kSections };
    StageRegisters<kChannels, kSections> stage;
    stage.load (args);
    ThiranRegisters<kChannels> allpass;
    if constexpr (kThiran)
        allpass.load (thiran);

    for (int i = 0; i < numSamples; ++i)
    {
KAVEX_UNROLL_STAGES
        for (size_t g = 0; g < stage.kGroups; ++g)
        {
            const auto x = stage.run (g, loadInput<kChannels, kUp> (in, g, i));
            if constexpr (kUp)
            {
                storeUpOutput<kChannels> (x, out, g, i);
            }
            else
            {
                auto sum = stage.downSum (g, x);
                if constexpr (kThiran)
                    sum = allpass.run (g, sum);
                storeDownOutput<kChannels> (sum, out, g, i);
            }
        }
    }

    stage.store (args);
    if constexpr (kThiran)
        allpass.store (thiran);
}

// Every stage of a direction in one loop over the base-rate samples: the stages' recursions
// are independent chains, which then overlap in the pipeline instead of running one after
// the other, and a stage's output goes to the next one in registers. Each stage does the
// same arithmetic in the same order as on its own, so the result is bit for bit the same.
// Stage n + 1 takes each of stage n's two outputs per sample in turn, both lanes of a
// channel given the same one.
// The fastest stage's output j goes to outputPair (j, y); j counts from the base-rate
// sample's first.
template <size_t kChannels, size_t kStage, typename Stages, typename OutputPair>
KAVEX_STAGE_INLINE void upFrom (Stages& stages, size_t g, hn::Vec<LaneTag<kChannels>> x, const OutputPair& outputPair, int j)
{
    const auto y = std::get<kStage> (stages).run (g, x);
    if constexpr (kStage + 1 == std::tuple_size_v<Stages>)
    {
        outputPair (j, y);
    }
    else
    {
        upFrom<kChannels, kStage + 1> (stages, g, hn::DupEven (y), outputPair, 2 * j);
        upFrom<kChannels, kStage + 1> (stages, g, hn::DupOdd (y), outputPair, 2 * j + 1);
    }
}

// Stage kStage's output j of a down pass: it takes the pair of the next faster stage's
// outputs 2j and 2j + 1 (the input's pair inputPair (j), for the fastest), the earlier in
// its direct lanes. j counts from the base-rate sample's first.
template <size_t kChannels, size_t kStage, typename Stages, typename InputPair>
KAVEX_STAGE_INLINE hn::Vec<LaneTag<kChannels>> downAt (Stages& stages, size_t g, const InputPair& inputPair, int j)
{
    hn::Vec<LaneTag<kChannels>> x;
    if constexpr (kStage + 1 == std::tuple_size_v<Stages>)
    {
        x = inputPair (j);
    }
    else
    {
        const auto earlier = downAt<kChannels, kStage + 1> (stages, g, inputPair, 2 * j);
        const auto later = downAt<kChannels, kStage + 1> (stages, g, inputPair, 2 * j + 1);
        x = hn::OddEven (hn::DupEven (later), earlier);
    }
    auto& stage = std::get<kStage> (stages);
    return stage.downSum (g, stage.run (g, x));
}

// The fastest stages of four channels at 4x and 8x take or give two or four pairs of
// each channel's samples per base-rate sample: one vector of four or eight samples a
// channel, loaded or stored whole and transposed in pairs. At 8x down, this takes the
// place of sixteen loads of a pair and twelve shuffles to combine them; up, of sixteen
// stores of a pair.
#if HWY_MAX_BYTES >= 32
template <size_t kChannels, int kPairs>
constexpr bool kTransposedPairs = kChannels == 4 && (kPairs == 2 || kPairs == 4) && hn::MaxLanes (LaneTag<kChannels>()) == 8;

// The four rows of four pairs, v[r] = (r0, r1, r2, r3), become the columns: v[k] =
// (0k, 1k, 2k, 3k). Per 128-bit half first (pairs 0 and 2 below, 1 and 3 above), then the
// halves meet.
inline void transposePairs (hn::Vec<D8>* v)
{
    const D8 d;
    const hn::Repartition<double, D8> dd;
    const auto r0 = hn::BitCast (dd, v[0]), r1 = hn::BitCast (dd, v[1]), r2 = hn::BitCast (dd, v[2]), r3 = hn::BitCast (dd, v[3]);
    const auto even01 = hn::InterleaveLower (dd, r0, r1), odd01 = hn::InterleaveUpper (dd, r0, r1);
    const auto even23 = hn::InterleaveLower (dd, r2, r3), odd23 = hn::InterleaveUpper (dd, r2, r3);
    v[0] = hn::BitCast (d, hn::ConcatLowerLower (dd, even23, even01));
    v[1] = hn::BitCast (d, hn::ConcatLowerLower (dd, odd23, odd01));
    v[2] = hn::BitCast (d, hn::ConcatUpperUpper (dd, even23, even01));
    v[3] = hn::BitCast (d, hn::ConcatUpperUpper (dd, odd23, odd01));
}

// pairs[m] holds the four channels' samples 2 kPairs i + 2m and the one after it, in
// channel order.
template <int kPairs>
inline void loadTransposedPairs (const float* const* in, int i, hn::Vec<D8>* pairs)
{
    const D8 d;
    if constexpr (kPairs == 4)
    {
        for (int c = 0; c < 4; ++c)
            pairs[c] = hn::LoadU (d, in[c] + 8 * i);
        transposePairs (pairs);
    }
    else
    {
        // Channels 0 and 2, and 1 and 3, in one vector each: each 128-bit half's
        // interleaving then gives two channels' pair of one step.
        const hn::Half<D8> dh;
        const hn::Repartition<double, D8> dd;
        const auto first = hn::BitCast (dd, hn::Combine (d, hn::LoadU (dh, in[2] + 4 * i), hn::LoadU (dh, in[0] + 4 * i)));
        const auto second = hn::BitCast (dd, hn::Combine (d, hn::LoadU (dh, in[3] + 4 * i), hn::LoadU (dh, in[1] + 4 * i)));
        pairs[0] = hn::BitCast (d, hn::InterleaveLower (dd, first, second));
        pairs[1] = hn::BitCast (d, hn::InterleaveUpper (dd, first, second));
    }
}

// The other way: pairs[m] go to the channels' samples 2 kPairs i + 2m and the one after.
template <int kPairs>
inline void storeTransposedPairs (hn::Vec<D8>* pairs, float* const* out, int i)
{
    const D8 d;
    if constexpr (kPairs == 4)
    {
        transposePairs (pairs);
        for (int c = 0; c < 4; ++c)
            hn::StoreU (pairs[c], d, out[c] + 8 * i);
    }
    else
    {
        const hn::Half<D8> dh;
        const hn::Repartition<double, D8> dd;
        const auto p0 = hn::BitCast (dd, pairs[0]), p1 = hn::BitCast (dd, pairs[1]);
        const auto first = hn::BitCast (d, hn::InterleaveLower (dd, p0, p1)), second = hn::BitCast (d, hn::InterleaveUpper (dd, p0, p1));
        hn::StoreU (hn::LowerHalf (dh, first), dh, out[0] + 4 * i);
        hn::StoreU (hn::UpperHalf (dh, first), dh, out[2] + 4 * i);
        hn::StoreU (hn::LowerHalf (dh, second), dh, out[1] + 4 * i);
        hn::StoreU (hn::UpperHalf (dh, second), dh, out[3] + 4 * i);
    }
}
#else
template <size_t, int>
constexpr bool kTransposedPairs = false;

template <int, typename V>
inline void loadTransposedPairs (const float* const*, int, V*)
{
}

template <int, typename V>
inline void storeTransposedPairs (V*, float* const*, int)
{
}
#endif

template <size_t kChannels, bool kUp, bool kThiran, size_t... kSections>
void runStagesFused (const StageArgs* args, const Thiran* thiran, const float* const* in, float* const* out, int numSamples)
{
    std::tuple<StageRegisters<kChannels, kSections>...> stages;
    std::apply ([args] (auto&... stage)
        {
            size_t n = 0;
            (stage.load (args[n++]), ...); },
        stages);
    ThiranRegisters<kChannels> allpass;
    if constexpr (kThiran)
        allpass.load (thiran);
    constexpr size_t kGroups = kVectorsPerSample<kChannels>;
    // The fastest stage's pairs of samples per base-rate sample.
    constexpr int kPairsPerSample = 1 << (sizeof...(kSections) - 1);

    for (int i = 0; i < numSamples; ++i)
    {
KAVEX_UNROLL_STAGES
        for (size_t g = 0; g < kGroups; ++g)
        {
            if constexpr (kUp)
            {
                hn::Vec<LaneTag<kChannels>> pairs[kPairsPerSample];
                const auto outputPair = [&] (int j, hn::Vec<LaneTag<kChannels>> y)
                {
                    if constexpr (kTransposedPairs<kChannels, kPairsPerSample>)
                        pairs[j] = y;
                    else
                        storeUpOutput<kChannels> (y, out, g, kPairsPerSample * i + j);
                };
                upFrom<kChannels, 0> (stages, g, loadInput<kChannels, true> (in, g, i), outputPair, 0);
                if constexpr (kTransposedPairs<kChannels, kPairsPerSample>)
                    storeTransposedPairs<kPairsPerSample> (pairs, out, i);
            }
            else
            {
                hn::Vec<LaneTag<kChannels>> pairs[kPairsPerSample];
                if constexpr (kTransposedPairs<kChannels, kPairsPerSample>)
                    loadTransposedPairs<kPairsPerSample> (in, i, pairs);
                const auto inputPair = [&] (int j)
                {
                    if constexpr (kTransposedPairs<kChannels, kPairsPerSample>)
                        return pairs[j];
                    else
                        return loadInput<kChannels, false> (in, g, kPairsPerSample * i + j);
                };
                auto sum = downAt<kChannels, 0> (stages, g, inputPair, 0);
                if constexpr (kThiran)
                    sum = allpass.run (g, sum);
                storeDownOutput<kChannels> (sum, out, g, i);
            }
        }
    }

    std::apply ([args] (const auto&... stage)
        {
            size_t n = 0;
            (stage.store (args[n++]), ...); },
        stages);
    if constexpr (kThiran)
        allpass.store (thiran);
}

template <size_t kChannels, bool kUp, bool kThiran>
bool runFusedFor (int numStages, const StageArgs* args, const Thiran* thiran, const float* const* in, float* const* out, int numSamples)
{
    constexpr const int* sections = kUp ? kFusedUpSections : kFusedDownSections;
    switch (numStages)
    {
        case 1:
            runStagesFused<kChannels, kUp, kThiran, sections[0]> (args, thiran, in, out, numSamples);
            return true;
        case 2:
            runStagesFused<kChannels, kUp, kThiran, sections[0], sections[1]> (args, thiran, in, out, numSamples);
            return true;
        case 3:
            runStagesFused<kChannels, kUp, kThiran, sections[0], sections[1], sections[2]> (args, thiran, in, out, numSamples);
            return true;
        default:
            return false;
    }
}

// Runs every stage of one direction in one pass, for stages whose designs are the ones
// compiled for (isFusable); returns whether it did.
bool runFused (bool up, int numChannels, int numStages, const StageArgs* args, const Thiran* thiran, const float* const* in, float* const* out, int numSamples)
{
    if (numChannels > 2)
        return up ? runFusedFor<4, true, false> (numStages, args, nullptr, in, out, numSamples)
                  : (thiran != nullptr ? runFusedFor<4, false, true> (numStages, args, thiran, in, out, numSamples)
                                       : runFusedFor<4, false, false> (numStages, args, nullptr, in, out, numSamples));
    return up ? runFusedFor<2, true, false> (numStages, args, nullptr, in, out, numSamples)
              : (thiran != nullptr ? runFusedFor<2, false, true> (numStages, args, thiran, in, out, numSamples)
                                   : runFusedFor<2, false, false> (numStages, args, nullptr, in, out, numSamples));
}

template <size_t kChannels, bool kUp, bool kThiran, size_t... sections>
constexpr std::array<Kernel, sizeof...(sections)> makeKernels (std::index_sequence<sections...>)
{
    return { &runStage<kChannels, sections + 1, kUp, kThiran>... };
}

template <size_t kChannels>
void runChannels (bool up, int numSections, const float* coefficients, const float* complements, float* states, float* delayed, bool delayedIsShorter,
    const Thiran* thiran, const float* const* in, float* const* out, int numSamples)
{
    static constexpr auto kUpKernels = makeKernels<kChannels, true, false> (std::make_index_sequence<kMaxSections>());
    static constexpr auto kDownKernels = makeKernels<kChannels, false, false> (std::make_index_sequence<kMaxSections>());
    static constexpr auto kLastDownKernels = makeKernels<kChannels, false, true> (std::make_index_sequence<kMaxSections>());
    const auto& kernels = up ? kUpKernels : (thiran != nullptr ? kLastDownKernels : kDownKernels);
    kernels[(size_t) numSections - 1](coefficients, complements, states, delayed, delayedIsShorter, thiran, in, out, numSamples);
}

void runSections (bool up, int numChannels, int numSections, const float* coefficients, const float* complements, float* states, float* delayed,
    bool delayedIsShorter, const Thiran* thiran, const float* const* in, float* const* out, int numSamples)
{
    if (numChannels > 2)
        runChannels<4> (up, numSections, coefficients, complements, states, delayed, delayedIsShorter, thiran, in, out, numSamples);
    else
        runChannels<2> (up, numSections, coefficients, complements, states, delayed, delayedIsShorter, thiran, in, out, numSamples);
}
#endif
} // namespace kavex::dsp::halfband::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "HalfBandOversampler.h"
#include "Silence.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace kavex::dsp
{
namespace halfband
{
HWY_EXPORT (runSections);
HWY_EXPORT (runFused);

} // namespace halfband

namespace
{
using JuceOversampling = juce::dsp::Oversampling<float>;

// JUCE's settings for a stage of its oversampler at normal (not maximum) quality.
HalfBandOversampler::Direction designDirection (float transitionWidth, float stopbandDb, int numKernelChannels)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);

    // JUCE's flat order: the direct path's sections, then the delayed path's after its
    // leading unit delay, split between the two branches by count.
    std::vector<float> flat;
    for (int i = 0; i < structure.directPath.size(); ++i)
        flat.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        flat.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const auto numDelayed = (int) flat.size() / 2;
    const auto numDirect = (int) flat.size() - numDelayed;
    jassert (numDirect >= 1 && numDirect <= halfband::kMaxSections);

    const int lanes = 2 * numKernelChannels;
    HalfBandOversampler::Direction direction;
    direction.numSections = numDirect;
    direction.delayedIsShorter = numDelayed < numDirect;
    direction.coefficients.assign ((size_t) (lanes * numDirect), 0.0f);
    direction.complements.assign ((size_t) (lanes * numDirect), 1.0f);
    direction.states.assign ((size_t) (lanes * numDirect), 0.0f);

    for (int k = 0; k < numDirect; ++k)
        for (int lane = 0; lane < lanes; ++lane)
        {
            const auto a = (lane & 1) == 0 ? flat[(size_t) k] : (k < numDelayed ? flat[(size_t) (numDirect + k)] : 0.0f);
            direction.coefficients[(size_t) (lanes * k + lane)] = a;
            direction.complements[(size_t) (lanes * k + lane)] = (float) (1.0 - (double) a * (double) a);
        }

    return direction;
}
} // namespace

HalfBandOversampler::HalfBandOversampler (int channels, int numStages, Kernel kernelToUse)
    : numChannels (channels), kernelChannels (channels > 2 ? 4 : 2), kernel (kernelToUse), stages ((size_t) numStages)
{
    jassert (numChannels >= 1 && numChannels <= kMaxChannels && numChannels != 3 && numStages >= 1 && numStages <= kMaxStages);

    for (int n = 0; n < numStages; ++n)
    {
        const auto firstStage = n == 0 ? 0.5f : 1.0f;
        stages[(size_t) n].up = designDirection (0.12f * firstStage, -70.0f + 8.0f * (float) n, kernelChannels);
        stages[(size_t) n].down = designDirection (0.15f * firstStage, -60.0f + 8.0f * (float) n, kernelChannels);
    }

    // The latency JUCE's own design measures, then its fractional delay up to a whole number.
    const auto uncompensated = JuceOversampling ((size_t) numChannels, (size_t) numStages, JuceOversampling::filterHalfBandPolyphaseIIR, false, false)
                                   .getLatencyInSamples();
    auto fractionalDelay = 1.0f - (uncompensated - std::floor (uncompensated));
    if (juce::approximatelyEqual (fractionalDelay, 1.0f))
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    latency = juce::roundToInt (uncompensated + fractionalDelay);

    // With the delay in [0.618, 1.618) the Thiran allpass needs no whole-sample part.
    auto delayInt = (int) std::floor (fractionalDelay);
    auto delayFrac = fractionalDelay - (float) delayInt;
    if (delayFrac < 0.618f && delayInt >= 1)
    {
        ++delayFrac;
        --delayInt;
    }
    jassert (delayInt == 0);
    useThiran = fractionalDelay > 0.0f && ! juce::approximatelyEqual (delayFrac, 0.0f);
    thiranAlpha = (1.0f - delayFrac) / (1.0f + delayFrac);

    // The one-pass kernels' view of the stages; the rows keep their size from here on.
    for (size_t n = 0; n < stages.size(); ++n)
        for (auto [direction, args] : { std::pair{ &stages[n].up, &upArgs[n] }, std::pair{ &stages[n].down, &downArgs[n] } })
            *args = { direction->coefficients.data(), direction->complements.data(), direction->states.data(), direction->delayed, direction->delayedIsShorter, direction->numSections };

    fusedUp = kernel == Kernel::vector && halfband::isFusable (true, numStages, upArgs);
    fusedDown = kernel == Kernel::vector && halfband::isFusable (false, numStages, downArgs);
}

void HalfBandOversampler::prepare (int maximumBlockSize, int heldChannels, int holdSamples)
{
    numHeldChannels = juce::jlimit (0, numChannels, heldChannels);
    hold = numHeldChannels > 0 ? juce::jmax (0, holdSamples) : 0;
    for (size_t n = 0; n < stages.size(); ++n)
        stages[n].buffer.setSize (kernelChannels, (maximumBlockSize << (n + 1)) + (n + 1 == stages.size() ? hold + kHeldCopySlack : 0));
    spareChannel.setSize (1, maximumBlockSize);
    for (int ch = 0; ch < kMaxChannels; ++ch)
        lastStageOutput[ch] = ch < kernelChannels ? stages.back().buffer.getWritePointer (ch) + (ch < numHeldChannels ? hold : 0) : nullptr;
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        for (auto* direction : { &stage.up, &stage.down })
        {
            std::fill (direction->states.begin(), direction->states.end(), 0.0f);
            std::fill (std::begin (direction->delayed), std::end (direction->delayed), 0.0f);
        }
        stage.buffer.clear();
    }

    std::fill (std::begin (thiranInput), std::end (thiranInput), 0.0f);
    std::fill (std::begin (thiranOutput), std::end (thiranOutput), 0.0f);
}

bool HalfBandOversampler::isAtRest() const noexcept
{
    for (const auto& stage : stages)
        for (const auto* direction : { &stage.up, &stage.down })
            if (! isPositiveZero (direction->states.data(), (int) direction->states.size()) || ! isPositiveZero (direction->delayed, (int) std::size (direction->delayed)))
                return false;

    for (int ch = 0; ch < numHeldChannels; ++ch)
        if (! isPositiveZero (stages.back().buffer.getReadPointer (ch), hold))
            return false;

    return isPositiveZero (thiranInput, (int) std::size (thiranInput)) && isPositiveZero (thiranOutput, (int) std::size (thiranOutput));
}

void HalfBandOversampler::process (Direction& direction, bool upwards, bool last, const float* const* in, float* const* out, int numInputSamples) noexcept
{
    const auto numSamples = upwards ? numInputSamples : numInputSamples / 2;
    const halfband::Thiran thiran{ thiranAlpha, thiranInput, thiranOutput };
    const auto* const useThiranHere = last && useThiran ? &thiran : nullptr;

    if (kernel != Kernel::scalar)
        HWY_DYNAMIC_DISPATCH (halfband::runSections)
    (upwards, kernelChannels, direction.numSections, direction.coefficients.data(), direction.complements.data(),
        direction.states.data(), direction.delayed, direction.delayedIsShorter, useThiranHere, in, out, numSamples);
    else halfband::runSectionsScalar (upwards, kernelChannels, direction.numSections, direction.coefficients.data(), direction.complements.data(),
        direction.states.data(), direction.delayed, direction.delayedIsShorter, useThiranHere, in, out, numSamples);
}

bool HalfBandOversampler::runFused (bool upwards, const float* const* in, float* const* out, int numSamples) noexcept
{
    const halfband::Thiran thiran{ thiranAlpha, thiranInput, thiranOutput };
    const auto* const useThiranHere = ! upwards && useThiran ? &thiran : nullptr;
    return HWY_DYNAMIC_DISPATCH (halfband::runFused) (upwards, kernelChannels, (int) stages.size(), upwards ? upArgs : downArgs, useThiranHere, in, out, numSamples);
}

std::array<float*, HalfBandOversampler::kMaxChannels> HalfBandOversampler::processSamplesUp (const float* const* input, int numSamples) noexcept
{
    // A mono stage runs its right lanes on a copy of the left input and ignores them.
    const float* in[kMaxChannels] = { input[0], numChannels > 1 ? input[1] : input[0], nullptr, nullptr };
    for (int ch = 2; ch < numChannels; ++ch)
        in[ch] = input[ch];
    std::array<float*, kMaxChannels> result{};
    for (int ch = 0; ch < numChannels; ++ch)
        result[(size_t) ch] = lastStageOutput[ch];

    if (fusedUp && runFused (true, in, lastStageOutput, numSamples))
        return result;

    auto count = numSamples;
    float* out[kMaxChannels]{};
    for (auto& stage : stages)
    {
        for (int ch = 0; ch < kernelChannels; ++ch)
            out[ch] = &stage == &stages.back() ? lastStageOutput[ch] : stage.buffer.getWritePointer (ch);
        process (stage.up, true, false, in, out, count);
        for (int ch = 0; ch < kernelChannels; ++ch)
            in[ch] = out[ch];
        count *= 2;
    }
    return result;
}

void HalfBandOversampler::processSamplesDown (float* const* output, int numSamples) noexcept
{
    float* finalOut[kMaxChannels] = { output[0], numChannels > 1 ? output[1] : spareChannel.getWritePointer (0), nullptr, nullptr };
    for (int ch = 2; ch < numChannels; ++ch)
        finalOut[ch] = output[ch];

    const bool fused = fusedDown && runFused (false, stages.back().buffer.getArrayOfReadPointers(), finalOut, numSamples);
    for (auto n = (int) stages.size() - 1; n >= 0 && ! fused; --n)
    {
        const auto* const* in = stages[(size_t) n].buffer.getArrayOfReadPointers();
        auto* const* out = n > 0 ? stages[(size_t) n - 1].buffer.getArrayOfWritePointers() : finalOut;
        process (stages[(size_t) n].down, false, n == 0, in, out, (numSamples << n) * 2);
    }

    // The held channels' last samples go first next time: a few, moved in whole blocks of
    // kHeldCopySlack by copies of that fixed size, which cost no call. Each block is read
    // whole before it is written; what a block writes past the held samples, the next
    // pass writes again before anything reads it.
    const int count = numSamples << (int) stages.size();
    for (int ch = 0; ch < numHeldChannels; ++ch)
    {
        auto* const held = stages.back().buffer.getWritePointer (ch);
        for (int n = 0; n < hold; n += kHeldCopySlack)
        {
            float block[kHeldCopySlack];
            std::memcpy (block, held + count + n, sizeof (block));
            std::memcpy (held + n, block, sizeof (block));
        }
    }
}
} // namespace kavex::dsp
#endif // HWY_ONCE

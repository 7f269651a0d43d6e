// The half-band stages' allpass sections, through Highway: four float lanes (left direct,
// left delayed, right direct, right delayed), compiled for each instruction set and
// dispatched at run time. The section states live in registers for a whole chunk, so the
// section count is a template argument.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/HalfBandOversampler.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <utility>

#ifndef KAVEX_HALF_BAND_SHARED
#define KAVEX_HALF_BAND_SHARED
namespace kavex::dsp::halfband
{
// Sections per branch the kernels are compiled for; JUCE's designs for these stages need
// far fewer.
constexpr int kMaxSections = 12;
// JUCE's snap-to-zero threshold for the filter states.
constexpr float kSnapThreshold = 1.0e-8f;

// The first-order Thiran allpass that JUCE's oversampler puts after the last downsampling
// stage to make its latency a whole number of samples; states in lanes 0 and 2.
struct Thiran
{
    float alpha;
    float* input;  // the previous input, 4 lanes
    float* output; // the previous output, 4 lanes
};

// in/out: two channels; up reads n samples and writes 2n, down reads 2n and writes n.
using Kernel = void (*) (const float* coefficients, const float* complements, float* states, float* delayed, bool delayedIsShorter,
    const Thiran* thiran, const float* inL, const float* inR, float* outL, float* outR, int numSamples);

// The same sections one lane at a time, for CPUs without a vector unit Highway knows.
inline void runSectionsScalar (bool up, int numSections, const float* coefficients, const float*, float* states, float* delayed, bool delayedIsShorter,
    const Thiran* thiran, const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        float x[4];
        if (up)
        {
            x[0] = x[1] = inL[i];
            x[2] = x[3] = inR[i];
        }
        else
        {
            x[0] = inL[2 * i];
            x[1] = inL[2 * i + 1];
            x[2] = inR[2 * i];
            x[3] = inR[2 * i + 1];
        }

        for (int lane = 0; lane < 4; ++lane)
        {
            const auto sections = numSections - (delayedIsShorter && (lane & 1) != 0 ? 1 : 0);
            for (int k = 0; k < sections; ++k)
            {
                const auto a = coefficients[4 * k + lane];
                const auto y = a * x[lane] + states[4 * k + lane];
                states[4 * k + lane] = x[lane] - a * y;
                x[lane] = y;
            }
        }

        if (up)
        {
            outL[2 * i] = x[0];
            outL[2 * i + 1] = x[1];
            outR[2 * i] = x[2];
            outR[2 * i + 1] = x[3];
        }
        else
        {
            outL[i] = (delayed[1] + x[0]) * 0.5f;
            outR[i] = (delayed[3] + x[2]) * 0.5f;
            std::copy (x, x + 4, delayed);
        }
    }

    for (int k = 0; k < 4 * numSections; ++k)
        if (! (states[k] > kSnapThreshold || states[k] < -kSnapThreshold))
            states[k] = 0.0f;

    if (thiran == nullptr)
        return;

    // Both channels' recursions in one loop, so that they overlap in the pipeline.
    const float alpha = thiran->alpha;
    float previousInput[2] = { thiran->input[0], thiran->input[2] };
    float previousOutput[2] = { thiran->output[0], thiran->output[2] };
    float* const data[2] = { outL, outR };

    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = data[ch][i];
            previousOutput[ch] = previousInput[ch] + alpha * (x - previousOutput[ch]);
            previousInput[ch] = x;
            data[ch][i] = previousOutput[ch];
        }

    for (int ch = 0; ch < 2; ++ch)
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
void runSections (bool up, int numSections, const float* coefficients, const float* complements, float* states, float* delayed, bool delayedIsShorter,
    const Thiran* thiran, const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    runSectionsScalar (up, numSections, coefficients, complements, states, delayed, delayedIsShorter, thiran, inL, inR, outL, outR, numSamples);
}
#else
namespace hn = hwy::HWY_NAMESPACE;
using D = hn::FixedTag<float, 4>;
using DH = hn::FixedTag<float, 2>;

template <size_t kSections, bool kUp, bool kThiran>
void runStage (const float* HWY_RESTRICT coefficients, const float* HWY_RESTRICT complements, float* HWY_RESTRICT states, float* HWY_RESTRICT delayed, bool delayedIsShorter,
    const Thiran* thiran, const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    const D d;
    const DH dh;
    HWY_ALIGN static constexpr float kDelayedLanes[4] = { 0.0f, 1.0f, 0.0f, 1.0f };
    // Where the delayed branch has one section fewer, its lanes skip the last one.
    const auto takeLast = delayedIsShorter ? hn::Eq (hn::Load (d, kDelayedLanes), hn::Zero (d)) : hn::FirstN (d, 4);

    hn::Vec<D> a[kSections], b[kSections], s[kSections];
    for (size_t k = 0; k < kSections; ++k)
    {
        a[k] = hn::LoadU (d, coefficients + 4 * k);
        b[k] = hn::LoadU (d, complements + 4 * k);
        s[k] = hn::LoadU (d, states + 4 * k);
    }

    auto previous = hn::LoadU (d, delayed);
    const auto half = hn::Set (d, 0.5f);
    // The Thiran allpass runs in the same loop, so that its recursion overlaps the sections'.
    const auto alpha = hn::Set (d, kThiran ? thiran->alpha : 0.0f);
    auto thiranInput = kThiran ? hn::LoadU (d, thiran->input) : hn::Zero (d);
    auto thiranOutput = kThiran ? hn::LoadU (d, thiran->output) : hn::Zero (d);

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = kUp ? hn::Combine (d, hn::Set (dh, inR[i]), hn::Set (dh, inL[i]))
                     : hn::Combine (d, hn::LoadU (dh, inR + 2 * i), hn::LoadU (dh, inL + 2 * i));

#pragma GCC unroll 16
        for (size_t k = 0; k < kSections; ++k)
        {
            // s' = x - a y with y = a x + s, written as (1 - a^2) x - a s: the state's
            // recursion is then one operation long instead of two.
            const auto y = hn::MulAdd (a[k], x, s[k]);
            s[k] = hn::NegMulAdd (a[k], s[k], hn::Mul (b[k], x));
            x = k + 1 < kSections ? y : hn::IfThenElse (takeLast, y, x);
        }

        if constexpr (kUp)
        {
            hn::StoreU (hn::LowerHalf (dh, x), dh, outL + 2 * i);
            hn::StoreU (hn::UpperHalf (dh, x), dh, outR + 2 * i);
        }
        else
        {
            // Each direct output meets the delayed branch's output of the sample before.
            auto sum = hn::Mul (hn::Add (hn::Shuffle2301 (previous), x), half);
            previous = x;

            if constexpr (kThiran)
            {
                thiranOutput = hn::MulAdd (alpha, hn::Sub (sum, thiranOutput), thiranInput);
                thiranInput = sum;
                sum = thiranOutput;
            }

            outL[i] = hn::ExtractLane (sum, 0);
            outR[i] = hn::ExtractLane (sum, 2);
        }
    }

    const auto threshold = hn::Set (d, kSnapThreshold);
    for (size_t k = 0; k < kSections; ++k)
        hn::StoreU (hn::IfThenElseZero (hn::Gt (hn::Abs (s[k]), threshold), s[k]), d, states + 4 * k);
    hn::StoreU (previous, d, delayed);

    if constexpr (kThiran)
    {
        hn::StoreU (thiranInput, d, thiran->input);
        hn::StoreU (thiranOutput, d, thiran->output);
    }
}

template <bool kUp, bool kThiran, size_t... sections>
constexpr std::array<Kernel, sizeof...(sections)> makeKernels (std::index_sequence<sections...>)
{
    return { &runStage<sections + 1, kUp, kThiran>... };
}

void runSections (bool up, int numSections, const float* coefficients, const float* complements, float* states, float* delayed, bool delayedIsShorter,
    const Thiran* thiran, const float* inL, const float* inR, float* outL, float* outR, int numSamples)
{
    static constexpr auto kUpKernels = makeKernels<true, false> (std::make_index_sequence<kMaxSections>());
    static constexpr auto kDownKernels = makeKernels<false, false> (std::make_index_sequence<kMaxSections>());
    static constexpr auto kLastDownKernels = makeKernels<false, true> (std::make_index_sequence<kMaxSections>());
    const auto& kernels = up ? kUpKernels : (thiran != nullptr ? kLastDownKernels : kDownKernels);
    kernels[(size_t) numSections - 1](coefficients, complements, states, delayed, delayedIsShorter, thiran, inL, inR, outL, outR, numSamples);
}
#endif
} // namespace kavex::dsp::halfband::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace kavex::dsp
{
namespace halfband
{
HWY_EXPORT (runSections);

} // namespace halfband

namespace
{
using JuceOversampling = juce::dsp::Oversampling<float>;

// JUCE's settings for a stage of its oversampler at normal (not maximum) quality.
HalfBandOversampler::Direction designDirection (float transitionWidth, float stopbandDb)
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

    HalfBandOversampler::Direction direction;
    direction.numSections = numDirect;
    direction.delayedIsShorter = numDelayed < numDirect;
    direction.coefficients.assign ((size_t) (4 * numDirect), 0.0f);
    direction.complements.assign ((size_t) (4 * numDirect), 1.0f);
    direction.states.assign ((size_t) (4 * numDirect), 0.0f);

    for (int k = 0; k < numDirect; ++k)
    {
        const auto delayed = k < numDelayed ? flat[(size_t) (numDirect + k)] : 0.0f;
        const float lanes[4] = { flat[(size_t) k], delayed, flat[(size_t) k], delayed };
        std::copy (lanes, lanes + 4, direction.coefficients.begin() + 4 * k);
        for (int lane = 0; lane < 4; ++lane)
            direction.complements[(size_t) (4 * k + lane)] = (float) (1.0 - (double) lanes[lane] * (double) lanes[lane]);
    }

    return direction;
}
} // namespace

HalfBandOversampler::HalfBandOversampler (int channels, int numStages, Kernel kernelToUse)
    : numChannels (channels), kernel (kernelToUse), stages ((size_t) numStages)
{
    jassert (numChannels >= 1 && numChannels <= kMaxChannels && numStages >= 1 && numStages <= kMaxStages);

    for (int n = 0; n < numStages; ++n)
    {
        const auto firstStage = n == 0 ? 0.5f : 1.0f;
        stages[(size_t) n].up = designDirection (0.12f * firstStage, -70.0f + 8.0f * (float) n);
        stages[(size_t) n].down = designDirection (0.15f * firstStage, -60.0f + 8.0f * (float) n);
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
}

void HalfBandOversampler::prepare (int maximumBlockSize)
{
    for (size_t n = 0; n < stages.size(); ++n)
        stages[n].buffer.setSize (kMaxChannels, maximumBlockSize << (n + 1));
    spareChannel.setSize (1, maximumBlockSize);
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

void HalfBandOversampler::process (Direction& direction, bool upwards, bool last, const float* const* in, float* const* out, int numInputSamples) noexcept
{
    const auto numSamples = upwards ? numInputSamples : numInputSamples / 2;
    const auto run = kernel == Kernel::vector ? HWY_DYNAMIC_DISPATCH (halfband::runSections) : halfband::runSectionsScalar;
    const halfband::Thiran thiran{ thiranAlpha, thiranInput, thiranOutput };
    run (upwards, direction.numSections, direction.coefficients.data(), direction.complements.data(), direction.states.data(), direction.delayed,
        direction.delayedIsShorter, last && useThiran ? &thiran : nullptr, in[0], in[1], out[0], out[1], numSamples);
}

std::array<float*, HalfBandOversampler::kMaxChannels> HalfBandOversampler::processSamplesUp (const float* const* input, int numSamples) noexcept
{
    // A mono stage runs its right lanes on a copy of the left input and ignores them.
    const float* in[kMaxChannels] = { input[0], numChannels > 1 ? input[1] : input[0] };
    auto count = numSamples;

    for (auto& stage : stages)
    {
        auto* const* out = stage.buffer.getArrayOfWritePointers();
        process (stage.up, true, false, in, out, count);
        in[0] = out[0];
        in[1] = out[1];
        count *= 2;
    }

    auto& last = stages.back().buffer;
    return { last.getWritePointer (0), numChannels > 1 ? last.getWritePointer (1) : nullptr };
}

void HalfBandOversampler::processSamplesDown (float* const* output, int numSamples) noexcept
{
    float* finalOut[kMaxChannels] = { output[0], numChannels > 1 ? output[1] : spareChannel.getWritePointer (0) };

    for (auto n = (int) stages.size() - 1; n >= 0; --n)
    {
        const auto* const* in = stages[(size_t) n].buffer.getArrayOfReadPointers();
        auto* const* out = n > 0 ? stages[(size_t) n - 1].buffer.getArrayOfWritePointers() : finalOut;
        process (stages[(size_t) n].down, false, n == 0, in, out, (numSamples << n) * 2);
    }
}
} // namespace kavex::dsp
#endif // HWY_ONCE

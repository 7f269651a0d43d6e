#include "dsp/VectorMath.h"
#include "support/HighwayTarget.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Distance from the exact value in units of the last place of the rounded result.
double ulpError (float value, double exact)
{
    const auto rounded = std::abs ((float) exact);
    const auto ulp = (double) std::nextafter (rounded, INFINITY) - (double) rounded;
    return std::abs ((double) value - exact) / ulp;
}

std::vector<float> denseArguments()
{
    std::vector<float> xs;
    for (float x = -12.0f; x < 12.0f; x += 3.1e-4f)
        xs.push_back (x);
    for (float x = 1.0e-30f; x < 1.0f; x *= 1.013f)
    {
        xs.push_back (x);
        xs.push_back (-x);
    }
    return xs;
}
} // namespace

TEST (VectorMath, VectorTanhIsWithinFourUlpOfTheExactValue)
{
    const auto xs = denseArguments();
    auto values = xs;
    kavex::vectorTanh (values.data(), (int) values.size());

    double worst = 0.0;
    for (size_t i = 0; i < xs.size(); ++i)
        worst = std::max (worst, ulpError (values[i], std::tanh ((double) xs[i])));

    EXPECT_LE (worst, 4.0);
}

TEST (VectorMath, SilenceStaysExactlyZeroForEveryDrive)
{
    for (float drive = 0.0f; drive <= 1.0f; drive += 0.05f)
    {
        const float k = 17.0f * drive + 1.5f;
        std::vector<float> zeros (37, 0.0f); // not a multiple of the vector width
        kavex::applySaturationCurve (zeros.data(), (int) zeros.size(), k, k * 0.18f * (drive - 0.5f));
        for (const auto v : zeros)
            ASSERT_EQ (v, 0.0f) << "drive " << drive;
    }
}

TEST (VectorMath, RunsOfAnyLengthGiveTheSameSamples)
{
    std::vector<float> reference (64);
    for (size_t i = 0; i < reference.size(); ++i)
        reference[i] = 0.37f * std::sin (0.3f * (float) i);
    auto whole = reference;
    kavex::applySaturationCurve (whole.data(), (int) whole.size(), 9.0f, 0.4f);

    for (int length = 1; length <= 9; ++length)
    {
        auto part = reference;
        kavex::applySaturationCurve (part.data(), length, 9.0f, 0.4f);
        for (int i = 0; i < length; ++i)
            EXPECT_EQ (part[(size_t) i], whole[(size_t) i]) << "length " << length << ", sample " << i;
        for (size_t i = (size_t) length; i < part.size(); ++i)
            ASSERT_EQ (part[i], reference[i]) << "samples past the run must stay untouched";
    }
}

// Rows per base-rate sample, each held for the oversampling factor: every sample as with
// the rows written out held, bit for bit, on every instruction set, for runs of any number
// of base-rate samples (rows exactly that long, so a read past them shows under ASan); and
// two channels in one call, each as on its own.
TEST (VectorMath, HeldRowsGiveTheCurveOfTheRowsWrittenOutHeld)
{
    for (const int64_t target : { (int64_t) HWY_SSE4, (int64_t) HWY_AVX2, (int64_t) HWY_AVX3 })
    {
        const kavex::test::ScopedHighwayTarget only (target);
        if (! only.isAvailable())
            continue;

        for (const int factor : { 2, 4, 8 })
            for (int numBase = 1; numBase <= 41; ++numBase)
            {
                std::vector<float> k ((size_t) numBase), bias ((size_t) numBase), offset ((size_t) numBase);
                for (int n = 0; n < numBase; ++n)
                {
                    k[(size_t) n] = 2.0f + 0.3f * (float) n;
                    bias[(size_t) n] = 0.05f * (float) (n % 7) - 0.1f;
                    offset[(size_t) n] = std::tanh (bias[(size_t) n]);
                }

                const int numSamples = numBase * factor;
                std::vector<float> x ((size_t) numSamples), heldK, heldBias, heldOffset;
                for (int n = 0; n < numSamples; ++n)
                {
                    x[(size_t) n] = 0.8f * std::sin (0.07f * (float) n);
                    heldK.push_back (k[(size_t) (n / factor)]);
                    heldBias.push_back (bias[(size_t) (n / factor)]);
                    heldOffset.push_back (offset[(size_t) (n / factor)]);
                }

                auto held = x, written = x;
                kavex::applySaturationCurve (held.data(), numSamples, k.data(), bias.data(), offset.data(), factor);
                kavex::applySaturationCurve (written.data(), numSamples, heldK.data(), heldBias.data(), heldOffset.data());
                ASSERT_EQ (held, written) << hwy::TargetName (target) << ", factor " << factor << ", " << numBase << " base-rate samples";

                // Both channels in one call: each as on its own.
                std::vector<float> y ((size_t) numSamples);
                for (int n = 0; n < numSamples; ++n)
                    y[(size_t) n] = -0.6f * std::cos (0.11f * (float) n);
                auto pairX = x, pairY = y, aloneY = y;
                kavex::applySaturationCurve (pairX.data(), pairY.data(), numSamples, k.data(), bias.data(), offset.data(), factor);
                kavex::applySaturationCurve (aloneY.data(), numSamples, k.data(), bias.data(), offset.data(), factor);
                ASSERT_EQ (pairX, held) << hwy::TargetName (target) << ", pair, factor " << factor << ", " << numBase << " base-rate samples";
                ASSERT_EQ (pairY, aloneY) << hwy::TargetName (target) << ", pair, factor " << factor << ", " << numBase << " base-rate samples";
            }
    }
}

// The two channels' curve, and their inverse tilt, in one call: each run bit for bit as on
// its own, on every instruction set and at every length from one sample.
TEST (VectorMath, TwoRunsAtOnceAreEachAsOnItsOwn)
{
    for (const int64_t target : { (int64_t) HWY_SSE4, (int64_t) HWY_AVX2, (int64_t) HWY_AVX3 })
    {
        const kavex::test::ScopedHighwayTarget only (target);
        if (! only.isAvailable())
            continue;

        for (int length = 1; length <= 70; ++length)
        {
            std::vector<float> left ((size_t) length), right ((size_t) length);
            for (int n = 0; n < length; ++n)
            {
                left[(size_t) n] = 0.9f * std::sin (0.3f * (float) n);
                right[(size_t) n] = -0.6f * std::cos (0.17f * (float) n);
            }
            auto aloneLeft = left, aloneRight = right;
            const float offset = std::tanh (0.4f);
            kavex::applySaturationCurve (left.data(), right.data(), length, 9.0f, 0.4f, offset);
            kavex::applySaturationCurve (aloneLeft.data(), length, 9.0f, 0.4f, offset);
            kavex::applySaturationCurve (aloneRight.data(), length, 9.0f, 0.4f, offset);
            ASSERT_EQ (left, aloneLeft) << hwy::TargetName (target) << ", length " << length;
            ASSERT_EQ (right, aloneRight) << hwy::TargetName (target) << ", length " << length;

            // The inverse tilt's two channels in one call, from states of their own.
            const kavex::InverseTiltPowers powers (0.9993f);
            float lastInputs[2] = { 0.25f, -0.5f }, lastOutputs[2] = { 0.125f, 0.75f };
            float aloneInputs[2] = { 0.25f, -0.5f }, aloneOutputs[2] = { 0.125f, 0.75f };
            kavex::inverseTiltRecursion (left.data(), right.data(), length, lastInputs, lastOutputs, 1.7f, 0.02f, powers);
            kavex::inverseTiltRecursion (aloneLeft.data(), length, aloneInputs[0], aloneOutputs[0], 1.7f, 0.02f, powers);
            kavex::inverseTiltRecursion (aloneRight.data(), length, aloneInputs[1], aloneOutputs[1], 1.7f, 0.02f, powers);
            ASSERT_EQ (left, aloneLeft) << hwy::TargetName (target) << ", tilt, length " << length;
            ASSERT_EQ (right, aloneRight) << hwy::TargetName (target) << ", tilt, length " << length;
            for (int ch = 0; ch < 2; ++ch)
            {
                ASSERT_EQ (lastInputs[ch], aloneInputs[ch]);
                ASSERT_EQ (lastOutputs[ch], aloneOutputs[ch]);
            }
        }
    }
}

TEST (VectorMath, VectorExpIsWithinTwoUlpOverTheAudioPathsRange)
{
    // The chain takes exp of tilt arguments (|x| < 1) and of heat arguments (down to -60).
    std::vector<float> xs;
    for (float x = -60.0f; x < 10.0f; x += 1.7e-4f)
        xs.push_back (x);
    auto values = xs;
    kavex::vectorExp (values.data(), (int) values.size());

    double worst = 0.0;
    for (size_t i = 0; i < xs.size(); ++i)
        worst = std::max (worst, ulpError (values[i], std::exp ((double) xs[i])));

    EXPECT_LE (worst, 2.0);
}

// The heat 1 - exp (-|h - dry| slope) of every sample, counted once whatever the run
// length (every length up to past two of the widest vectors, and the one- and two-sample
// runs of small blocks) and kept to its own channel.
TEST (VectorMath, HeatSumsOfSquaresAndPeaksCountEverySampleOnceWhateverTheRunLength)
{
    constexpr float kSlope = 3.2f;
    for (int length = 1; length <= 40; ++length)
        for (const int channels : { 1, 2 })
        {
            std::vector<float> h[2], dry[2];
            double expectedSum[2]{};
            double expectedPeak[2]{};
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < length; ++n)
                {
                    h[ch].push_back (0.05f + 0.02f * (float) ((n * 7 + 3 * ch) % length) * (ch == 0 ? 1.0f : -1.0f));
                    dry[ch].push_back (ch == 0 ? -0.01f : 0.03f);
                    const double e = 1.0 - std::exp (-std::abs ((double) h[ch].back() - dry[ch].back()) * kSlope);
                    expectedSum[ch] += e * e;
                    expectedPeak[ch] = std::max (expectedPeak[ch], e);
                }

            const float* hs[] = { h[0].data(), h[1].data() };
            const float* drys[] = { dry[0].data(), dry[1].data() };
            float sums[2]{}, peaks[2]{};
            kavex::heatSumsOfSquaresAndPeaks (hs, drys, channels, length, kSlope, sums, peaks);
            for (int ch = 0; ch < channels; ++ch)
            {
                EXPECT_NEAR (sums[ch], expectedSum[ch], 1.0e-5 * expectedSum[ch]) << "length " << length << ", channel " << ch << " of " << channels;
                EXPECT_NEAR (peaks[ch], expectedPeak[ch], 1.0e-6 * expectedPeak[ch]) << "length " << length << ", channel " << ch << " of " << channels;
            }
        }
}

// The inverse tilt's block recursion against the same recursion in double, sample by sample,
// with the coefficients of the bright and the dark tone's filter at 8x 96 kHz (a pole within
// 4e-4 of 1, where rounding weighs most) and at 2x 44.1 kHz: full-scale noise and a
// full-scale 30 Hz sine, in runs of every length, with one set of coefficients and with
// coefficients per sample. Its rounding stays below 1e-5 of full scale.
TEST (VectorMath, InverseTiltRecursionIsTheRecursionWithinOneHundredThousandthOfFullScale)
{
    struct Filter
    {
        double rate, poleHz, g;
    };
    // The pole of 1 / P lies at about 320 / g^2 Hz; its low-frequency gain is g, its high 1 / g.
    const Filter filters[] = { { 768000.0, 46.0, 2.64 }, { 768000.0, 2200.0, 0.379 }, { 88200.0, 46.0, 2.64 } };
    constexpr int kLength = 40000;
    const int runs[] = { 1, 7, 16, 3, 700, 64, 33, 2, 1000, 15 };

    for (const auto& filter : filters)
        for (const bool perSample : { false, true })
            for (const bool noise : { true, false })
            {
                const float pole = (float) std::exp (-2.0 * M_PI * filter.poleHz / filter.rate);
                const float fromInput = (float) (filter.g * (1.0 - (double) pole)), step = (float) (1.0 / filter.g);
                std::vector<float> x (kLength), steps (kLength), fromInputs (kLength), poles (kLength);
                juce::Random random (5);
                for (int n = 0; n < kLength; ++n)
                {
                    x[(size_t) n] = noise ? 2.0f * random.nextFloat() - 1.0f : (float) std::sin (2.0 * M_PI * 30.0 * n / filter.rate);
                    // Per sample: a pole gliding by a tenth of its distance from 1.
                    const float glide = perSample ? 1.0f + 0.1f * (float) n / kLength : 1.0f;
                    poles[(size_t) n] = 1.0f - (1.0f - pole) * glide;
                    steps[(size_t) n] = step;
                    fromInputs[(size_t) n] = (float) (filter.g * (1.0 - (double) poles[(size_t) n]));
                }

                auto y = x;
                float lastIn = 0.0f, lastOut = 0.0f;
                for (int start = 0, r = 0; start < kLength; ++r)
                {
                    const int n = std::min (runs[(size_t) r % std::size (runs)], kLength - start);
                    if (perSample)
                        kavex::inverseTiltRecursion (y.data() + start, n, lastIn, lastOut, steps.data() + start, fromInputs.data() + start, poles.data() + start);
                    else
                        kavex::inverseTiltRecursion (y.data() + start, n, lastIn, lastOut, step, fromInput, pole);
                    start += n;
                }

                double previousIn = 0.0, previousOut = 0.0, worst = 0.0;
                for (int n = 0; n < kLength; ++n)
                {
                    const auto i = (size_t) n;
                    const double in = x[i];
                    previousOut = (double) poles[i] * previousOut + (double) steps[i] * (in - previousIn) + (double) fromInputs[i] * previousIn;
                    previousIn = in;
                    worst = std::max (worst, std::abs ((double) y[i] - previousOut));
                }
                EXPECT_LT (worst, 1.0e-5) << filter.rate << " Hz, pole at " << filter.poleHz << " Hz, " << (perSample ? "per sample, " : "constant, ") << (noise ? "noise" : "sine");
                EXPECT_EQ (lastIn, x.back());
            }
}

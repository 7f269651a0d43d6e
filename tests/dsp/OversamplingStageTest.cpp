#include "dsp/OversamplingStage.h"
#include "dsp/RingDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using kavex::dsp::OversamplingChoice;
using kavex::dsp::OversamplingStage;
using kavex::dsp::SaturationCurve;
using JuceOversampling = juce::dsp::Oversampling<float>;

constexpr double kRate = 48000.0;
constexpr int kMaximumBlock = 256;
constexpr int kLength = 8000;
// Past the switch from 8x that choosing a factor before any audio starts: its warm-up
// and crossfade, 547 samples at 48 kHz.
constexpr int kCompareFrom = 1000;
constexpr int kChunks[] = { 1, 256, 13, 100, 2, 255, 64 };

// What the saturating path was built from before the filters ran in vector lanes: JUCE's
// own oversampler with the curve between its two directions (none for the dry copy),
// padded to the slowest factor's latency.
class Reference
{
public:
    Reference (int numStages, int padding, const SaturationCurve* curveToUse)
        : oversampler (2, (size_t) numStages, JuceOversampling::filterHalfBandPolyphaseIIR, false, true),
          pad (padding), curve (curveToUse)
    {
        oversampler.initProcessing (kMaximumBlock);
        delay.prepare (juce::jmax (1, pad));
    }

    int latency() const { return juce::roundToInt (oversampler.getLatencyInSamples()); }

    void process (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, (size_t) numSamples);
        auto up = oversampler.processSamplesUp (block);
        if (curve != nullptr)
            for (size_t ch = 0; ch < 2; ++ch)
                curve->apply (up.getChannelPointer (ch), (int) up.getNumSamples());
        oversampler.processSamplesDown (block);

        if (pad > 0)
            for (int ch = 0; ch < 2; ++ch)
                delay.process (ch, buffer.getReadPointer (ch), buffer.getWritePointer (ch), numSamples, pad);
    }

private:
    JuceOversampling oversampler;
    kavex::dsp::RingDelay delay;
    int pad;
    const SaturationCurve* curve;
};

double relativeRmsError (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, int channel)
{
    double error = 0.0, power = 0.0;
    for (int n = kCompareFrom; n < kLength; ++n)
    {
        error += juce::square ((double) actual.getSample (channel, n) - expected.getSample (channel, n));
        power += juce::square ((double) expected.getSample (channel, n));
    }
    return std::sqrt (error / power);
}

class OversamplingStageMatchesJuce : public ::testing::TestWithParam<int>
{
};

TEST_P (OversamplingStageMatchesJuce, SaturatedAndDryPathsEqualJucesOversamplerPaddedToTheSlowestLatency)
{
    const auto numStages = GetParam();
    const auto curve = SaturationCurve::forDrive (0.7f);

    OversamplingStage stage;
    stage.prepare (kRate, kMaximumBlock);
    stage.choose ((OversamplingChoice) numStages, 0.7f);
    ASSERT_EQ ((int) stage.getActiveFactor(), numStages);

    // The clip's look-ahead adds one sample to every path, wet and dry alike.
    const auto slowest = Reference (3, 0, nullptr).latency() + 1;
    EXPECT_EQ (stage.getLatencySamples(), slowest);
    Reference wetReference (numStages, slowest - Reference (numStages, 0, nullptr).latency(), &curve);
    Reference dryReference (numStages, slowest - Reference (numStages, 0, nullptr).latency(), nullptr);

    juce::AudioBuffer<float> wetIn (2, kLength), dryIn (2, kLength);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < kLength; ++n)
        {
            wetIn.setSample (ch, n, 0.6f * (2.0f * random.nextFloat() - 1.0f));
            dryIn.setSample (ch, n, 0.6f * (2.0f * random.nextFloat() - 1.0f));
        }

    juce::AudioBuffer<float> wetOut (2, kLength), dryOut (2, kLength), wetExpected (2, kLength), dryExpected (2, kLength);
    juce::AudioBuffer<float> work (2, kMaximumBlock), dry (2, kMaximumBlock), scratch (2, kMaximumBlock);

    for (int start = 0, c = 0; start < kLength; ++c)
    {
        const auto n = juce::jmin (kChunks[(size_t) c % std::size (kChunks)], kLength - start);
        for (int ch = 0; ch < 2; ++ch)
        {
            work.copyFrom (ch, 0, wetIn, ch, start, n);
            dry.copyFrom (ch, 0, dryIn, ch, start, n);
        }
        // Tilt gain 1 and clip 0: the curve alone, as in JUCE's oversampler.
        stage.process (work, dry, n, { curve, 1.0f, 1.0f, 0.0f });
        stage.advanceHold (n);

        for (auto [reference, input, expected] : { std::tuple{ &wetReference, &wetIn, &wetExpected }, std::tuple{ &dryReference, &dryIn, &dryExpected } })
        {
            for (int ch = 0; ch < 2; ++ch)
                scratch.copyFrom (ch, 0, *input, ch, start, n);
            reference->process (scratch, n);
            for (int ch = 0; ch < 2; ++ch)
                expected->copyFrom (ch, start, scratch, ch, 0, n);
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            wetOut.copyFrom (ch, start, work, ch, 0, n);
            dryOut.copyFrom (ch, start, dry, ch, 0, n);
        }
        start += n;
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_LT (relativeRmsError (wetOut, wetExpected, ch), 1.0e-6) << "saturated, channel " << ch;
        EXPECT_LT (relativeRmsError (dryOut, dryExpected, ch), 1.0e-6) << "dry copy, channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryFactor, OversamplingStageMatchesJuce, ::testing::Values (1, 2, 3),
    [] (const auto& info)
    { return std::to_string (1 << info.param) + "x"; });
} // namespace

using kavex::dsp::OversamplingChoice;
using kavex::dsp::OversamplingStage;
using kavex::dsp::SaturationCurve;

namespace
{
struct SwitchCase
{
    OversamplingChoice from, to;
    double sampleRate;
    int block;
    float drive, level;
    float tiltGain = 1.0f, clip = 0.0f;
};

const char* nameOf (const OversamplingChoice choice)
{
    return choice == OversamplingChoice::x2 ? "2x" : choice == OversamplingChoice::x4 ? "4x"
                                                                                      : "8x";
}

std::vector<SwitchCase> switchCases()
{
    const OversamplingChoice factors[] = { OversamplingChoice::x2, OversamplingChoice::x4, OversamplingChoice::x8 };
    std::vector<SwitchCase> cases;

    for (const auto from : factors)
        for (const auto to : factors)
            if (from != to)
                for (const auto block : { 1, 64 })
                    cases.push_back ({ from, to, 48000.0, block, 0.8f, 0.3f });

    // The other side of the bias, and a slower and a faster rate.
    cases.push_back ({ OversamplingChoice::x4, OversamplingChoice::x2, 44100.0, 64, 0.2f, -0.4f });
    cases.push_back ({ OversamplingChoice::x2, OversamplingChoice::x8, 96000.0, 64, 0.2f, -0.4f });
    // The inverse tilt at its extremes, which starts from zero in the joining path (at a
    // bright tone its pole lies at 46 Hz), and the clip on a level it limits.
    cases.push_back ({ OversamplingChoice::x8, OversamplingChoice::x2, 48000.0, 64, 0.8f, 0.3f, std::exp2 (1.4f), 0.0f });
    cases.push_back ({ OversamplingChoice::x2, OversamplingChoice::x4, 192000.0, 64, 0.8f, -0.3f, std::exp2 (-1.4f), 0.0f });
    cases.push_back ({ OversamplingChoice::x4, OversamplingChoice::x8, 48000.0, 16, 0.8f, 0.3f, 1.0f, 1.0f });
    return cases;
}

class OversamplingStageSwitch : public ::testing::TestWithParam<SwitchCase>
{
};
} // namespace

// Every path brings a constant through unchanged (its half-band filters pass DC with a
// gain of 1), so before, during and after a switch the output of a constant c is the
// curve's own value for it, times the tilt's g (DC lies below its pivot, where the tilt
// divided by g, so its inverse multiplies) and clipped. A path that joins from reset filters starts from zero; were it blended in
// before they settle, that start would show as a dip.
TEST_P (OversamplingStageSwitch, ConstantComesThroughASwitchAsTheCurvesValue)
{
    const auto& c = GetParam();
    const auto curve = SaturationCurve::forDrive (c.drive);
    const double saturated = (std::tanh ((double) curve.k * c.level + curve.kBias) - std::tanh ((double) curve.kBias)) * c.tiltGain;
    const double threshold = 1.0 - 0.68 * c.clip;
    const double expected = c.clip * juce::jlimit (-threshold, threshold, saturated) + (1.0 - c.clip) * saturated;

    OversamplingStage stage;
    stage.prepare (c.sampleRate, 64);
    juce::AudioBuffer<float> work (2, 64), dry (2, 64);

    const int switchAt = (int) (0.3 * c.sampleRate); // after the first choice's hold
    const int settledFrom = (int) (0.1 * c.sampleRate);
    const int length = switchAt + (int) (0.05 * c.sampleRate);
    double largestDeviation = 0.0;
    int largestAt = -1;

    for (int start = 0; start < length; start += c.block)
    {
        stage.choose (start < switchAt ? c.from : c.to, c.drive);
        ASSERT_EQ ((int) stage.getActiveFactor(), (int) (start < switchAt ? c.from : c.to));

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (work.getWritePointer (ch), c.level, c.block);
        dry.clear();
        stage.process (work, dry, c.block, { curve, c.tiltGain, 1.0f / c.tiltGain, c.clip });
        stage.advanceHold (c.block);

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < c.block; ++n)
            {
                const auto deviation = std::abs (work.getSample (ch, n) - expected);
                if (start + n >= settledFrom && deviation > largestDeviation)
                {
                    largestDeviation = deviation;
                    largestAt = start + n - switchAt;
                }
            }
    }

    // At a bright tone the inverse tilt's pole lies at 46 Hz, 1 - 6.5e-4 per sample at 8x:
    // a float recursion comes to rest where its step falls below half a unit in the last
    // place, up to 2^-24 / (2 * 6.5e-4) = 4.6e-5 of the level from the exact value.
    const double tolerance = c.tiltGain == 1.0f ? 1.0e-5 : 1.0e-4;
    EXPECT_LE (largestDeviation, tolerance * std::abs (expected)) << "worst " << largestAt << " samples after the switch";
}

INSTANTIATE_TEST_SUITE_P (EveryPair, OversamplingStageSwitch, ::testing::ValuesIn (switchCases()),
    [] (const auto& info)
    {
        const auto& c = info.param;
        return std::string (nameOf (c.from)) + "To" + nameOf (c.to) + "At" + std::to_string ((int) c.sampleRate) + "HzBlock" + std::to_string (c.block) + (c.tiltGain > 1.0f ? "TiltUp" : c.tiltGain < 1.0f ? "TiltDown"
                                                                                                                                                                                                            : "") +
               (c.clip > 0.0f ? "Clipped" : "");
    });

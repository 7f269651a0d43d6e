#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/ProcessorProbe.h"
#include "support/SignalHelpers.h"

#include <cmath>
#include <vector>

using namespace kavex::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr float kToneHz = 220.0f;
constexpr float kPeak = 0.3f;

// 220 Hz fits 110 whole periods into half a second: the steady RMS window.
const int kPassage = samplesFor (2.0, kRate);
const int kSteadyStart = samplesFor (1.5, kRate);
const int kSteadyLength = samplesFor (0.5, kRate);

float decibelsBetween (const float level, const float reference)
{
    return juce::Decibels::gainToDecibels (level) - juce::Decibels::gainToDecibels (reference);
}

struct PauseCase
{
    double pauseSeconds;
    float drive;
    int blockSize = kBlock;
};

std::string nameOf (const ::testing::TestParamInfo<PauseCase>& info)
{
    return "Pause" + std::to_string ((int) (info.param.pauseSeconds * 1000.0)) + "msDrive" + std::to_string ((int) info.param.drive) + (info.param.blockSize == kBlock ? "" : "Blocks" + std::to_string (info.param.blockSize));
}

// Two identical passages of a 220 Hz sine at 0.3 peak with a silence between them,
// fully wet, in "Auto", in 512-sample blocks.
struct PauseRender
{
    juce::AudioBuffer<float> output;
    int reentry = 0;
};

PauseRender renderPassagesAroundAPause (const PauseCase& c, const bool autoGain)
{
    KavexTorvaAudioProcessor processor;
    setParameter (processor.valueTreeState, "drive", c.drive);
    setParameter (processor.valueTreeState, "autoGain", autoGain ? 1.0f : 0.0f);
    prepareLikeAHost (processor, kRate, c.blockSize);

    PauseRender render;
    render.reentry = kPassage + samplesFor (c.pauseSeconds, kRate);
    render.output.setSize (2, render.reentry + kPassage);
    render.output.clear();
    fillSine (render.output, kRate, kToneHz, kPeak, 0, kPassage);
    fillSine (render.output, kRate, kToneHz, kPeak, render.reentry, kPassage);
    renderInBlocks (processor, render.output, c.blockSize);
    return render;
}

class PluginProcessorAutoGainPause : public ::testing::TestWithParam<PauseCase>
{
};
} // namespace

TEST_P (PluginProcessorAutoGainPause, ReentryAfterAPauseComesBackAtTheSteadyLevel)
{
    const auto render = renderPassagesAroundAPause (GetParam(), true);

    // The first 20 ms after the re-entry hold the DC blocker's onset transient.
    const auto from = render.reentry + samplesFor (0.02, kRate);
    const auto length = samplesFor (0.18, kRate);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + juce::String (ch));
        const auto steady = rms (render.output, ch, kSteadyStart, kSteadyLength);
        ASSERT_GT (steady, 0.05f);
        EXPECT_NEAR (decibelsBetween (rms (render.output, ch, from, length), steady), 0.0f, 1.0f);
    }
}

TEST_P (PluginProcessorAutoGainPause, WithAutoGainOffThePauseChangesNothing)
{
    // Uncompensated, the passage after the pause comes out at the level of the one
    // before it, window by window from its first sample, where a compensation applied
    // regardless would differ by several dB in the first block. (Sample by sample they
    // differ by the DC blocker's memory of the first passage and by the first block's
    // move away from 8x.)
    const auto render = renderPassagesAroundAPause (GetParam(), false);
    constexpr int window = kBlock;

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + juce::String (ch));
        ASSERT_GT (rms (render.output, ch, kSteadyStart, kSteadyLength), 0.05f);

        for (int start = 0; start + window <= kPassage; start += window)
            EXPECT_NEAR (decibelsBetween (rms (render.output, ch, render.reentry + start, window), rms (render.output, ch, start, window)), 0.0f, 0.2f)
                << "window at " << start;
    }
}

INSTANTIATE_TEST_SUITE_P (PausesAndDrives, PluginProcessorAutoGainPause,
    ::testing::Values (PauseCase{ 0.2, 50.0f }, PauseCase{ 1.0, 50.0f }, PauseCase{ 0.2, 80.0f }, PauseCase{ 1.0, 80.0f }),
    nameOf);

// The same at every host block size.
std::vector<PauseCase> pausesAtEveryBlockSize()
{
    std::vector<PauseCase> cases;
    for (const auto blockSize : { 16, 32, 64, 128, 1024, 4096 })
        for (const auto drive : { 50.0f, 80.0f })
            cases.push_back ({ 0.2, drive, blockSize });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (PausesAtEveryBlockSize, PluginProcessorAutoGainPause, ::testing::ValuesIn (pausesAtEveryBlockSize()), nameOf);

TEST (PluginProcessorAutoGain, EveryBlockFromTheSecondWithSignalIsWithinOneDecibelOfTheSteadyState)
{
    for (const auto drive : { 50.0f, 80.0f })
    {
        SCOPED_TRACE ("drive " + juce::String (drive));
        KavexTorvaAudioProcessor processor;
        setParameter (processor.valueTreeState, "drive", drive);
        prepareLikeAHost (processor, kRate, kBlock);
        ASSERT_EQ (KavexTorvaProcessorProbe::autoGainFactor (processor), 1.0f);

        auto output = makeSine (2, kPassage, kRate, kToneHz, kPeak);
        std::vector<float> factorAfterBlock;
        const auto noteFactor = [&] (int)
        { factorAfterBlock.push_back (KavexTorvaProcessorProbe::autoGainFactor (processor)); };
        renderInBlocks (processor, output, kBlock, {}, noteFactor);

        // The first block is compensated too.
        EXPECT_LT (factorAfterBlock.front(), 0.8f);

        // At drive 80 the asymmetric curve puts a large DC into the wet path, which the DC
        // blocker removes with its 50 ms time constant: in the first blocks that decaying
        // offset (up to a mean of -0.18) is not the make-up gain's to govern, so it is left
        // out of the level there. Drive 50 is symmetric and is measured as it is.
        const auto level = [&] (const int start)
        {
            const auto blockRms = rms (output, 0, start, kBlock);
            if (drive == 50.0f)
                return blockRms;
            double mean = 0.0;
            for (int n = start; n < start + kBlock; ++n)
                mean += output.getSample (0, n);
            mean /= kBlock;
            return (float) std::sqrt (juce::jmax (0.0, juce::square ((double) blockRms) - mean * mean));
        };

        const auto steady = rms (output, 0, kSteadyStart, kSteadyLength);
        for (int start = kBlock; start + kBlock <= kPassage; start += kBlock)
            EXPECT_NEAR (decibelsBetween (level (start), steady), 0.0f, 1.0f) << "block at " << start;
    }
}

// Once the start-up average has handed over (about 2 s of signal), in blocks cut every
// way the chain cuts them: a short one, and ones that are not whole groups of four.
class PluginProcessorAutoGainHandedOver : public ::testing::TestWithParam<int>
{
};

// A silence after 2 s of signal, still in the start-up average, and after 4 s, handed over
// to the plain glide: the factor holds through it in either.
TEST_P (PluginProcessorAutoGainHandedOver, FactorAfterASilenceIsTheOneReachedBeforeIt)
{
    const int blockSize = GetParam();
    for (const bool handedOver : { false, true })
    {
        KavexTorvaAudioProcessor processor;
        // At drive 0 the make-up gain sits well inside its range: at higher drives this
        // passage pins it to the 0.35 clamp, where a pull towards the clamp would not show.
        setParameter (processor.valueTreeState, "drive", 0.0f);
        prepareLikeAHost (processor, kRate, blockSize);

        auto passage = makeSine (2, handedOver ? 2 * kPassage : kPassage, kRate, kToneHz, kPeak);
        renderInBlocks (processor, passage, blockSize);
        ASSERT_EQ (KavexTorvaProcessorProbe::autoGainPrimed (processor), handedOver);
        const auto beforeSilence = KavexTorvaProcessorProbe::autoGainFactor (processor);
        ASSERT_GT (beforeSilence, 0.45f);
        ASSERT_LT (beforeSilence, 0.95f);

        // The first silent block still carries the wet path's delayed tail; it must not pull
        // the factor towards the clamp either.
        juce::AudioBuffer<float> silence (2, samplesFor (handedOver ? 1.0 : 10.0, kRate));
        silence.clear();
        renderInBlocks (processor, silence, blockSize);
        EXPECT_EQ (KavexTorvaProcessorProbe::autoGainFactor (processor), beforeSilence) << (handedOver ? "handed over" : "start-up average");
    }
}

// Off, the gain adapts all the same, so that switching it on takes effect at once: it
// measures the wet path before the gain is applied, which the gain does not change.
TEST_P (PluginProcessorAutoGainHandedOver, FactorAdaptsWithTheGainOff)
{
    const int blockSize = GetParam();
    const auto factorAfter = [blockSize] (const bool autoGain)
    {
        KavexTorvaAudioProcessor processor;
        setParameter (processor.valueTreeState, "drive", 0.0f);
        setParameter (processor.valueTreeState, "autoGain", autoGain ? 1.0f : 0.0f);
        prepareLikeAHost (processor, kRate, blockSize);
        auto passage = makeSine (2, 2 * kPassage, kRate, kToneHz, kPeak);
        renderInBlocks (processor, passage, blockSize);
        EXPECT_TRUE (KavexTorvaProcessorProbe::autoGainPrimed (processor));
        return KavexTorvaProcessorProbe::autoGainFactor (processor);
    };

    const auto on = factorAfter (true);
    EXPECT_GT (on, 0.45f);
    EXPECT_LT (on, 0.95f);
    EXPECT_EQ (factorAfter (false), on);
}

// Clip 100 holds the wet signal within +-0.32 while +24 dB of input drives it far beyond:
// the clip output is many times quieter than the input, so the make-up gain is the ratio's
// upper end, 2.8, and with it on the whole output is 2.8 times the one without; off, it
// still adapts but is not applied. After 2 s of signal, and after 4 s, handed over.
TEST_P (PluginProcessorAutoGainHandedOver, HeavilyClippedSignalIsMadeUpByTheUpperClampOnly)
{
    const int blockSize = GetParam();
    for (const bool handedOver : { false, true })
    {
        SCOPED_TRACE (handedOver ? "handed over" : "2 s of signal");
        const int length = handedOver ? 2 * kPassage : kPassage;
        const auto render = [blockSize, handedOver, length] (const bool autoGain)
        {
            KavexTorvaAudioProcessor processor;
            setParameter (processor.valueTreeState, "input", 24.0f);
            setParameter (processor.valueTreeState, "drive", 100.0f);
            setParameter (processor.valueTreeState, "clip", 100.0f);
            setParameter (processor.valueTreeState, "autoGain", autoGain ? 1.0f : 0.0f);
            prepareLikeAHost (processor, kRate, blockSize);
            auto output = makeSine (2, length, kRate, kToneHz, kPeak);
            renderInBlocks (processor, output, blockSize);
            if (handedOver)
                EXPECT_TRUE (KavexTorvaProcessorProbe::autoGainPrimed (processor));
            EXPECT_NEAR (KavexTorvaProcessorProbe::autoGainFactor (processor), 2.8f, 1.0e-3f);
            return output;
        };

        const auto withGain = render (true);
        auto madeUp = render (false);
        madeUp.applyGain (2.8f);

        const int lastPart = length - kSteadyLength;
        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE ("channel " + juce::String (ch));
            const auto peak = madeUp.getMagnitude (ch, lastPart, kSteadyLength);
            EXPECT_GT (peak, 0.5f) << "2.8 times a signal clipped at 0.32";
            EXPECT_LE (maxAbsDifference (withGain, madeUp, ch, lastPart, kSteadyLength), 1.0e-3f * peak);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, PluginProcessorAutoGainHandedOver, ::testing::Values (kBlock, 100, 13, 5),
    [] (const ::testing::TestParamInfo<int>& info)
    { return "Blocks" + std::to_string (info.param); });

// The make-up gain compares the clip output with the input as it was one wet-path latency
// earlier, and measures only while the input is not silent. Cut into short bursts, each
// a level step out of silence, the signal is made up exactly as the continuous one only
// if the input's measurement starts in the very sample the wet path's step arrives: a
// sample earlier or later adds or drops a whole sample of the burst on one side of the
// ratio. At drive 0 and a low level the wet path is the curve's slope at rest,
// c = 1.5 sech^2 (1.5 * 0.09) = 1.47299 (band shaper and tilts flat), so the factor is 1/c.
TEST (PluginProcessorAutoGain, BurstsOutOfSilenceAreMadeUpByTheWetPathsOwnGain)
{
    constexpr int kFadeIn = 32, kGap = 120;
    const auto expectedFactor = 1.0f / (1.5f * juce::square (1.0f / std::cosh (1.5f * 0.09f)));

    for (const auto blockSize : { 16, 512 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        KavexTorvaAudioProcessor processor;
        setParameter (processor.valueTreeState, "drive", 0.0f);
        setParameter (processor.valueTreeState, "clip", 0.0f);
        setParameter (processor.valueTreeState, "tone", 0.0f);
        prepareLikeAHost (processor, kRate, blockSize);

        // Each burst is the latency plus 64 samples long, so that 64 of them are measured.
        const auto burst = processor.getLatencySamples() + 64;
        auto signal = makeSine (2, samplesFor (6.0, kRate), kRate, kToneHz, 0.002f);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int n = 0; n < signal.getNumSamples(); ++n)
            {
                const auto position = n % (burst + kGap);
                // A smooth fade-in keeps the oversampler's filters a plain delay at the onset.
                const auto gain = position >= burst ? 0.0f : (position >= kFadeIn ? 1.0f : 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) position / (float) kFadeIn));
                signal.setSample (ch, n, signal.getSample (ch, n) * gain);
            }
        }

        renderInBlocks (processor, signal, blockSize);
        EXPECT_NEAR (KavexTorvaProcessorProbe::autoGainFactor (processor), expectedFactor, 2.0e-3f * expectedFactor);
    }
}

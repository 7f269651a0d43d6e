#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/SignalHelpers.h"

#include <string>
#include <vector>

using namespace kavex::test;

// The make-up gain must not depend on how the host cuts the stream into blocks, and must
// be right from the first block after prepareToPlay.
namespace
{
constexpr double kRate = 48000.0;
constexpr float kPeak = 0.3f;
const std::vector<int> kHostBlockSizes{ 16, 32, 64, 128, 512, 1024, 4096 };

enum class Signal
{
    sine,
    noise
};

struct Settings
{
    Signal signal;
    float drive;
    bool autoGain = true;
};

std::string nameOf (const Settings& s)
{
    return std::string (s.signal == Signal::sine ? "Sine" : "Noise") + "Drive" + std::to_string ((int) s.drive);
}

juce::AudioBuffer<float> makeSignal (const Signal signal, const int numSamples)
{
    if (signal == Signal::sine)
        return makeSine (2, numSamples, kRate, 220.0f, kPeak);

    // Uniform noise of the same peak, a different sequence on each side.
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (20240611);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (ch, n, kPeak * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// Fully wet at 8x, rendered after prepareToPlay in blocks whose sizes are taken in turn
// from blockSizes.
juce::AudioBuffer<float> render (const Settings& s, juce::AudioBuffer<float> signal, const std::vector<int>& blockSizes)
{
    KavexTorvaAudioProcessor processor;
    setParameter (processor.valueTreeState, "drive", s.drive);
    setParameter (processor.valueTreeState, "quality", 3.0f);
    setParameter (processor.valueTreeState, "autoGain", s.autoGain ? 1.0f : 0.0f);
    const auto largest = *std::max_element (blockSizes.begin(), blockSizes.end());
    prepareLikeAHost (processor, kRate, largest);

    juce::AudioBuffer<float> block (2, largest);
    juce::MidiBuffer midi;
    size_t next = 0;

    for (int start = 0; start < signal.getNumSamples();)
    {
        const auto length = juce::jmin (blockSizes[next++ % blockSizes.size()], signal.getNumSamples() - start);
        block.setSize (2, length, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal, ch, start, length);
        processor.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            signal.copyFrom (ch, start, block, ch, 0, length);
        start += length;
    }

    return signal;
}

float levelDb (const juce::AudioBuffer<float>& buffer, const double fromSeconds, const double toSeconds)
{
    const auto from = samplesFor (fromSeconds, kRate);
    const auto length = samplesFor (toSeconds, kRate) - from;
    const auto power = 0.5f * (juce::square (rms (buffer, 0, from, length)) + juce::square (rms (buffer, 1, from, length)));
    return juce::Decibels::gainToDecibels (std::sqrt (power), -200.0f);
}

float steadyLevelDb (const juce::AudioBuffer<float>& buffer)
{
    return levelDb (buffer, 2.5, 3.0);
}

const int kLength = samplesFor (3.0, kRate);

class AutoGainBlockSize : public ::testing::TestWithParam<Settings>
{
};
} // namespace

TEST_P (AutoGainBlockSize, SteadyLevelIsTheSameAtEveryHostBlockSize)
{
    const auto& s = GetParam();
    const auto signal = makeSignal (s.signal, kLength);
    const auto reference = steadyLevelDb (render (s, signal, { 512 }));
    ASSERT_GT (reference, -40.0f);

    for (const auto blockSize : kHostBlockSizes)
        EXPECT_NEAR (steadyLevelDb (render (s, signal, { blockSize })), reference, 0.2f) << "blocks of " << blockSize;

    // A host that changes its block size all the time.
    juce::Random random (77);
    std::vector<int> randomSizes;
    for (int i = 0; i < 400; ++i)
        randomSizes.push_back (1 + random.nextInt (700));
    EXPECT_NEAR (steadyLevelDb (render (s, signal, randomSizes)), reference, 0.2f) << "random block sizes";
}

TEST_P (AutoGainBlockSize, LevelAfterPrepareToPlayIsTheSteadyOneFromTheStart)
{
    const auto& s = GetParam();
    const auto signal = makeSignal (s.signal, kLength);

    for (const auto blockSize : kHostBlockSizes)
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        const auto output = render (s, signal, { blockSize });
        const auto steady = steadyLevelDb (output);
        // The output starts with the latency's silence.
        const auto latencySeconds = 30.0 / kRate;
        EXPECT_NEAR (levelDb (output, latencySeconds, 0.02), steady, 3.0f) << "first 20 ms";
        EXPECT_NEAR (levelDb (output, 0.02, 0.2), steady, 1.0f) << "20 to 200 ms";
    }
}

INSTANTIATE_TEST_SUITE_P (SinesAndNoise, AutoGainBlockSize,
    ::testing::Values (Settings{ Signal::sine, 0.0f }, Settings{ Signal::sine, 20.0f }, Settings{ Signal::sine, 50.0f },
        Settings{ Signal::noise, 30.0f }),
    [] (const auto& info)
    { return nameOf (info.param); });

TEST (AutoGainCompensation, InsideItsClampTheOutputComesBackToTheInputLevel)
{
    // Drive 0: the ratio lies inside 0.35 .. 2.8, so the compensation is complete; the
    // input gain lifts both sides, so the output follows the input after it.
    for (const auto inputDb : { 0.0f, -6.0f })
    {
        SCOPED_TRACE ("input " + juce::String (inputDb) + " dB");
        KavexTorvaAudioProcessor processor;
        setParameter (processor.valueTreeState, "drive", 0.0f);
        setParameter (processor.valueTreeState, "input", inputDb);
        prepareLikeAHost (processor, kRate, 512);
        auto output = makeSine (2, kLength, kRate, 220.0f, kPeak);
        renderInBlocks (processor, output, 512);

        const auto inputLevel = juce::Decibels::gainToDecibels (kPeak / std::sqrt (2.0f)) + inputDb;
        EXPECT_NEAR (steadyLevelDb (output), inputLevel, 0.5f);
        // And so from the first samples on (after the latency's silence).
        EXPECT_NEAR (levelDb (output, 30.0 / kRate, 0.02), inputLevel, 0.5f) << "first 20 ms";
    }
}

TEST (AutoGainCompensation, ShortBurstsAreCompensatedLikeASteadyTone)
{
    // 5 ms bursts of 1 kHz every 25 ms at drive 0: the input and the clip output must be
    // compared over the same stretch of signal, or each burst's first samples count on
    // one side and its last ones on neither, and the level comes out half a dB high.
    constexpr int period = 1200, burst = 240;
    auto input = makeSine (2, kLength, kRate, 1000.0f, kPeak);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < kLength; ++n)
            if (n % period >= burst)
                input.setSample (ch, n, 0.0f);

    for (const auto blockSize : { 32, 512 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        KavexTorvaAudioProcessor processor;
        setParameter (processor.valueTreeState, "drive", 0.0f);
        prepareLikeAHost (processor, kRate, blockSize);
        auto output = input;
        renderInBlocks (processor, output, blockSize);
        EXPECT_NEAR (levelDb (output, 2.0, 3.0), levelDb (input, 2.0, 3.0), 0.2f);
    }
}

TEST (AutoGainCompensation, WithAutoGainOffTheBlockSizeChangesNothing)
{
    const Settings s{ Signal::sine, 20.0f, false };
    const auto signal = makeSignal (s.signal, kLength);
    const auto reference = render (s, signal, { 512 });

    for (const auto blockSize : kHostBlockSizes)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LE (maxAbsDifference (render (s, signal, { blockSize }), reference, ch, 0, kLength), 1.0e-5f)
                << "blocks of " << blockSize;

    // Uncompensated: at drive 20 the curve's small-signal gain lifts the output well above
    // the input, which the make-up gain would pull down to its clamp.
    auto compensated = s;
    compensated.autoGain = true;
    EXPECT_GT (steadyLevelDb (reference), steadyLevelDb (render (compensated, signal, { 512 })) + 3.0f);
}

TEST (AutoGainCompensation, ALevelStepMovesTheFactorOnTheQuarterSecondScale)
{
    // +10 dB at 1.5 s, drive 0 (the ratio inside its clamp). The factor in effect is the
    // output's level over that of the same render without auto gain: the clip output
    // they share is the same, whatever the factor.
    const auto stepAt = 1.5;
    const auto length = samplesFor (4.0, kRate);
    auto signal = makeSine (2, length, kRate, 220.0f, kPeak);
    const auto stepSample = samplesFor (stepAt, kRate);
    for (int ch = 0; ch < 2; ++ch)
        signal.applyGain (ch, stepSample, length - stepSample, juce::Decibels::decibelsToGain (10.0f));

    for (const auto blockSize : kHostBlockSizes)
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        const auto on = render ({ Signal::sine, 0.0f, true }, signal, { blockSize });
        const auto off = render ({ Signal::sine, 0.0f, false }, signal, { blockSize });
        const auto factorDbAt = [&] (const double t)
        { return levelDb (on, t - 0.01, t + 0.01) - levelDb (off, t - 0.01, t + 0.01); };

        const auto before = factorDbAt (stepAt - 0.05);
        const auto after = factorDbAt (stepAt + 2.4);
        // The curve compresses the louder signal, so the make-up gain rises.
        ASSERT_GT (after - before, 0.5f) << "the step must move the factor for the test to mean anything";

        const auto covered = [&] (const double elapsed)
        { return (factorDbAt (stepAt + elapsed) - before) / (after - before); };
        EXPECT_LT (covered (0.1), 0.8f);
        EXPECT_GT (covered (1.0), 0.8f);
    }
}

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/SignalHelpers.h"

#include <cmath>
#include <string>

using namespace kavex::test;

namespace
{
constexpr double kRate = 48000.0;

// A mono input into a stereo output (what a host gives when one input is connected) against
// a stereo processor fed the same signal on both inputs, in the same blocks, with the bypass
// engaged after 0.2 s, long enough to settle, and released again.
class PluginProcessorMonoInput : public ::testing::TestWithParam<int>
{
};

struct Levels
{
    float inLeft, inRight, outLeft, outRight, heat;
};

Levels levelsOf (const KavexTorvaAudioProcessor& p)
{
    return { p.inputLevelLeft.load(), p.inputLevelRight.load(), p.outputLevelLeft.load(), p.outputLevelRight.load(), p.heatLevel.load() };
}
} // namespace

TEST_P (PluginProcessorMonoInput, IsHeardOnBothOutputsAsTheStereoRenderOfTheDoubledInput)
{
    const int blockSize = GetParam();
    const auto numSamples = samplesFor (0.9, kRate);
    const auto engageAt = samplesFor (0.2, kRate), releaseAt = samplesFor (0.75, kRate);

    KavexTorvaAudioProcessor mono, stereo;
    ASSERT_TRUE (mono.setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    ASSERT_EQ (mono.getTotalNumInputChannels(), 1);
    for (auto* p : { &mono, &stereo })
    {
        setParameter (p->valueTreeState, "drive", 75.0f);
        setParameter (p->valueTreeState, "tone", -20.0f);
        setParameter (p->valueTreeState, "mix", 80.0f);
        prepareLikeAHost (*p, kRate, blockSize);
    }
    // Half a millisecond of path delay, the slowest oversampler's five samples and the clip's
    // one sample of look-ahead.
    EXPECT_EQ (mono.getLatencySamples(), (int) std::ceil (kRate * 0.0005) + 5 + 1);

    // The mono input on channel 0; in channel 1 what a host may leave in an output-only
    // channel, which must not be heard.
    const auto input = makeSine (1, numSamples, kRate, 330.0f, 0.4f);
    auto monoOut = makeStereoTestSignal (numSamples, kRate);
    monoOut.copyFrom (0, 0, input, 0, 0, numSamples);
    juce::AudioBuffer<float> stereoOut (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        stereoOut.copyFrom (ch, 0, input, 0, 0, numSamples);

    const auto bypassAt = [&] (KavexTorvaAudioProcessor& p)
    {
        return [&p, engageAt, releaseAt] (const int start)
        {
            const auto engaged = start >= engageAt && start < releaseAt;
            p.getBypassParameter()->setValueNotifyingHost (engaged ? 1.0f : 0.0f);
        };
    };

    std::vector<Levels> stereoLevels;
    renderInBlocks (stereo, stereoOut, blockSize, bypassAt (stereo), [&] (int)
        { stereoLevels.push_back (levelsOf (stereo)); });

    size_t block = 0;
    int meterMismatches = 0;
    renderInBlocks (mono, monoOut, blockSize, bypassAt (mono), [&] (int)
        {
            const auto m = levelsOf (mono), s = stereoLevels.at (block++);
            const auto near = [] (float a, float b) { return std::abs (a - b) <= 1.0e-6f; };
            meterMismatches += near (m.inLeft, s.inLeft) && near (m.inRight, s.inRight) && near (m.outLeft, s.outLeft)
                                       && near (m.outRight, s.outRight) && near (m.heat, s.heat)
                                   ? 0
                                   : 1; });

    EXPECT_EQ (meterMismatches, 0) << "blocks whose meters differ from the stereo render's";
    // The meters read half a block's swing, which a one-sample block does not have.
    if (blockSize > 1)
        EXPECT_GT (stereoLevels.back().inRight, 0.1f);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LE (maxAbsDifference (monoOut, stereoOut, ch, 0, numSamples), 1.0e-6f) << "channel " << ch;
    // Processed, not passed through.
    EXPECT_GT (maxAbsDifference (monoOut, input, 0, engageAt / 2, engageAt / 2), 0.05f);

    // Settled in the bypass, both outputs are the mono input delayed by the latency, bit for bit.
    const auto latency = mono.getLatencySamples();
    const auto settledFrom = engageAt + blockSize + samplesFor (0.4, kRate);
    int differences = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = settledFrom; n < releaseAt; ++n)
            differences += juce::exactlyEqual (monoOut.getSample (ch, n), input.getSample (0, n - latency)) ? 0 : 1;
    EXPECT_EQ (differences, 0) << "samples of the settled bypass that are not the delayed mono input";
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, PluginProcessorMonoInput, ::testing::Values (1, 16, 512),
    [] (const ::testing::TestParamInfo<int>& info)
    { return "In" + std::to_string (info.param) + "SampleBlocks"; });

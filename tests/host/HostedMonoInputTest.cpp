#include "HostedPlugin.h"

#include "support/SignalHelpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace kavex::host_test;
using kavex::test::makeSine;
using kavex::test::makeStereoTestSignal;
using kavex::test::maxAbsDifference;
using kavex::test::samplesFor;

namespace
{
constexpr double kRate = 48000.0;

class HostedMonoInput : public ::testing::TestWithParam<int>
{
};

void setUp (juce::AudioPluginInstance& instance)
{
    for (const auto& [name, value] : { std::pair{ "Drive", 0.75f }, std::pair{ "Mix", 0.8f } })
    {
        auto* parameter = findProductParameter (instance, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (value);
    }
}
} // namespace

// A VST3 host that gives the plug-in one input and two outputs, as for a mono track into a
// stereo bus: both outputs carry what a stereo instance makes of the input on both sides.
TEST_P (HostedMonoInput, Vst3AtOneInTwoOutGivesOnBothOutputsTheStereoRenderOfTheDoubledInput)
{
    const int blockSize = GetParam();
    auto mono = loadBuiltPlugin (Format::vst3, kRate, blockSize);
    auto stereo = loadBuiltPlugin (Format::vst3, kRate, blockSize);
    ASSERT_NE (mono, nullptr);
    ASSERT_NE (stereo, nullptr);

    mono->releaseResources();
    juce::AudioProcessor::BusesLayout monoIn;
    monoIn.inputBuses.add (juce::AudioChannelSet::mono());
    monoIn.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (mono->setBusesLayout (monoIn)) << "the VST3 refuses one input into two outputs";
    ASSERT_EQ (mono->getTotalNumInputChannels(), 1);
    ASSERT_EQ (mono->getTotalNumOutputChannels(), 2);
    mono->prepareToPlay (kRate, blockSize);
    setUp (*mono);
    setUp (*stereo);
    EXPECT_EQ (mono->getLatencySamples(), stereo->getLatencySamples());

    const auto numSamples = samplesFor (0.25, kRate);
    const auto input = makeSine (1, numSamples, kRate, 330.0f, 0.4f);
    juce::AudioBuffer<float> doubled (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        doubled.copyFrom (ch, 0, input, 0, 0, numSamples);
    // The one input on channel 0 of the host's buffer; whatever is in the second channel is
    // not input.
    auto monoSignal = makeStereoTestSignal (numSamples, kRate);
    monoSignal.copyFrom (0, 0, input, 0, 0, numSamples);

    const auto stereoOut = playThrough (*stereo, doubled, blockSize);
    const auto monoOut = playThrough (*mono, monoSignal, blockSize);

    const auto from = samplesFor (0.05, kRate);
    ASSERT_GT (maxAbsDifference (stereoOut, doubled, 0, from, numSamples - from), 0.05f) << "the render must differ from its input";
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LE (maxAbsDifference (monoOut, stereoOut, ch, 0, numSamples), 1.0e-6f) << "output " << ch;
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, HostedMonoInput, ::testing::Values (1, 512),
    [] (const auto& info)
    { return "In" + std::to_string (info.param) + "SampleBlocks"; });

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/SignalHelpers.h"

#include <string>

using namespace kavex::test;

namespace
{
constexpr int kBlock = 256;

// How the dry signal is asked for: the product's "bypass" parameter (which every host's
// bypass button now drives), a wrapper calling processBlockBypassed, or mix 0.
enum class Route
{
    bypassParameter,
    wrapperBypass,
    mixZero
};

const char* nameOf (const Route route)
{
    switch (route)
    {
        case Route::bypassParameter:
            return "BypassParameter";
        case Route::wrapperBypass:
            return "WrapperBypass";
        case Route::mixZero:
            return "MixZero";
    }

    return "";
}

// Renders signal at drive 80 (a wet path far from the dry one) in blocks of kBlock; in
// the blocks that start from engageAt until releaseAt the route asks for the dry signal.
juce::AudioBuffer<float> renderEngaged (const Route route, const double sampleRate, juce::AudioBuffer<float> signal,
    const int engageAt, const int releaseAt, int& latency)
{
    const auto numSamples = signal.getNumSamples();
    KavexTorvaAudioProcessor processor;
    setParameter (processor.valueTreeState, "drive", 80.0f);
    prepareLikeAHost (processor, sampleRate, kBlock);
    latency = processor.getLatencySamples();

    juce::AudioBuffer<float> block (2, kBlock);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += kBlock)
    {
        const auto length = juce::jmin (kBlock, numSamples - start);
        block.setSize (2, length, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal, ch, start, length);

        const auto engaged = start >= engageAt && start < releaseAt;

        if (route == Route::bypassParameter)
            processor.getBypassParameter()->setValueNotifyingHost (engaged ? 1.0f : 0.0f);
        else if (route == Route::mixZero)
            setParameter (processor.valueTreeState, "mix", engaged ? 0.0f : 100.0f);

        midi.clear();
        if (route == Route::wrapperBypass && engaged)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            signal.copyFrom (ch, start, block, ch, 0, length);
    }

    return signal;
}

struct SettleCase
{
    Route route;
    double sampleRate;
};

class PluginProcessorBypassSettles : public ::testing::TestWithParam<SettleCase>
{
};

class PluginProcessorBypassCrossfade : public ::testing::TestWithParam<Route>
{
};
} // namespace

TEST_P (PluginProcessorBypassSettles, SettledOutputIsTheInputDelayedByTheLatencyBitForBit)
{
    const auto& c = GetParam();
    const auto numSamples = samplesFor (0.8, c.sampleRate);
    int latency = 0;
    // Engaged 0.1 s in, while the wet path is running; 0.4 s later the crossfade has
    // long settled.
    const auto input = makeStereoTestSignal (numSamples, c.sampleRate);
    const auto output = renderEngaged (c.route, c.sampleRate, input, samplesFor (0.1, c.sampleRate), numSamples, latency);
    // The path delay, the slowest oversampler's 5 samples, the clip's look-ahead's 1.
    ASSERT_EQ (latency, (int) std::ceil (c.sampleRate * 0.0005) + 5 + 1);

    const auto from = samplesFor (0.5, c.sampleRate);
    int mismatches = 0;
    float largest = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
        for (int n = from; n < numSamples; ++n)
        {
            const auto difference = std::abs (output.getSample (ch, n) - input.getSample (ch, n - latency));
            mismatches += difference != 0.0f ? 1 : 0;
            largest = juce::jmax (largest, difference);
        }

    EXPECT_EQ (mismatches, 0) << "largest difference " << largest;
}

INSTANTIATE_TEST_SUITE_P (RoutesAndRates, PluginProcessorBypassSettles,
    ::testing::Values (SettleCase{ Route::bypassParameter, 44100.0 }, SettleCase{ Route::bypassParameter, 48000.0 },
        SettleCase{ Route::bypassParameter, 96000.0 }, SettleCase{ Route::wrapperBypass, 44100.0 },
        SettleCase{ Route::wrapperBypass, 48000.0 }, SettleCase{ Route::wrapperBypass, 96000.0 }),
    [] (const auto& info)
    { return std::string (nameOf (info.param.route)) + "At" + std::to_string ((int) info.param.sampleRate) + "Hz"; });

class PluginProcessorMixZeroSettles : public ::testing::TestWithParam<double>
{
};

TEST_P (PluginProcessorMixZeroSettles, SettledOutputIsThePhaseMatchedDryCopy)
{
    // Mix 0 gives the dry copy filtered like the wet path, not the plain delayed input:
    // at the test signal's 220 and 1250 Hz its phase is the latency's to within 2e-4 of
    // the signal (flatness is tested with noise elsewhere); one sample off is 0.01 away.
    const auto sampleRate = GetParam();
    const auto numSamples = samplesFor (0.8, sampleRate);
    int latency = 0;
    const auto input = makeStereoTestSignal (numSamples, sampleRate);
    const auto output = renderEngaged (Route::mixZero, sampleRate, input, samplesFor (0.1, sampleRate), numSamples, latency);

    const auto from = samplesFor (0.5, sampleRate);
    const auto largestDeviation = [&] (const int delay)
    {
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = from; n < numSamples; ++n)
                largest = juce::jmax (largest, std::abs (output.getSample (ch, n) - input.getSample (ch, n - delay)));
        return largest;
    };

    EXPECT_LE (largestDeviation (latency), 2.0e-4f);
    EXPECT_GT (largestDeviation (latency + 1), 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Rates, PluginProcessorMixZeroSettles, ::testing::Values (44100.0, 48000.0, 96000.0),
    [] (const auto& info)
    { return "At" + std::to_string ((int) info.param) + "Hz"; });

TEST_P (PluginProcessorBypassCrossfade, EngagingAndReleasingMakesNoStepLargerThanTheSignalsOwn)
{
    constexpr double rate = 48000.0;
    const auto numSamples = samplesFor (0.8, rate);
    int latency = 0;
    const auto engageAt = 40 * kBlock, releaseAt = 100 * kBlock;
    // A low tone: its own steps are small, so a cut between the dry and the wet path
    // would stand out.
    const auto input = makeSine (2, numSamples, rate, 110.0f, 0.5f);
    const auto switched = renderEngaged (GetParam(), rate, input, engageAt, releaseAt, latency);
    const auto processed = renderEngaged (GetParam(), rate, input, numSamples, numSamples, latency);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + juce::String (ch));
        // The largest steps of the dry and the processed signal, once started.
        const auto from = samplesFor (0.1, rate);
        const auto own = juce::jmax (maxAbsStep (input, ch, from, numSamples - from), maxAbsStep (processed, ch, from, numSamples - from));
        ASSERT_GT (maxAbsDifference (processed, input, ch, from, numSamples - from), 2.0f * own)
            << "the wet path must differ from the dry one for a cut to show";

        for (const auto at : { engageAt, releaseAt })
            EXPECT_LE (maxAbsStep (switched, ch, at - 1, samplesFor (0.1, rate)), own) << "switch at " << at;
    }
}

INSTANTIATE_TEST_SUITE_P (Routes, PluginProcessorBypassCrossfade,
    ::testing::Values (Route::bypassParameter, Route::wrapperBypass),
    [] (const auto& info)
    { return std::string (nameOf (info.param)); });

TEST (PluginProcessorBypass, HostBypassIsTheBypassParameterAndASavedStateKeepsIt)
{
    KavexTorvaAudioProcessor processor;
    auto* const bypass = processor.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, processor.valueTreeState.getParameter ("bypass"));
    EXPECT_EQ (processor.getParameters().size(), 9) << "no second bypass of the processor's own";

    bypass->setValueNotifyingHost (1.0f);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    KavexTorvaAudioProcessor restored;
    ASSERT_EQ (restored.getBypassParameter()->getValue(), 0.0f);
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored.getBypassParameter()->getValue(), 1.0f);
    EXPECT_EQ (getParameter (restored.valueTreeState, "bypass"), 1.0f);
}

TEST (PluginProcessorBypass, NamesTheHostBypassInEveryWrapperButTheLv2s)
{
    // JUCE's LV2 client would overwrite the named parameter from its `enabled` port at
    // every run; it calls processBlockBypassed instead (the WrapperBypass route above).
    const std::pair<juce::AudioProcessor::WrapperType, bool> cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, true },
        { juce::AudioProcessor::wrapperType_Standalone, true },
        { juce::AudioProcessor::wrapperType_LV2, false },
    };

    for (const auto& [wrapper, named] : cases)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        KavexTorvaAudioProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        EXPECT_EQ (processor.getBypassParameter(), named ? processor.valueTreeState.getParameter ("bypass") : nullptr)
            << juce::AudioProcessor::getWrapperTypeDescription (wrapper);
    }
}

class PluginProcessorBypassFromTheStart : public ::testing::TestWithParam<Route>
{
};

TEST_P (PluginProcessorBypassFromTheStart, AskedForBeforeTheFirstBlockHoldsFromItsFirstSample)
{
    constexpr double rate = 48000.0;
    const auto numSamples = 40 * kBlock;
    int latency = 0;
    const auto input = makeStereoTestSignal (numSamples, rate);
    const auto output = renderEngaged (GetParam(), rate, input, 0, numSamples, latency);

    int mismatches = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = latency; n < numSamples; ++n)
            mismatches += output.getSample (ch, n) != input.getSample (ch, n - latency) ? 1 : 0;

    EXPECT_EQ (mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P (Routes, PluginProcessorBypassFromTheStart,
    ::testing::Values (Route::bypassParameter, Route::wrapperBypass),
    [] (const auto& info)
    { return std::string (nameOf (info.param)); });

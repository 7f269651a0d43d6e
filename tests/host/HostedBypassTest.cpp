/*
 * Plays test signals through hosted VST3 and LV2 instances while bypass is switched, and compares
 * the output with the delayed input sample by sample. The fixture loads one instance per case,
 * picks its bypass parameter by route and turns the drive up, so that the wet path cannot pass for
 * the dry one. Switching happens in playThrough's callback and so falls on block starts. The
 * crossfade test measures steps between samples against a second instance that is never bypassed,
 * and the state test carries bypass to a new instance through saved state alone.
 */
#include "HostedPlugin.h"

#include "support/SignalHelpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace kavex::host_test;
using kavex::test::makeSine;
using kavex::test::makeStereoTestSignal;
using kavex::test::maxAbsDifference;
using kavex::test::maxAbsStep;
using kavex::test::samplesFor;

namespace
{
// Which control asks for the dry signal: the product's "bypass" parameter (the editor's
// button, its automation), or the host's own bypass (the hosted instance's bypass
// parameter: in the VST3 the product's, in the LV2 the `enabled` port).
enum class Route
{
    productBypass,
    hostBypass
};

struct BypassCase
{
    Format format;
    Route route;
    double sampleRate;
    int blockSize;
};

// GoogleTest takes only letters, digits and underscores in a parameter name, and the name must be
// unique in its suite. The cast to int drops the decimals, whose point would not be allowed: the
// first case becomes VST3ProductBypassAt48000HzIn512SampleBlocks.
std::string nameOf (const BypassCase& c)
{
    return std::string (kavex::host_test::nameOf (c.format)) + (c.route == Route::productBypass ? "ProductBypass" : "HostBypass") + "At" + std::to_string ((int) c.sampleRate) + "HzIn" + std::to_string (c.blockSize) + "SampleBlocks";
}

// Null when the instance has no such parameter. The pointer belongs to the instance.
juce::AudioProcessorParameter* bypassFor (juce::AudioPluginInstance& instance, const Route route)
{
    return route == Route::productBypass ? findProductParameter (instance, "Bypass") : instance.getBypassParameter();
}

// A wet path far from the dry one: drive 80 of 0 .. 100.
void driveHard (juce::AudioPluginInstance& instance)
{
    auto* drive = findProductParameter (instance, "Drive");
    // The ASSERT macros return from the function they stand in, which is why this helper returns
    // void; a failure here marks the test as failed but does not stop its caller.
    ASSERT_NE (drive, nullptr);
    drive->setValueNotifyingHost (0.8f);
}

class HostedBypass : public ::testing::TestWithParam<BypassCase>
{
protected:
    void SetUp() override
    {
        const auto& c = GetParam();
        instance = loadBuiltPlugin (c.format, c.sampleRate, c.blockSize);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests use
        // instance and bypass without checking them again.
        ASSERT_NE (instance, nullptr);
        bypass = bypassFor (*instance, c.route);
        ASSERT_NE (bypass, nullptr);
        driveHard (*instance);
    }

    // Plays signal with the bypass on in the blocks that start in [engageAt, releaseAt).
    juce::AudioBuffer<float> playEngaged (const juce::AudioBuffer<float>& signal, const int engageAt, const int releaseAt)
    {
        return playThrough (*instance, signal, GetParam().blockSize, [&] (const int start)
            {
                // The parameter is set only where its state differs from the one wanted: once at
                // engageAt and once at releaseAt, not in every block. A releaseAt at the end of
                // the signal means no release, as no block starts there.
                const auto engaged = start >= engageAt && start < releaseAt;
                if (engaged != (bypass->getValue() >= 0.5f))
                    bypass->setValueNotifyingHost (engaged ? 1.0f : 0.0f); });
    }

    // The first block start at or after the time.
    int blockStartAt (const double seconds) const
    {
        const auto& c = GetParam();
        const auto n = samplesFor (seconds, c.sampleRate);
        // Integer division rounds up to a whole block: 8820 samples (0.2 s at 44100 Hz) in blocks
        // of 32 give 8851 / 32 = 276 blocks, so 8832.
        return (n + c.blockSize - 1) / c.blockSize * c.blockSize;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    // Points into instance and is valid only as long as it lives.
    juce::AudioProcessorParameter* bypass = nullptr;
};

using HostedBypassCrossfade = HostedBypass;
} // namespace

TEST_P (HostedBypass, OnBeforePlaybackGivesTheInputDelayedByTheLatencyFor200Blocks)
{
    const auto& c = GetParam();
    // Set before the first block, so the comparison can begin with the first delayed input sample
    // and leaves no time for a fade.
    bypass->setValueNotifyingHost (1.0f);
    const auto input = makeStereoTestSignal (200 * c.blockSize, c.sampleRate);
    const auto output = playThrough (*instance, input, c.blockSize);

    const auto latency = instance->getLatencySamples();
    // With a latency of zero the comparison would say nothing about the dry path being delayed.
    ASSERT_GT (latency, 0);
    EXPECT_EQ (countDifferences (output, input, latency, latency, input.getNumSamples()), 0);
}

TEST_P (HostedBypass, EngagedMidSignalGivesTheInputDelayedByTheLatency300MsOn)
{
    const auto& c = GetParam();
    const auto engageAt = blockStartAt (0.2);
    // The samples from engageAt to settledAt belong to the crossfade and are not compared. At
    // 48000 Hz in blocks of 512 the bypass goes on at 9728, the comparison starts at 24128 and the
    // signal ends at 33728.
    const auto settledAt = engageAt + samplesFor (0.3, c.sampleRate);
    const auto input = makeStereoTestSignal (settledAt + samplesFor (0.2, c.sampleRate), c.sampleRate);
    const auto output = playEngaged (input, engageAt, input.getNumSamples());

    const auto latency = instance->getLatencySamples();
    ASSERT_GT (latency, 0);
    // Both channels are counted together. With engageAt at 9728, more than 4864 samples must
    // differ, otherwise the exact match below could come from a plug-in that passes its input
    // through all the time.
    EXPECT_GT (countDifferences (output, input, latency, latency, engageAt), engageAt / 2) << "the wet path must run before";
    EXPECT_EQ (countDifferences (output, input, latency, settledAt, input.getNumSamples()), 0);
}

TEST_P (HostedBypassCrossfade, EngagingAndReleasingMakesNoStepLargerThanTheSignalsOwn)
{
    const auto& c = GetParam();
    const auto engageAt = blockStartAt (0.2), releaseAt = blockStartAt (0.5);
    const auto numSamples = samplesFor (0.8, c.sampleRate);
    // A low tone: its own steps are small, so a cut between the dry and the wet path
    // would stand out.
    const auto input = makeSine (2, numSamples, c.sampleRate, 110.0f, 0.5f);
    const auto switched = playEngaged (input, engageAt, releaseAt);

    // A second instance that stays wet shows how large the steps of the processed signal are
    // without any switch.
    auto wetInstance = loadBuiltPlugin (c.format, c.sampleRate, c.blockSize);
    ASSERT_NE (wetInstance, nullptr);
    driveHard (*wetInstance);
    const auto wet = playThrough (*wetInstance, input, c.blockSize);

    const auto from = samplesFor (0.1, c.sampleRate);
    const auto window = samplesFor (0.1, c.sampleRate);
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        // The limit is the larger of the dry and the wet signal's own steps, since a fade moves
        // between the two. The first 0.1 s is left out so that start-up does not raise the limit.
        const auto own = juce::jmax (maxAbsStep (input, ch, from, numSamples - from), maxAbsStep (wet, ch, from, numSamples - from));
        ASSERT_GT (maxAbsDifference (wet, input, ch, from, numSamples - from), 2.0f * own)
            << "the wet path must differ from the dry one for a cut to show";

        // The window starts one sample before the switch, so that the step from the last old
        // sample into the first block after the switch is measured too.
        for (const auto at : { engageAt, releaseAt })
            EXPECT_LE (maxAbsStep (switched, ch, at - 1, window), own) << "switch at " << at;
    }
}

// Each format meets each route twice, once with large blocks at 48000 Hz and once with small
// blocks at another rate.
const BypassCase kBypassCases[] = {
    { Format::vst3, Route::productBypass, 48000.0, 512 },
    { Format::vst3, Route::productBypass, 44100.0, 32 },
    { Format::vst3, Route::hostBypass, 48000.0, 512 },
    { Format::vst3, Route::hostBypass, 96000.0, 64 },
    { Format::lv2, Route::productBypass, 48000.0, 512 },
    { Format::lv2, Route::productBypass, 44100.0, 32 },
    { Format::lv2, Route::hostBypass, 48000.0, 512 },
    { Format::lv2, Route::hostBypass, 96000.0, 64 },
};

INSTANTIATE_TEST_SUITE_P (FormatsAndRoutes, HostedBypass, ::testing::ValuesIn (kBypassCases),
    [] (const auto& info)
    { return nameOf (info.param); });

// The alias of the fixture is a suite name of its own to GoogleTest, which lets the crossfade test
// run with these cases instead of kBypassCases.
INSTANTIATE_TEST_SUITE_P (FormatsAndRoutes, HostedBypassCrossfade,
    ::testing::Values (BypassCase{ Format::vst3, Route::productBypass, 48000.0, 256 }, BypassCase{ Format::vst3, Route::hostBypass, 48000.0, 16 },
        BypassCase{ Format::lv2, Route::productBypass, 48000.0, 256 }, BypassCase{ Format::lv2, Route::hostBypass, 48000.0, 16 }),
    [] (const auto& info)
    { return nameOf (info.param); });

class HostedBypassState : public ::testing::TestWithParam<Format>
{
};

TEST_P (HostedBypassState, StateSavedWithBypassOnLoadsBypassedFor200Blocks)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;
    juce::MemoryBlock saved;
    {
        // The inner scope destroys this instance before the next one is loaded, so only the saved
        // bytes pass between them.
        auto original = loadBuiltPlugin (GetParam(), rate, blockSize);
        ASSERT_NE (original, nullptr);
        driveHard (*original);
        findProductParameter (*original, "Bypass")->setValueNotifyingHost (1.0f);
        // The plug-in takes the host's parameter changes with the next block.
        playThrough (*original, makeStereoTestSignal (4 * blockSize, rate), blockSize);
        original->getStateInformation (saved);
    }

    auto restored = loadBuiltPlugin (GetParam(), rate, blockSize);
    ASSERT_NE (restored, nullptr);
    // Neither drive nor bypass is set on this instance: both have to come from the state. The
    // comparison starts at the latency, so a fade from wet to dry after loading would count as
    // differences.
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto input = makeStereoTestSignal (200 * blockSize, rate);
    const auto output = playThrough (*restored, input, blockSize);

    const auto latency = restored->getLatencySamples();
    ASSERT_GT (latency, 0);
    EXPECT_EQ (countDifferences (output, input, latency, latency, input.getNumSamples()), 0);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedBypassState, ::testing::Values (Format::vst3, Format::lv2),
    [] (const auto& info)
    { return std::string (kavex::host_test::nameOf (info.param)); });

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/ProcessorProbe.h"
#include "support/SignalHelpers.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

using namespace kavex::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr float kPeak = 0.3f;
constexpr float kStepMargin = 1.1f;

// A switch comes at a block boundary well after the first block's move away from 8x
// and its 0.2 s hold.
int switchAt (double rate)
{
    return (samplesFor (0.49, rate) / kBlock + 1) * kBlock;
}
// The joining path waits for its filters to settle, then crossfades for 5 ms: 20 ms in
// all, but at a bright tone the inverse tilt's pole lies at 46 Hz, whose settling to 1e-5
// (ln 1e5 of its time constants) takes 40 ms.
int afterSwitch (double rate, float tone = 0.0f)
{
    return samplesFor (tone > 0.0f ? 0.05 : 0.02, rate);
}
int lengthAt (double rate)
{
    return switchAt (rate) + samplesFor (0.3, rate);
}

struct Settings
{
    float quality;
    float drive;
    float frequencyHz;
    bool autoGain;
    float mix = 100.0f;
    float tone = 0.0f;
    double rate = kRate;
};

// Renders a 0.3 peak sine with the settings from the start; automation runs before each
// block with the block's start sample.
juce::AudioBuffer<float> render (const Settings& settings, const int numSamples,
    const std::function<void (KavexTorvaAudioProcessor&, int)>& automation = {})
{
    KavexTorvaAudioProcessor processor;
    setParameter (processor.valueTreeState, "quality", settings.quality);
    setParameter (processor.valueTreeState, "drive", settings.drive);
    setParameter (processor.valueTreeState, "autoGain", settings.autoGain ? 1.0f : 0.0f);
    setParameter (processor.valueTreeState, "mix", settings.mix);
    setParameter (processor.valueTreeState, "tone", settings.tone);
    prepareLikeAHost (processor, settings.rate, kBlock);

    auto output = makeSine (2, numSamples, settings.rate, settings.frequencyHz, kPeak);
    const auto automate = [&] (const int start)
    {
        if (automation)
            automation (processor, start);
    };
    renderInBlocks (processor, output, kBlock, automate);
    return output;
}

// The largest step of a steady render, once its start has settled.
float steadyStep (const Settings& settings)
{
    const auto output = render (settings, samplesFor (0.5, settings.rate));
    const auto from = samplesFor (0.2, settings.rate);
    return juce::jmax (maxAbsStep (output, 0, from, output.getNumSamples() - from),
        maxAbsStep (output, 1, from, output.getNumSamples() - from));
}

float largestStep (const juce::AudioBuffer<float>& buffer, const int start, const int numSamples)
{
    // Includes the step into the window's first sample.
    const auto from = juce::jmax (0, start - 1);
    return juce::jmax (maxAbsStep (buffer, 0, from, numSamples + 1), maxAbsStep (buffer, 1, from, numSamples + 1));
}

const char* factorName (const float quality)
{
    return quality == 1.0f ? "2x" : quality == 2.0f ? "4x"
                                                    : "8x";
}

struct SwitchCase
{
    float from, to;
    float frequencyHz;
    float mix;
    float tone = 0.0f;
    double rate = kRate;
};

std::string nameOf (const ::testing::TestParamInfo<SwitchCase>& info)
{
    const auto& c = info.param;
    return std::string (factorName (c.from)) + "To" + factorName (c.to) + "At" + std::to_string ((int) c.frequencyHz) + "Hz" + (c.mix < 100.0f ? "Mix" + std::to_string ((int) c.mix) : std::string()) + (c.tone > 0.0f ? "ToneUp" : c.tone < 0.0f ? "ToneDown"
                                                                                                                                                                                                                                                   : "") +
           (c.rate != kRate ? "Rate" + std::to_string ((int) c.rate) : std::string());
}

std::vector<SwitchCase> everyPairBothWays()
{
    std::vector<SwitchCase> cases;
    // At mix 50 the dry copy, filtered like the wet path, crossfades with it.
    for (const auto mix : { 100.0f, 50.0f })
        for (const auto frequency : { 220.0f, 2000.0f })
            for (const auto from : { 1.0f, 2.0f, 3.0f })
                for (const auto to : { 1.0f, 2.0f, 3.0f })
                    if (from != to)
                        cases.push_back ({ from, to, frequency, mix });
    // The inverse tilt runs inside each path and starts from reset in the joining one; at
    // a bright or dark tone it must have settled before the blend, at a bright one from
    // its slow pole.
    for (const auto tone : { -100.0f, 100.0f })
        for (const auto from : { 1.0f, 2.0f, 3.0f })
            for (const auto to : { 1.0f, 2.0f, 3.0f })
                if (from != to)
                    cases.push_back ({ from, to, 220.0f, 100.0f, tone });
    for (const auto from : { 1.0f, 2.0f, 3.0f })
        for (const auto to : { 1.0f, 2.0f, 3.0f })
            if (from != to)
                cases.push_back ({ from, to, 2000.0f, 50.0f, 100.0f, 192000.0 });
    return cases;
}

class PluginProcessorQualitySwitch : public ::testing::TestWithParam<SwitchCase>
{
protected:
    juce::AudioBuffer<float> renderSwitch (const bool autoGain) const
    {
        const auto& c = GetParam();
        const auto switchQuality = [&] (KavexTorvaAudioProcessor& processor, const int start)
        {
            if (start == switchAt (c.rate))
                setParameter (processor.valueTreeState, "quality", c.to);
            if (start == switchAt (c.rate) + kBlock)
                EXPECT_EQ ((float) KavexTorvaProcessorProbe::activeOversampling (processor), c.to) << "the switch is due at once";
        };
        return render ({ c.from, 50.0f, c.frequencyHz, autoGain, c.mix, c.tone, c.rate }, lengthAt (c.rate), switchQuality);
    }
};
} // namespace

TEST_P (PluginProcessorQualitySwitch, SwitchMakesNoStepLargerThanTheSteadySignals)
{
    const auto& c = GetParam();
    const auto switched = renderSwitch (true);

    const auto reference = juce::jmax (steadyStep ({ c.from, 50.0f, c.frequencyHz, true, c.mix, c.tone, c.rate }),
        steadyStep ({ c.to, 50.0f, c.frequencyHz, true, c.mix, c.tone, c.rate }));
    ASSERT_GT (reference, 0.01f);

    EXPECT_LE (largestStep (switched, switchAt (c.rate), afterSwitch (c.rate, c.tone)), kStepMargin * reference);
}

TEST_P (PluginProcessorQualitySwitch, AfterTheCrossfadeTheOutputIsTheSteadyRenderAtTheNewFactor)
{
    // Auto gain off: otherwise the factor, adapted to the old path's level, would take
    // its 250 ms to settle on the new one's and the comparison would wait for it.
    const auto& c = GetParam();
    const auto switched = renderSwitch (false);
    const auto steadyNew = render ({ c.to, 50.0f, c.frequencyHz, false, c.mix, c.tone, c.rate }, lengthAt (c.rate));
    const auto steadyOld = render ({ c.from, 50.0f, c.frequencyHz, false, c.mix, c.tone, c.rate }, lengthAt (c.rate));

    // Once the blend is over the new path's filters have forgotten their reset.
    // What is left is float rounding and the DC blocker's memory of the old path's
    // slightly different output (it forgets with a 50 ms time constant): about 2e-5 at
    // most. The factors' own outputs differ by 4e-4 (2x against 8x at 220 Hz) to 0.3, and
    // a path one sample off by 1e-2 or more.
    constexpr float tolerance = 5.0e-5f;
    const auto from = switchAt (c.rate) + afterSwitch (c.rate, c.tone);
    const auto length = lengthAt (c.rate) - from;

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + juce::String (ch));
        EXPECT_LE (maxAbsDifference (switched, steadyNew, ch, from, length), tolerance);
        EXPECT_GT (maxAbsDifference (steadyOld, steadyNew, ch, from, length), 4.0f * tolerance)
            << "the two factors must be told apart for the comparison to mean anything";
    }
}

INSTANTIATE_TEST_SUITE_P (EveryPairBothWays, PluginProcessorQualitySwitch, ::testing::ValuesIn (everyPairBothWays()), nameOf);

//==============================================================================
class PluginProcessorDriveRamp : public ::testing::TestWithParam<float>
{
};

TEST_P (PluginProcessorDriveRamp, DriveRampInAutoSwitchesWithoutAStepLargerThanTheSteadySignals)
{
    // Auto gain off: under a 4 s ramp the make-up gain lags the level by its 250 ms
    // smoothing, which moves the step size whatever the oversampler does.
    const auto frequency = GetParam();
    const auto length = samplesFor (4.0, kRate);

    struct Change
    {
        int blockStart;
        int from, to;
    };

    std::vector<Change> changes;
    std::vector<float> driveOfBlock;
    int active = 3;

    // Runs before each block: notes the previous block's outcome, then automates this one.
    const auto automateDrive = [&] (KavexTorvaAudioProcessor& processor, const int start)
    {
        if (KavexTorvaProcessorProbe::activeOversampling (processor) != active)
            changes.push_back ({ start - kBlock, active, KavexTorvaProcessorProbe::activeOversampling (processor) });
        active = KavexTorvaProcessorProbe::activeOversampling (processor);

        const auto t = start / kRate;
        setParameter (processor.valueTreeState, "drive", (float) (100.0 * (1.0 - std::abs (t - 2.0) / 2.0)));
        driveOfBlock.push_back (getParameter (processor.valueTreeState, "drive"));
    };

    const auto ramp = render ({ 0.0f, 0.0f, frequency, false }, length, automateDrive);

    // 8x -> 4x on the first block, 4x -> 2x once the hold has run out, then up through
    // 4x to 8x and back down to 2x: every switch of the automatic choice.
    std::vector<std::pair<int, int>> steps;
    for (const auto& change : changes)
        steps.emplace_back (change.from, change.to);
    ASSERT_EQ (steps, (std::vector<std::pair<int, int>>{ { 3, 2 }, { 2, 1 }, { 1, 2 }, { 2, 3 }, { 3, 2 }, { 2, 1 } }));
    EXPECT_EQ (changes.front().blockStart, 0);

    // Throughout: no step beyond the steady signal at full drive and 8x, the largest.
    const auto largestSteady = steadyStep ({ 3.0f, 100.0f, frequency, false });
    EXPECT_LE (largestStep (ramp, 0, length - 1), kStepMargin * largestSteady);

    // At every later switch: the pair test against steady renders at the old and new
    // factor and the highest drive of the window. (The first block's switch meets the
    // signal's own onset, on paths both fresh from prepareToPlay; the steady renders
    // start with the same step, not a steady one.)
    for (const auto& change : changes)
    {
        if (change.blockStart == 0)
            continue;

        SCOPED_TRACE ("switch at " + juce::String (change.blockStart) + " from " + juce::String (change.from) + " to " + juce::String (change.to));
        const auto firstBlock = change.blockStart / kBlock;
        const auto lastBlock = juce::jmin ((int) driveOfBlock.size() - 1, (change.blockStart + afterSwitch (kRate)) / kBlock);
        float drive = 0.0f;
        for (int b = firstBlock; b <= lastBlock; ++b)
            drive = juce::jmax (drive, driveOfBlock[(size_t) b]);

        const auto reference = juce::jmax (steadyStep ({ (float) change.from, drive, frequency, false }),
            steadyStep ({ (float) change.to, drive, frequency, false }));
        EXPECT_LE (largestStep (ramp, change.blockStart, afterSwitch (kRate)), kStepMargin * reference);
    }
}

INSTANTIATE_TEST_SUITE_P (LowAndHighTone, PluginProcessorDriveRamp, ::testing::Values (220.0f, 2000.0f),
    [] (const auto& info)
    { return std::to_string ((int) info.param) + "Hz"; });

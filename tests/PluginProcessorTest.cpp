/*
 * Drives the whole audio processor as a host would and checks its parameters, bus layouts,
 * latency, signal path and choice of oversampling. The rendering tests set parameters, prepare,
 * process a buffer in place block by block, then compare it with a kept input, with silence or
 * with a second render. Callbacks handed to the block renderer receive the block's start sample
 * and use it to automate parameters or to read the active oversampling. No processor is shared
 * between tests, because smoothing, filters and the oversampling hold carry state from one block
 * to the next.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/ProcessorProbe.h"
#include "support/SignalHelpers.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace kavex::test;

namespace
{
// At this rate the times used below are whole sample counts: 0.1 s is 4800, the 0.2 s hold is 9600
// and the 0.5 ms path delay is 24.
constexpr double kRate = 48000.0;
// 512 divides neither 4800 nor 9600, so events timed at those samples fall inside a block and take
// effect on a block boundary instead.
constexpr int kBlock = 512;

// Half a millisecond of path delay plus the slowest oversampler's five samples.
int expectedLatency (const double sampleRate)
{
    // The path delay, the slowest oversampler's 5 samples and the clip's look-ahead's 1.
    return (int) std::ceil (sampleRate * 0.0005) + 5 + 1;
}

// Pairs a parameter ID with a value in the parameter's own units, such as 100 for full drive or
// -24 for decibels, not the host's 0 to 1 range.
struct ParameterSetting
{
    // Not owned: the string must outlive the setting, which the literals used here do.
    const char* id;
    float value;
};

// Settings are applied in list order, so a repeated ID would end at its last value. An empty list
// changes nothing, which the cases without automation rely on.
void applySettings (KavexTorvaAudioProcessor& processor, const std::vector<ParameterSetting>& settings)
{
    for (const auto& setting : settings)
        setParameter (processor.valueTreeState, setting.id, setting.value);
}

float sampleOrZero (const juce::AudioBuffer<float>& buffer, const int channel, const int index)
{
    // An index outside the buffer reads as silence. With a delay of 30, output sample 10 asks for
    // input sample -20 and is compared with 0, so the start of a delayed signal needs no special
    // case.
    return index >= 0 && index < buffer.getNumSamples() ? buffer.getSample (channel, index) : 0.0f;
}

// Largest |out[n] - in[n - delay]| over both channels from sample `from` on.
float maxDeviationFromDelayedInput (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
    const int delay, const int from)
{
    // Starts at zero, so the result is 0 when `from` lies at or past the end of the output.
    float largest = 0.0f;

    // The channel count comes from the output, so the input must have at least as many channels.
    // The callers satisfy this by rendering into a copy of the input.
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        for (int n = from; n < output.getNumSamples(); ++n)
            largest = juce::jmax (largest, std::abs (output.getSample (ch, n) - sampleOrZero (input, ch, n - delay)));

    return largest;
}

// Stops at the first NaN or infinity; an empty buffer counts as finite.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            if (! std::isfinite (buffer.getSample (ch, n)))
                return false;

    return true;
}

} // namespace

//==============================================================================
TEST (PluginProcessorParameters, FreshProcessorReportsTheDefaultValuesAndTexts)
{
    struct Expected
    {
        const char* id;
        float plainValue;
        const char* text;
    };

    // Row order matters: row i is also compared with the parameter at index i in the processor's
    // own list, which is the order a host sees.
    const Expected table[] = {
        { "input", 0.0f, "0.0 dB" },
        { "drive", 30.0f, "30%" },
        { "tone", 0.0f, "+0" },
        { "clip", 20.0f, "20%" },
        { "output", 0.0f, "0.0 dB" },
        { "mix", 100.0f, "100%" },
        { "quality", 0.0f, "Auto" },
        { "autoGain", 1.0f, "On" },
        { "bypass", 0.0f, "Off" },
    };

    KavexTorvaAudioProcessor processor;
    // A fatal check, since the loop indexes the processor's list by table row. It also makes a
    // newly added parameter fail here until it has a row.
    ASSERT_EQ (processor.getParameters().size(), (int) std::size (table));

    for (size_t i = 0; i < std::size (table); ++i)
    {
        const auto& expected = table[i];
        SCOPED_TRACE (expected.id);
        // The lookup gives null for an unknown ID, so the fatal check below has to come before the
        // pointer is used.
        auto* const parameter = processor.valueTreeState.getParameter (expected.id);
        ASSERT_NE (parameter, nullptr);
        // Compares addresses, not names: the parameter found by ID must be the very object at this
        // position.
        EXPECT_EQ (parameter, processor.getParameters()[(int) i]) << "host order";
        EXPECT_FLOAT_EQ (getParameter (processor.valueTreeState, expected.id), expected.plainValue);
        EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String (expected.text));
    }
}

TEST (PluginProcessorParameters, ValueTextsFollowEachParametersFormat)
{
    struct Case
    {
        const char* id;
        float plainValue;
        const char* text;
    };

    // The rows around zero and between whole numbers pin the rounding: 29.6 shows as 30% and 49.4
    // as 49%. For tone, 0.4 rounds to +0 while -0.3 gives a bare 0, with no sign at all.
    const Case table[] = {
        { "input", -6.0f, "-6.0 dB" },
        { "input", -24.0f, "-24.0 dB" },
        { "input", 12.3f, "12.3 dB" },
        { "output", -24.0f, "-24.0 dB" },
        { "output", 0.0f, "0.0 dB" },
        { "drive", 30.0f, "30%" },
        { "drive", 29.6f, "30%" },
        { "clip", 100.0f, "100%" },
        { "mix", 49.4f, "49%" },
        { "tone", 0.0f, "+0" },
        { "tone", -0.3f, "0" },
        { "tone", -40.0f, "-40" },
        { "tone", 25.0f, "+25" },
        { "tone", 0.4f, "+0" },
        { "quality", 1.0f, "2x" },
        { "quality", 2.0f, "4x" },
        { "quality", 3.0f, "8x" },
    };

    KavexTorvaAudioProcessor processor;

    for (const auto& c : table)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.plainValue));
        auto* const parameter = processor.valueTreeState.getParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        // The text function takes a normalised value, hence the conversion first; 1024 is merely a
        // length limit far above what these texts need.
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.plainValue), 1024), juce::String (c.text));

        // The same value now goes through the live parameter, so the text of a stored value must
        // match the text of a value that was only asked about.
        setParameter (processor.valueTreeState, c.id, c.plainValue);
        EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String (c.text));
    }
}

TEST (PluginProcessorBuses, AcceptsMonoStereoAndDisabledInputAndMonoIntoStereoOnly)
{
    using Set = juce::AudioChannelSet;

    // One input and output pair, with the answer expected from the layout check.
    struct Case
    {
        const char* name;
        Set input, output;
        bool supported;
    };

    // The asymmetry is deliberate in the table: mono may feed stereo, but stereo may not be folded
    // into mono. A missing input is accepted with a mono or stereo output, a missing output is
    // refused.
    const Case table[] = {
        { "stereo in, stereo out", Set::stereo(), Set::stereo(), true },
        { "mono in, mono out", Set::mono(), Set::mono(), true },
        { "no input, stereo out", Set::disabled(), Set::stereo(), true },
        { "no input, mono out", Set::disabled(), Set::mono(), true },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false },
        { "mono in, stereo out", Set::mono(), Set::stereo(), true },
        { "LCR in, LCR out", Set::createLCR(), Set::createLCR(), false },
        { "no input, quadraphonic out", Set::disabled(), Set::quadraphonic(), false },
        { "5.1 in, 5.1 out", Set::create5point1(), Set::create5point1(), false },
        { "stereo in, no output", Set::stereo(), Set::disabled(), false },
    };

    // One processor serves all rows because the check only answers a question and leaves the
    // current layout as it is.
    KavexTorvaAudioProcessor processor;

    for (const auto& c : table)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.input, c.output)), c.supported) << c.name;
}

TEST (PluginProcessorFramework, AnswersTheHostWithTheProductsFixedValues)
{
    KavexTorvaAudioProcessor processor;

    EXPECT_EQ (processor.getName(), juce::String ("Kavex Torva"));
    // MIDI is accepted although none is produced, and the processor still does not count as a MIDI
    // effect.
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);

    // No layout has been requested here, so these are the default buses: stereo in and stereo out.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (processor.getBus (false, 0)->getName(), juce::String ("Output"));
}

//==============================================================================
TEST (PluginProcessorEngine, PassesAudioThroughUntouchedBeforePrepareToPlay)
{
    KavexTorvaAudioProcessor processor;
    // Full drive would visibly alter the signal, so an exact match below shows that no processing
    // ran rather than that it happened to be neutral.
    setParameter (processor.valueTreeState, "drive", 100.0f);

    const auto input = makeStereoTestSignal (2048, kRate);
    auto output = input;
    renderInBlocks (processor, output, kBlock);

    // Delay 0 and a tolerance of zero: before preparation even the reported latency must not be
    // applied to the audio.
    EXPECT_EQ (maxDeviationFromDelayedInput (input, output, 0, 0), 0.0f);
    EXPECT_EQ (processor.inputLevel.load(), 0.0f) << "nothing is published before prepareToPlay";
}

TEST (PluginProcessorEngine, ReportsPathDelayPlusSlowestOversamplerAsLatencyWhateverTheQuality)
{
    struct Case
    {
        double sampleRate;
        float quality;
        int latency;
    };

    // 24 and 23 samples of path delay; the 8x and 4x oversamplers' 5 samples; the one
    // base-rate sample the clip's look-ahead takes.
    const Case table[] = {
        { 48000.0, 0.0f, 30 },
        { 48000.0, 1.0f, 30 },
        { 48000.0, 2.0f, 30 },
        { 48000.0, 3.0f, 30 },
        { 44100.0, 0.0f, 29 },
        { 44100.0, 1.0f, 29 },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, quality " + juce::String (c.quality));
        // A fresh processor per row keeps one row's rate and oversampling from influencing the
        // next.
        KavexTorvaAudioProcessor processor;
        setParameter (processor.valueTreeState, "quality", c.quality);
        prepareLikeAHost (processor, c.sampleRate, kBlock);
        // The literal is checked first, then the formula. At 44.1 kHz the path delay is 22.05
        // samples, rounded up to 23, and 23 + 5 + 1 gives 29. Later tests use the formula alone,
        // so this test is what ties it to known numbers.
        EXPECT_EQ (processor.getLatencySamples(), c.latency);
        EXPECT_EQ (processor.getLatencySamples(), expectedLatency (c.sampleRate));
    }
}

// A host may ask before it prepares; until it names a rate the engine runs at 44.1 kHz.
TEST (PluginProcessorEngine, ReportsThe441kHzLatencyFromConstruction)
{
    // Deliberately never prepared, so the value read is the one set up by construction.
    KavexTorvaAudioProcessor fresh;
    EXPECT_EQ (fresh.getLatencySamples(), 29) << "23 samples of path delay, the slowest oversampler's 5 and the clip's look-ahead's 1";

    KavexTorvaAudioProcessor prepared;
    prepareLikeAHost (prepared, 44100.0, kBlock);
    EXPECT_EQ (fresh.getLatencySamples(), prepared.getLatencySamples());
}

// One scenario for the test below: settings, optional automation, and how closely and from when
// the output must equal the delayed input.
struct DelayedInputCase
{
    // Becomes the suffix of the generated test name, so it has to be unique in the suite and free
    // of spaces and punctuation.
    const char* name;
    std::vector<ParameterSetting> settings;         // before prepareToPlay
    std::vector<ParameterSetting> settingsAfter01s; // automation 0.1 s into the render
    // Leaves out the time in which filters or a bypass switch still settle; 0 demands a match from
    // the first sample, including the silence before the delayed signal arrives.
    double compareFromSeconds;
    // Largest absolute error allowed on a sample, in linear amplitude.
    float tolerance;
};

// Holds no state; it only gives the parameterised test its case type.
class PluginProcessorDelayedInput : public ::testing::TestWithParam<DelayedInputCase>
{
};

// Two comparisons work together: the output must match the input at the reported latency and must
// clearly miss it one sample later. The second shows that the test signal changes fast enough for
// the first to notice a wrong delay.
TEST_P (PluginProcessorDelayedInput, OutputIsTheInputDelayedByTheReportedLatency)
{
    const auto& c = GetParam();
    KavexTorvaAudioProcessor processor;
    applySettings (processor, c.settings);
    prepareLikeAHost (processor, kRate, kBlock);
    // Asserted before use, because both comparisons below take this number as the delay.
    const auto latency = processor.getLatencySamples();
    ASSERT_EQ (latency, expectedLatency (kRate));

    const auto input = makeStereoTestSignal (samplesFor (0.8, kRate), kRate);
    auto output = input;
    const auto automationAt = samplesFor (0.1, kRate);
    const auto automate = [&] (const int start)
    {
        // True for the one block that contains the automation sample. With sample 4800 and blocks
        // of 512 that is the block starting at 4608, as 4608 <= 4800 < 5120, so the change comes
        // up to a block early.
        if (start <= automationAt && automationAt < start + kBlock)
            applySettings (processor, c.settingsAfter01s);
    };
    renderInBlocks (processor, output, kBlock, automate);

    EXPECT_LE (maxDeviationFromDelayedInput (input, output, latency, samplesFor (c.compareFromSeconds, kRate)), c.tolerance);
    // A delay one sample off would show far above the tolerance.
    EXPECT_GT (maxDeviationFromDelayedInput (input, output, latency + 1, samplesFor (c.compareFromSeconds, kRate)), 0.01f);
}

// Set before prepareToPlay, mix and bypass hold from the first sample on; switched while
// running, bypass settles with a 15 ms time constant, so 0.4 s later it is exact to
// float rounding. Mix 0 gives the dry copy that went through the oversampler's filters
// (flat, and phase-matched to the wet path): once the filters have settled on the
// signal's onset, at 220 and 1250 Hz their phase is the latency's to within 5e-4 of
// the signal, where a copy one sample off is 0.01 or more away.
INSTANTIATE_TEST_SUITE_P (MixAndBypass, PluginProcessorDelayedInput,
    ::testing::Values (
        DelayedInputCase{ "MixZeroAutoHotDrive", { { "mix", 0.0f }, { "drive", 100.0f }, { "tone", 100.0f }, { "input", 24.0f } }, {}, 0.05, 5.0e-4f },
        DelayedInputCase{ "MixZeroAt2x", { { "mix", 0.0f }, { "quality", 1.0f }, { "drive", 0.0f }, { "tone", -100.0f }, { "input", -24.0f } }, {}, 0.05, 5.0e-4f },
        DelayedInputCase{ "MixZeroAt8xFullClip", { { "mix", 0.0f }, { "quality", 3.0f }, { "drive", 60.0f }, { "clip", 100.0f }, { "autoGain", 0.0f } }, {}, 0.05, 5.0e-4f },
        DelayedInputCase{ "MixZeroWhileAutoSwitches", { { "mix", 0.0f }, { "drive", 10.0f } }, { { "drive", 90.0f } }, 0.05, 5.0e-4f },
        DelayedInputCase{ "BypassOnAt4x", { { "bypass", 1.0f }, { "quality", 2.0f }, { "drive", 100.0f }, { "output", 24.0f } }, {}, 0.0, 1.0e-6f },
        DelayedInputCase{ "BypassOnAtHalfMix", { { "bypass", 1.0f }, { "mix", 50.0f }, { "input", 12.0f } }, {}, 0.0, 1.0e-6f },
        DelayedInputCase{ "BypassSwitchedOnWhileRunning", { { "drive", 80.0f } }, { { "bypass", 1.0f } }, 0.5, 1.0e-5f }),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST (PluginProcessorEngine, SilenceInGivesExactSilenceOutAtEveryDriveAndTone)
{
    // Together with the tones this makes 25 combinations, each rendered by its own processor so
    // that no earlier signal remains in its filters.
    const float drives[] = { 0.0f, 20.0f, 50.0f, 80.0f, 100.0f };
    const float tones[] = { -100.0f, -30.0f, 0.0f, 30.0f, 100.0f };

    for (const auto drive : drives)
    {
        for (const auto tone : tones)
        {
            SCOPED_TRACE ("drive " + juce::String (drive) + ", tone " + juce::String (tone));
            KavexTorvaAudioProcessor processor;
            // The input gain is at +24 dB so that any small offset ahead of the curve would be
            // raised rather than hidden.
            applySettings (processor, { { "drive", drive }, { "tone", tone }, { "input", 24.0f } });
            prepareLikeAHost (processor, kRate, kBlock);

            // Halfway the controls move to the mirrored setting, through the smoothing
            // and, in "Auto", an oversampler change.
            juce::AudioBuffer<float> output (2, samplesFor (0.25, kRate));
            // A newly allocated buffer holds undefined samples; clearing it supplies the silent
            // input, as the buffer is processed in place.
            output.clear();
            const auto halfway = output.getNumSamples() / 2;
            const auto mirrorHalfway = [&] (const int start)
            {
                // Drive 20 with tone -30 becomes drive 80 with tone 30, for example. The middle
                // setting, drive 50 with tone 0, mirrors onto itself and so stays put.
                if (start <= halfway && halfway < start + kBlock)
                    applySettings (processor, { { "drive", 100.0f - drive }, { "tone", -tone } });
            };
            renderInBlocks (processor, output, kBlock, mirrorHalfway);

            // Minimum and maximum must both be exactly zero, so a single tiny residue from a
            // filter, a fade or the curve fails the test.
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (output.findMinMax (ch, 0, output.getNumSamples()), juce::Range<float> (0.0f, 0.0f));
        }
    }
}

// The parameter is the value of the quality setting: 1, 2 or 3 for 2x, 4x or 8x.
class PluginProcessorImpulse : public ::testing::TestWithParam<float>
{
};

TEST_P (PluginProcessorImpulse, ImpulseAtHalfMixHasTheShapeOfThePhaseMatchedDryCopy)
{
    // At drive 0 and a small level the wet path is nearly linear: the oversampler's own
    // response, scaled by the curve's slope. The dry copy goes through the same filters,
    // so at mix 50 the two add into one response of the dry copy's shape (correlation
    // near 1); a dry copy one sample off would blend two shifted responses (about 0.85).
    const auto render = [] (const float mix)
    {
        // Each render starts from a new processor, so the two results differ only through the mix.
        // Auto gain is off to keep a level-dependent gain out of the comparison.
        KavexTorvaAudioProcessor processor;
        applySettings (processor, { { "mix", mix }, { "drive", 0.0f }, { "autoGain", 0.0f }, { "quality", GetParam() } });
        prepareLikeAHost (processor, kRate, kBlock);
        // Non-fatal on purpose: a fatal assertion returns without a value, which a lambda
        // returning a buffer cannot do.
        EXPECT_EQ (processor.getLatencySamples(), expectedLatency (kRate));

        // After the first block's move away from 8x has faded out.
        juce::AudioBuffer<float> output (2, samplesFor (0.1, kRate) + 2048);
        output.clear();
        for (int ch = 0; ch < 2; ++ch)
            sampleAt (output, ch, samplesFor (0.1, kRate)) = 0.02f;
        renderInBlocks (processor, output, kBlock);
        return output;
    };
    const auto blended = render (50.0f);
    const auto dry = render (0.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + juce::String (ch));
        // Accumulated in double precision, since the squares of a 0.02 impulse's response are
        // small and thousands of them are summed.
        double cross = 0.0, blendedPower = 0.0, dryPower = 0.0;
        for (int n = 0; n < blended.getNumSamples(); ++n)
        {
            cross += (double) blended.getSample (ch, n) * dry.getSample (ch, n);
            blendedPower += juce::square ((double) blended.getSample (ch, n));
            dryPower += juce::square ((double) dry.getSample (ch, n));
        }

        // Guards the division below and makes sure the impulse came out at all.
        ASSERT_GT (dryPower, 0.0);
        // Dividing by both powers removes the level: if the blend were exactly k times the dry
        // copy with k positive, the sums would be kP, k²P and P, and the quotient 1. Only a
        // difference in shape or timing lowers it.
        EXPECT_GT (cross / std::sqrt (blendedPower * dryPower), 0.999);
        // The impulse enters at 4800 and is due at 4830, so samples 0 to 4821 must be exactly
        // zero. The last 8 before the due time are left to the filters' early response.
        EXPECT_EQ (blended.findMinMax (ch, 0, samplesFor (0.1, kRate) + expectedLatency (kRate) - 8), juce::Range<float> (0.0f, 0.0f))
            << "nothing comes out long before the latency";
    }
}

// Auto is in the name list only to keep positions equal to setting values, so that 2 picks 4x; it
// is not itself run.
INSTANTIATE_TEST_SUITE_P (EveryFactor, PluginProcessorImpulse, ::testing::Values (1.0f, 2.0f, 3.0f),
    [] (const auto& info)
    { return std::string (juce::StringArray{ "Auto", "2x", "4x", "8x" }[(int) info.param].toRawUTF8()); });

// One bad sample value combined with one mix, in percent, so that both the fully wet path and the
// blend with the dry copy are covered.
struct NonFiniteCase
{
    const char* name;
    float badValue;
    float mix;
};

class PluginProcessorNonFinite : public ::testing::TestWithParam<NonFiniteCase>
{
};

// Renders the same signal twice, once with the bad value and once with zero at the same index. The
// zero render is the reference, so the test asks for recovery to the right signal and not merely
// for finite numbers.
TEST_P (PluginProcessorNonFinite, NonFiniteSampleGivesFiniteOutputThatRecoversAsIfItWereZero)
{
    const auto& c = GetParam();
    // In 512-sample blocks the sample stands well inside one, in 100-sample blocks among
    // the last few, which fill no vector.
    const auto badIndex = samplesFor (0.1, kRate) + 98;

    // The bad sample is number 4898: offset 290 in the 512-sample block starting at 4608, and
    // offset 98 in the 100-sample block starting at 4800.
    for (const int block : { kBlock, 100 })
    {
        SCOPED_TRACE (juce::String (block) + "-sample blocks");
        const auto render = [&] (const float valueAtBadIndex)
        {
            KavexTorvaAudioProcessor processor;
            applySettings (processor, { { "mix", c.mix }, { "drive", 70.0f } });
            prepareLikeAHost (processor, kRate, block);
            auto buffer = makeStereoTestSignal (samplesFor (0.3, kRate), kRate);
            // Only channel 0 is altered. Channel 1 is still compared later, which shows whether
            // the bad value leaks across.
            sampleAt (buffer, 0, badIndex) = valueAtBadIndex;
            renderInBlocks (processor, buffer, block);
            return buffer;
        };

        const auto withBadSample = render (c.badValue);
        const auto withZero = render (0.0f);

        // Covers the whole render, including the stretch right at the bad sample that the
        // comparison below skips.
        EXPECT_TRUE (allFinite (withBadSample));
        // Filters and smoothing get 10 ms, or 480 samples, to forget the disturbance before the
        // renders must agree.
        const auto from = badIndex + samplesFor (0.01, kRate);
        const auto length = withZero.getNumSamples() - from;

        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE ("channel " + juce::String (ch));
            EXPECT_LE (maxAbsDifference (withBadSample, withZero, ch, from, length), 1.0e-5f);
            // Without a level check two silent renders would agree perfectly, so this rules out a
            // processor that simply mutes after a bad sample.
            EXPECT_GT (rms (withZero, ch, from, length), 0.05f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (NaNAndInfinities, PluginProcessorNonFinite,
    ::testing::Values (
        NonFiniteCase{ "NaNFullyWet", std::numeric_limits<float>::quiet_NaN(), 100.0f },
        NonFiniteCase{ "PlusInfinityFullyWet", std::numeric_limits<float>::infinity(), 100.0f },
        NonFiniteCase{ "MinusInfinityFullyWet", -std::numeric_limits<float>::infinity(), 100.0f },
        NonFiniteCase{ "NaNHalfMix", std::numeric_limits<float>::quiet_NaN(), 50.0f },
        NonFiniteCase{ "PlusInfinityHalfMix", std::numeric_limits<float>::infinity(), 50.0f },
        NonFiniteCase{ "MinusInfinityHalfMix", -std::numeric_limits<float>::infinity(), 50.0f }),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST (PluginProcessorEngine, BlockLongerThanThePreparedMaximumGivesTheSameResultAsShorterBlocks)
{
    // With steady controls and the make-up gain not applied (it moves once per host
    // block), chunking changes nothing beyond float rounding.
    const auto render = [] (const int blockSize)
    {
        KavexTorvaAudioProcessor processor;
        applySettings (processor, { { "drive", 60.0f }, { "tone", 40.0f }, { "mix", 70.0f }, { "autoGain", 0.0f } });
        // Prepared for 256 samples at most, so host blocks of 1000 exceed the maximum while blocks
        // of 250 fit inside it. Both lengths divide 10000, so neither render ends on a partial
        // block.
        prepareLikeAHost (processor, kRate, 256);
        auto buffer = makeStereoTestSignal (10000, kRate);
        renderInBlocks (processor, buffer, blockSize);
        return buffer;
    };

    const auto inLongBlocks = render (1000);
    const auto inShortBlocks = render (250);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + juce::String (ch));
        EXPECT_LE (maxAbsDifference (inLongBlocks, inShortBlocks, ch, 0, 10000), 1.0e-5f);
        // Skips the first 1000 samples and asks for a clear signal in the rest, so agreement
        // cannot come from both outputs being silent.
        EXPECT_GT (rms (inLongBlocks, ch, 1000, 9000), 0.1f);
    }
}

TEST (PluginProcessorEngine, MonoInMonoOutProcessesChannelZeroLikeEitherStereoChannel)
{
    // Shared by both processors, and the block size is shared too: auto gain keeps its default of
    // on and moves once per host block, so different blocks would give different gains.
    const auto settings = std::vector<ParameterSetting>{ { "drive", 75.0f }, { "tone", -20.0f }, { "mix", 80.0f } };
    const auto signal = makeSine (2, samplesFor (0.3, kRate), kRate, 330.0f, 0.4f);

    KavexTorvaAudioProcessor stereo;
    applySettings (stereo, settings);
    prepareLikeAHost (stereo, kRate, kBlock);
    auto stereoOutput = signal;
    renderInBlocks (stereo, stereoOutput, kBlock);

    KavexTorvaAudioProcessor mono;
    // The layout is set before preparation, so the processor is prepared for the single channel it
    // will receive.
    ASSERT_TRUE (mono.setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    applySettings (mono, settings);
    prepareLikeAHost (mono, kRate, kBlock);
    juce::AudioBuffer<float> monoOutput (1, signal.getNumSamples());
    // The mono input is an exact copy of channel 0, which is the channel the outputs are compared
    // on.
    monoOutput.copyFrom (0, 0, signal, 0, 0, signal.getNumSamples());
    renderInBlocks (mono, monoOutput, kBlock);

    EXPECT_LE (maxAbsDifference (monoOutput, stereoOutput, 0, 0, signal.getNumSamples()), 1.0e-5f);
    // Processed, not passed through.
    EXPECT_GT (maxAbsDifference (monoOutput, signal, 0, 0, signal.getNumSamples()), 0.05f);
}

TEST (PluginProcessorEngine, DisabledInputWithStereoOutputClearsTheOutput)
{
    KavexTorvaAudioProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (layoutOf (juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo())));
    // Confirms that the input is really gone; otherwise the buffer's contents would count as input
    // and the silence expected below would be wrong.
    ASSERT_EQ (processor.getTotalNumInputChannels(), 0);
    prepareLikeAHost (processor, kRate, kBlock);

    // Whatever the host left in the output channels is not input.
    auto buffer = makeStereoTestSignal (4096, kRate);
    renderInBlocks (processor, buffer, kBlock);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (buffer.findMinMax (ch, 0, buffer.getNumSamples()), juce::Range<float> (0.0f, 0.0f));
}

//==============================================================================
namespace
{
// Records one change of the active oversampling as seen between blocks. Factors are numbered like
// the quality setting: 1 is 2x, 2 is 4x and 3 is 8x.
struct OversamplingChange
{
    int blockStart;
    int from, to;
    float drivePercent; // the drive target of the block that made the change
    // The drive of the block before, so that a threshold can be shown to lie between the two
    // values.
    float previousDrivePercent;
};
} // namespace

// Sweeps drive up and down in Auto and logs each change of factor, then checks the sequence, the
// spacing and the drive at which each change came.
TEST (PluginProcessorOversampling, AutoFollowsDriveThroughItsThresholdsWithTheHold)
{
    KavexTorvaAudioProcessor processor;
    applySettings (processor, { { "drive", 0.0f } });
    prepareLikeAHost (processor, kRate, kBlock);
    ASSERT_EQ (KavexTorvaProcessorProbe::activeOversampling (processor), 3) << "8x after prepareToPlay";

    // Drive 0 for 0.5 s, up to 100 over 8 s, 100 for 0.5 s, down to 0 over 8 s.
    const auto drivePercentAt = [] (const double t)
    {
        if (t < 0.5)
            return 0.0;
        // The ramp rises 12.5 % per second, so it crosses 38 % at 0.5 + 3.04 = 3.54 s.
        if (t < 8.5)
            return 100.0 * (t - 0.5) / 8.0;
        if (t < 9.0)
            return 100.0;
        // The fall ends at 17 s but the buffer runs to 17.5 s, so the clamp keeps drive at 0 for
        // the rest.
        return juce::jmax (0.0, 100.0 * (1.0 - (t - 9.0) / 8.0));
    };

    juce::AudioBuffer<float> buffer (2, samplesFor (17.5, kRate));
    fillSine (buffer, kRate, 440.0f, 0.1f);

    std::vector<OversamplingChange> changes;
    // These three variables carry state between the two callbacks: one updates the drive pair, the
    // other reads it and updates the active factor.
    float drive = 0.0f, previousDrive = 0.0f;
    int active = KavexTorvaProcessorProbe::activeOversampling (processor);

    const auto automateDrive = [&] (const int start)
    {
        setParameter (processor.valueTreeState, "drive", (float) drivePercentAt (start / kRate));
        // The old value must be saved before it is overwritten. The new one is read back from the
        // parameter, so the log holds what the parameter really stores.
        previousDrive = drive;
        drive = getParameter (processor.valueTreeState, "drive");
    };
    const auto noteChange = [&] (const int start)
    {
        if (KavexTorvaProcessorProbe::activeOversampling (processor) != active)
            changes.push_back ({ start, active, KavexTorvaProcessorProbe::activeOversampling (processor), drive, previousDrive });
        active = KavexTorvaProcessorProbe::activeOversampling (processor);
    };
    renderInBlocks (processor, buffer, kBlock, automateDrive, noteChange);

    // 8x -> 4x -> 2x at drive 0, then up 4x, 8x, and back down 4x, 2x.
    const std::vector<std::pair<int, int>> expectedSteps{ { 3, 2 }, { 2, 1 }, { 1, 2 }, { 2, 3 }, { 3, 2 }, { 2, 1 } };
    std::vector<std::pair<int, int>> steps;
    for (const auto& change : changes)
        steps.emplace_back (change.from, change.to);
    // Fatal, because the checks below index the changes up to number 5 and rely on this exact
    // order.
    ASSERT_EQ (steps, expectedSteps);

    const auto hold = samplesFor (0.2, kRate);
    EXPECT_EQ (changes[0].blockStart, 0) << "the first block leaves 8x at drive 0";
    EXPECT_GE (changes[1].blockStart, hold) << "the second step waits for the hold";
    // The hold is 9600 samples. The block at 9216 starts too early, so the change is due in the
    // block at 9728, inside the allowed range of 9600 up to 10112.
    EXPECT_LT (changes[1].blockStart, hold + kBlock) << "and comes as soon as it has run out";

    for (size_t i = 1; i < changes.size(); ++i)
        EXPECT_GE (changes[i].blockStart - changes[i - 1].blockStart, hold) << "change " << i;

    // Each sweep change comes in the first block past its threshold (drive moves about
    // 0.13 % per block, far slower than the hold).
    struct Threshold
    {
        size_t change;
        float percent;
        bool rising;
    };

    // Rising and falling thresholds differ: 4x is entered at 38 % but left for 2x only below 22 %,
    // and 8x is entered at 72 % but left below 58 %. Drive hovering inside such a gap causes no
    // switching.
    const Threshold thresholds[] = { { 2, 38.0f, true }, { 3, 72.0f, true }, { 4, 58.0f, false }, { 5, 22.0f, false } };
    // Allows for float rounding in the stored drive, yet stays far below the 0.13 % step per
    // block, so the checks still pin the crossing to one block.
    constexpr float epsilon = 1.0e-3f;

    for (const auto& threshold : thresholds)
    {
        const auto& change = changes[threshold.change];
        SCOPED_TRACE ("threshold " + juce::String (threshold.percent));

        // The two checks bracket the crossing: at 38 % rising, the changing block must be above it
        // and the block before still below. The falling case reverses both.
        if (threshold.rising)
        {
            EXPECT_GT (change.drivePercent, threshold.percent - epsilon);
            EXPECT_LT (change.previousDrivePercent, threshold.percent + epsilon);
        }
        else
        {
            EXPECT_LT (change.drivePercent, threshold.percent + epsilon);
            EXPECT_GT (change.previousDrivePercent, threshold.percent - epsilon);
        }
    }
}

TEST (PluginProcessorOversampling, ExplicitChoiceDuringTheHoldTakesEffectWhenTheHoldRunsOut)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
    };

    // The rows place the hold's end differently. 9600 samples end inside a 512-sample block, 8820
    // inside a 128-sample one, and with 480 they end exactly on the boundary of block 20.
    const Case table[] = { { 48000.0, 512 }, { 44100.0, 128 }, { 48000.0, 480 } };

    for (const auto& c : table)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, blocks of " + juce::String (c.blockSize));
        KavexTorvaAudioProcessor processor;
        applySettings (processor, { { "quality", 2.0f } });
        prepareLikeAHost (processor, c.sampleRate, c.blockSize);

        juce::AudioBuffer<float> buffer (2, samplesFor (0.5, c.sampleRate));
        fillSine (buffer, c.sampleRate, 440.0f, 0.2f);

        std::vector<std::pair<int, int>> activeAfterBlock; // block start, active choice
        const auto choose2xDuringTheHold = [&] (const int start)
        {
            // The start of the third block, for instance sample 1024 with blocks of 512, is well
            // inside the hold in all three rows.
            if (start == 2 * c.blockSize)
                setParameter (processor.valueTreeState, "quality", 1.0f);
        };
        const auto noteActive = [&] (const int start)
        { activeAfterBlock.emplace_back (start, KavexTorvaProcessorProbe::activeOversampling (processor)); };
        renderInBlocks (processor, buffer, c.blockSize, choose2xDuringTheHold, noteActive);

        // Counted from sample 0, since the first block makes the change that starts the hold.
        const auto hold = (int) std::ceil (c.sampleRate * 0.2);
        ASSERT_EQ (activeAfterBlock.front().second, 2) << "the first block moves from 8x to the chosen 4x";

        for (const auto& [start, active] : activeAfterBlock)
        {
            // A block starting exactly at the hold's end already counts as after it: with
            // 480-sample blocks, the one at 9120 must still run 4x and the one at 9600 must run
            // 2x.
            if (start < hold)
                EXPECT_EQ (active, 2) << "block at " << start << " starts inside the hold";
            else
                EXPECT_EQ (active, 1) << "block at " << start << " starts after the hold";
        }
    }
}

/*
 * The tests here put the whole processor under conditions a host can produce: random automation,
 * factory presets, state reloads, layout changes, many rates and block sizes, and enormous
 * samples. Signals come from seeded generators and are rendered in place, so a buffer holds the
 * input before a render and the output after it. The helpers then reduce that output to levels,
 * peaks, fault counts or a peak position. Where no absolute figure is at hand, the reference is a
 * second render that differs in one respect. Parameters are generally set before the processor is
 * prepared, and measuring windows start late enough to leave out settling.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "presets/PresetMenu.h"
#include "presets/PresetSnapshot.h"
#include "support/EarlierChainFigures.h"
#include "support/LearnRig.h"
#include "support/ProcessorProbe.h"
#include "support/SignalHelpers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

using namespace kavex::test;

namespace
{
// The order matters: the edited state test pairs these ids by position with its own array of
// values.
const char* const kFloatIds[] = { "input", "drive", "tone", "clip", "output", "mix" };

// Amplitude gain, hence the division by 20: -120 dB gives 1e-6 and +24 dB about 15.85.
float decibelsToGain (float dB)
{
    return std::pow (10.0f, dB / 20.0f);
}

// The same seed gives the same noise, which lets tests build their reference input anew. Channels
// are filled one after the other from a single generator, so they carry different noise. nextFloat
// lies in [0, 1), so samples lie from -amplitude up to, but not including, +amplitude.
juce::AudioBuffer<float> makeWhiteNoise (int numChannels, int numSamples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int n = 0; n < numSamples; ++n)
            sampleAt (buffer, ch, n) = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return buffer;
}

// Pink noise by Paul Kellet's filter over white noise, each channel scaled to the RMS asked.
juce::AudioBuffer<float> makePinkNoise (int numSamples, float rmsDb, juce::int64 seed)
{
    auto buffer = makeWhiteNoise (2, numSamples, 1.0f, seed);

    for (int ch = 0; ch < 2; ++ch)
    {
        // The filter's memory starts from zero for each channel, so nothing of the first channel's
        // end leaks into the second.
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;

        for (int n = 0; n < numSamples; ++n)
        {
            const double white = sampleAt (buffer, ch, n);
            b0 = 0.99886 * b0 + white * 0.0555179;
            b1 = 0.99332 * b1 + white * 0.0750759;
            b2 = 0.96900 * b2 + white * 0.1538520;
            b3 = 0.86650 * b3 + white * 0.3104856;
            b4 = 0.55000 * b4 + white * 0.5329522;
            b5 = -0.7616 * b5 - white * 0.0168980;
            sampleAt (buffer, ch, n) = (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362);
            // Set after the output is written, so the sum above uses the previous sample's value:
            // this term is a one-sample delay of the white noise.
            b6 = white * 0.115926;
        }

        // The gain is the wanted RMS over the measured one: -18 dB is 0.126, so a channel measured
        // at 0.5 is multiplied by 0.252. The measurement spans the whole buffer, so a shorter
        // window can be slightly off -18 dB, and the level tests measure their input over the same
        // window as the output.
        buffer.applyGain (ch, 0, numSamples, decibelsToGain (rmsDb) / rms (buffer, ch, 0, numSamples));
    }

    return buffer;
}

float stereoRmsDb (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const auto meanSquare = (juce::square (rms (buffer, 0, start, numSamples)) + juce::square (rms (buffer, 1, start, numSamples))) / 2.0f;
    return 10.0f * std::log10 (meanSquare);
}

float peakOf (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    float peak = 0.0f;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, start, numSamples));

    return peak;
}

// Counts non-finite and subnormal samples.
struct SampleFaults
{
    int nonFinite = 0, subnormal = 0;
};

// Exact zeros count as neither fault, so a tail that has reached digital silence passes while one
// still decaying through subnormal values does not.
SampleFaults faultsIn (const juce::AudioBuffer<float>& buffer)
{
    SampleFaults faults;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
        {
            const auto x = sampleAt (buffer, ch, n);
            faults.nonFinite += std::isfinite (x) ? 0 : 1;
            faults.subnormal += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
        }

    return faults;
}

// GoogleTest accepts only letters, digits and underscores in parameterised test names, so
// everything but letters and digits is dropped: "Mid - Low (2)" becomes "MidLow2". The cast is
// needed because std::isalnum is undefined for negative char values.
std::string identifierFrom (const std::string& text)
{
    std::string id;

    for (const auto c : text)
        if (std::isalnum ((unsigned char) c))
            id += c;

    return id;
}

} // namespace

//==============================================================================
// Every parameter jumps to a random value every 32 samples, over noise and then silence.
class PluginProcessorAutomationFuzz : public ::testing::TestWithParam<int>
{
};

// One seed fixes both the noise and the jumps, so a failing case can be run again exactly. The
// jumps go on during the silent half, which means the silence check also catches a parameter
// change that makes a sound of its own.
TEST_P (PluginProcessorAutomationFuzz, StaysFiniteBoundedAndFallsSilentAfterSilence)
{
    constexpr double kRate = 48000.0;
    constexpr int kJumpEvery = 32;
    const auto noiseLength = samplesFor (6.0, kRate), silenceLength = samplesFor (6.0, kRate);

    KavexTorvaAudioProcessor processor;
    prepareLikeAHost (processor, kRate, 512);

    // Full-scale noise is made for the whole length and its second half is then cleared: 6 s of
    // noise followed by 6 s of digital silence.
    auto signal = makeWhiteNoise (2, noiseLength + silenceLength, 1.0f, GetParam());
    signal.clear (noiseLength, silenceLength);

    // Multiplying the seed keeps the parameter jumps on a different random sequence from the
    // noise: seed 2 gives 15838 here.
    juce::Random random (GetParam() * 7919);
    auto& parameters = processor.getParameters();
    renderInBlocks (processor, signal, kJumpEvery, [&] (int)
        {
            // The values are normalised, from 0 to 1, so each parameter can land anywhere in its
            // own range. The loop takes whatever the processor lists, so a parameter added later
            // is covered without a change here.
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (random.nextFloat()); });

    const auto faults = faultsIn (signal);
    EXPECT_EQ (faults.nonFinite, 0);
    EXPECT_EQ (faults.subnormal, 0);
    // The bound is a peak of about 15.85, checked over the noise and the silence alike.
    EXPECT_LE (peakOf (signal, 0, signal.getNumSamples()), decibelsToGain (24.0f));

    // A second into the silence, the tails (latency, DC blocker, smoothing) have gone.
    const auto settled = noiseLength + samplesFor (1.0, kRate);
    EXPECT_LT (peakOf (signal, settled, signal.getNumSamples() - settled), decibelsToGain (-120.0f));
}

INSTANTIATE_TEST_SUITE_P (FixedSeeds, PluginProcessorAutomationFuzz, ::testing::Values (1, 2, 3, 4),
    [] (const auto& info)
    { return "Seed" + std::to_string (info.param); });

//==============================================================================
namespace
{
// These rows make the wet path so much louder than its input that the make-up gain rests on
// its 0.35 floor and cannot bring the level back into the band.
constexpr int kRowsAtTheMakeUpFloor[] = { 1, 5, 17, 20, 25 };

// Goes by the row's id, not its position, so reordering the table does not change the answer,
// while giving presets new ids does.
bool restsOnTheMakeUpFloor (const FactoryPreset& row)
{
    return std::find (std::begin (kRowsAtTheMakeUpFloor), std::end (kRowsAtTheMakeUpFloor), row.id) != std::end (kRowsAtTheMakeUpFloor);
}

// The two possible arguments split the table into complementary halves. Each factory row therefore
// lands in exactly one of the two level suites below, and moving an id in or out of the floor list
// moves its row from one test to the other.
std::vector<FactoryPreset> factoryRows (bool atTheMakeUpFloor)
{
    std::vector<FactoryPreset> rows;
    std::copy_if (kTorvaFactoryPresets.begin(), kTorvaFactoryPresets.end(), std::back_inserter (rows), [=] (const FactoryPreset& row)
        { return restsOnTheMakeUpFloor (row) == atTheMakeUpFloor; });
    return rows;
}

constexpr double kPresetRate = 48000.0;
constexpr float kPresetInputRmsDb = -18.0f;
// Levels are measured over the last 3 s of the 4 s render, once smoothing and make-up gain have
// had a second to settle.
const int kPresetLength = samplesFor (4.0, kPresetRate), kPresetSettle = samplesFor (1.0, kPresetRate);

// Pink noise at -18 dB RMS through the preset, with the mix and auto gain given (the
// preset's own mix when mixPct is negative); the make-up factor reached goes to factor.
juce::AudioBuffer<float> renderFactoryPreset (const FactoryPreset& row, float mixPct, bool autoGain, float* factor = nullptr)
{
    // The snapshot goes in first because it carries a mix of its own, which would otherwise
    // overwrite the one given. Everything is set before the processor is prepared, so the render
    // starts with the final settings.
    KavexTorvaAudioProcessor processor;
    kavex::applyPresetSnapshot (processor.valueTreeState, row.snapshot);
    setParameter (processor.valueTreeState, "autoGain", autoGain ? 1.0f : 0.0f);

    if (mixPct >= 0.0f)
        setParameter (processor.valueTreeState, "mix", mixPct);

    prepareLikeAHost (processor, kPresetRate, 512);

    // The seed must stay the one the level tests use for their own copy of the input. Only then is
    // the level they subtract that of the very signal rendered here.
    auto signal = makePinkNoise (kPresetLength, kPresetInputRmsDb, 18);
    renderInBlocks (processor, signal, 512);

    // Read after the last block, so this is the factor the make-up gain has arrived at, not an
    // average over the render.
    if (factor != nullptr)
        *factor = KavexTorvaProcessorProbe::autoGainFactor (processor);

    return signal;
}

// The id in front keeps the test names distinct even if two preset names shrink to the same
// letters.
std::string rowName (const ::testing::TestParamInfo<FactoryPreset>& info)
{
    return std::to_string (info.param.id) + identifierFrom (info.param.name);
}
} // namespace

class PluginProcessorFactoryPresetLevel : public ::testing::TestWithParam<FactoryPreset>
{
};

// The change is output level minus input level over the same window. An input at -18 dB RMS must
// therefore come out between -24 and -15 dB.
TEST_P (PluginProcessorFactoryPresetLevel, AutoGainKeepsPinkNoiseWithinMinusSixToPlusThreeDecibels)
{
    const auto inputRmsDb = stereoRmsDb (makePinkNoise (kPresetLength, kPresetInputRmsDb, 18), kPresetSettle, kPresetLength - kPresetSettle);
    const auto output = renderFactoryPreset (GetParam(), -1.0f, true);

    const auto change = stereoRmsDb (output, kPresetSettle, kPresetLength - kPresetSettle) - inputRmsDb;
    EXPECT_GE (change, -6.0f) << GetParam().name;
    EXPECT_LE (change, 3.0f) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (EveryRowWithinTheMakeUpRange, PluginProcessorFactoryPresetLevel, ::testing::ValuesIn (factoryRows (false)), rowName);

// With the make-up gain on its floor the level is what the chain's own gains give: the wet
// path (auto gain off, fully wet) times 0.35, blended by the preset's mix with the dry path
// (mix 0), within 1 dB.
class PluginProcessorFactoryPresetAtTheMakeUpFloor : public ::testing::TestWithParam<FactoryPreset>
{
};

// Three renders of the same noise are combined: the preset as it is, its wet path alone and its
// dry path alone. The first must match what the other two predict.
TEST_P (PluginProcessorFactoryPresetAtTheMakeUpFloor, ComesOutAtTheLevelTheWetGainAndTheFloorGive)
{
    const auto& row = GetParam();
    float factor = 0.0f;
    const auto output = renderFactoryPreset (row, -1.0f, true, &factor);
    // Checked first because the prediction below puts in 0.35 as a constant. If a preset changes
    // and its factor leaves the floor, this line tells that its id no longer belongs in the list
    // above.
    EXPECT_NEAR (factor, 0.35f, 1.0e-3f) << "the make-up gain rests on its floor";

    const auto wet = renderFactoryPreset (row, 100.0f, false);
    const auto dry = renderFactoryPreset (row, 0.0f, false);
    const auto mix = row.snapshot.mixPct / 100.0f;

    juce::AudioBuffer<float> expected (2, kPresetLength);
    // The paths are summed sample by sample, not by level, because both stem from the same noise
    // and can reinforce or cancel each other. At a mix of 60 % the wet path weighs 0.6 * 0.35 =
    // 0.21 and the dry one 0.4.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < kPresetLength; ++n)
            expected.setSample (ch, n, mix * 0.35f * wet.getSample (ch, n) + (1.0f - mix) * dry.getSample (ch, n));

    const auto length = kPresetLength - kPresetSettle;
    EXPECT_NEAR (stereoRmsDb (output, kPresetSettle, length), stereoRmsDb (expected, kPresetSettle, length), 1.0f) << row.name;
}

INSTANTIATE_TEST_SUITE_P (RowsAtTheMakeUpFloor, PluginProcessorFactoryPresetAtTheMakeUpFloor, ::testing::ValuesIn (factoryRows (true)), rowName);

// Every preset keeps the level recorded from the chain, auto gain on and off. The figures
// were recorded again from the code once the tilt after the curve became the exact inverse
// of the one before and the clip's window was centred on the sample: both change the sound
// of every preset (all have a tone other than 0), and pink noise through 40 nonlinear
// settings has no closed form to take them from.
class PluginProcessorFactoryPresetEarlierLevel : public ::testing::TestWithParam<FactoryPreset>
{
};

// Unlike the two suites above, this one takes the whole table and also notices a change that stays
// inside their wide bands, since each figure may move by at most 0.5 dB either way.
TEST_P (PluginProcessorFactoryPresetEarlierLevel, PinkNoiseLevelIsTheRecordedOneWithAutoGainOnAndOff)
{
    const auto inputRmsDb = stereoRmsDb (makePinkNoise (kPresetLength, kPresetInputRmsDb, 18), kPresetSettle, kPresetLength - kPresetSettle);

    for (const bool autoGain : { false, true })
    {
        const auto output = renderFactoryPreset (GetParam(), -1.0f, autoGain);
        const auto change = stereoRmsDb (output, kPresetSettle, kPresetLength - kPresetSettle) - inputRmsDb;
        // The table of figures is indexed by id, so ids must run from 1 without gaps: id 18 reads
        // row 17. Column 0 holds the level without auto gain and column 1 the level with it.
        EXPECT_NEAR (change, kavex::test::earlier::kPinkNoiseLevelChangeDb[GetParam().id - 1][autoGain ? 1 : 0], 0.5)
            << GetParam().name << ", auto gain " << (autoGain ? "on" : "off");
    }
}

INSTANTIATE_TEST_SUITE_P (EveryRow, PluginProcessorFactoryPresetEarlierLevel, ::testing::ValuesIn (kTorvaFactoryPresets), rowName);

//==============================================================================
namespace
{
// Takes any AudioProcessor and returns its full state as a block whose comparison is byte for
// byte.
juce::MemoryBlock saved (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Loads the block twice. A new processor shows that the state alone carries everything that gets
// saved, with nothing left behind in the first instance. Loading it back into its source shows
// that a load over existing values neither adds to the state nor alters it.
void expectSaveLoadSaveIsIdentical (KavexTorvaAudioProcessor& processor)
{
    const auto first = saved (processor);

    KavexTorvaAudioProcessor other;
    other.setStateInformation (first.getData(), (int) first.getSize());
    EXPECT_EQ (saved (other), first);

    processor.setStateInformation (first.getData(), (int) first.getSize());
    EXPECT_EQ (saved (processor), first);
}
} // namespace

TEST (PluginProcessorStateRoundTrip, FreshStateSavesLoadsAndSavesByteForByte)
{
    KavexTorvaAudioProcessor processor;
    expectSaveLoadSaveIsIdentical (processor);
}

TEST (PluginProcessorStateRoundTrip, EditedStateSavesLoadsAndSavesByteForByte)
{
    KavexTorvaAudioProcessor processor;
    // Paired by position with kFloatIds: input gets -7.3, drive 81.9, and so on to mix with 42.
    // The loop takes its length from the ids, so both arrays must grow together.
    const float values[] = { -7.3f, 81.9f, -33.3f, 64.1f, 11.7f, 42.0f };

    for (size_t i = 0; i < std::size (kFloatIds); ++i)
        setParameter (processor.valueTreeState, kFloatIds[i], values[i]);

    setParameter (processor.valueTreeState, "quality", 2.0f);
    setParameter (processor.valueTreeState, "autoGain", 0.0f);
    setParameter (processor.valueTreeState, "bypass", 1.0f);
    // Guards the round trip: had the edits not reached the state, the comparison would merely
    // repeat the fresh state test.
    ASSERT_NE (saved (processor), saved (*std::make_unique<KavexTorvaAudioProcessor>()));
    expectSaveLoadSaveIsIdentical (processor);
}

TEST (PluginProcessorStateRoundTrip, LearnedStateSavesLoadsAndSavesByteForByte)
{
    LearnRig rig;
    rig.learn (1, 74, 100);
    rig.learn (5, 7, 3);
    rig.learn (0, 127, 64);
    // Slot 1 must now hold controller 74 from the first call. Without this check, a rig that
    // learned nothing would still pass, as an unmapped state also survives the round trip.
    ASSERT_EQ (rig.processor.midiCcForSlot[1].load(), 74);
    expectSaveLoadSaveIsIdentical (rig.processor);
}

//==============================================================================
TEST (PluginProcessorLayouts, EveryLayoutGivesFiniteProcessedOutput)
{
    struct Case
    {
        const char* name;
        juce::AudioChannelSet input, output;
        bool expectsSignal;
    };

    // With no input bus the processor must give silence, although the render buffer handed to it
    // is full of noise.
    const Case cases[] = {
        { "mono/mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
        { "stereo/stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        { "none/stereo", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KavexTorvaAudioProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout (layoutOf (c.input, c.output)));
        prepareLikeAHost (processor, 48000.0, 256);

        // The buffer is sized by the output layout, so in the case without input its two channels
        // still hold noise, as a host's reused buffer might. The test then demands exact zeros
        // over the whole length, not just a low level.
        auto signal = makeWhiteNoise (c.output.size(), 24000, 0.5f, 5);
        renderInBlocks (processor, signal, 256);

        EXPECT_EQ (faultsIn (signal).nonFinite, 0);
        // Only the second half has to carry signal, so sound in the first 0.25 s alone would not
        // pass.
        if (c.expectsSignal)
            EXPECT_GT (peakOf (signal, 12000, 12000), 0.05f);
        else
            EXPECT_EQ (peakOf (signal, 0, signal.getNumSamples()), 0.0f);
    }
}

// Three phases of equal length: with input, without it, and with it again. A second processor
// renders the same noise without interruption and supplies the level expected in the last phase.
TEST (PluginProcessorLayouts, InputBusDisabledAndEnabledAgainBetweenBlocks)
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 256;
    const auto phase = 188 * kBlock; // about a second, in whole blocks

    KavexTorvaAudioProcessor switched, steady;

    for (auto* p : { &switched, &steady })
    {
        // With auto gain off, the level in the last phase does not depend on how far a make-up
        // gain has recovered from the silent phase.
        setParameter (p->valueTreeState, "autoGain", 0.0f);
        prepareLikeAHost (*p, kRate, kBlock);
    }

    const auto noise = makeWhiteNoise (2, 3 * phase, 0.5f, 9);
    auto switchedOut = noise, steadyOut = noise;
    renderInBlocks (steady, steadyOut, kBlock);

    // As a host does it: the layout changes while the processor is stopped, then it is
    // prepared again.
    const auto changeLayout = [&] (const juce::AudioChannelSet& input)
    {
        // The order is the one the processor relies on here: stopped first, then the new layout,
        // then prepared for it before the next block arrives.
        switched.releaseResources();
        ASSERT_TRUE (switched.setBusesLayout (layoutOf (input, juce::AudioChannelSet::stereo())));
        prepareLikeAHost (switched, kRate, kBlock);
    };

    renderInBlocks (switched, switchedOut, kBlock, [&] (int start)
        {
            // The comparison is for equality, so it works only because phase is a multiple of the
            // block size: 188 * 256 = 48128 is itself a block start. A phase between two block
            // starts would never trigger the change.
            if (start == phase)
                changeLayout (juce::AudioChannelSet::disabled());
            if (start == 2 * phase)
                changeLayout (juce::AudioChannelSet::stereo()); });

    EXPECT_EQ (faultsIn (switchedOut).nonFinite, 0);
    // Without input, what the host left in the channels is not played, once the tail has gone.
    const auto tail = samplesFor (0.5, kRate);
    // The window runs from half a second after the input was disabled up to the block where it
    // returns. The noise still lies in the buffer there, so input passed through would show far
    // above -120 dB.
    EXPECT_LT (peakOf (switchedOut, phase + tail, phase - tail), decibelsToGain (-120.0f));
    // With input again, the level is the one of a processor that never lost it.
    const auto start = 2 * phase + tail;
    // Levels are compared, not samples, with half a second allowed after the second preparation
    // and a tolerance of 0.5 dB.
    EXPECT_NEAR (stereoRmsDb (switchedOut, start, phase - tail), stereoRmsDb (steadyOut, start, phase - tail), 0.5f);
}

//==============================================================================
namespace
{
struct RateAndBlock
{
    double rate;
    int block;
};

// Seven rates times eight block sizes make 56 cases. The sizes include a single sample and odd
// lengths such as 7, which do not divide evenly into the usual powers of two.
std::vector<RateAndBlock> everyRateAndBlock()
{
    std::vector<RateAndBlock> cases;

    for (const auto rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const auto block : { 1, 7, 32, 64, 100, 512, 1024, 4096 })
            cases.push_back ({ rate, block });

    return cases;
}

// Index of the largest magnitude over both channels.
int peakIndexOf (const juce::AudioBuffer<float>& buffer)
{
    int index = 0;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            if (std::abs (sampleAt (buffer, ch, n)) > std::abs (sampleAt (buffer, 0, index)))
                index = n;

    return index;
}

// Where an impulse comes out with a nearly linear setting (drive 0, no clip, full wet).
int measuredLatency (KavexTorvaAudioProcessor& processor, double rate, int block)
{
    // The peak's position less the impulse's is the latency: a peak at index 160 means 60 samples.
    // The processor must be freshly prepared, or the tail of an earlier signal could hold the
    // peak, and the latency must fit in the 50 ms rendered after the impulse.
    constexpr int kImpulseAt = 100;
    juce::AudioBuffer<float> signal (2, kImpulseAt + samplesFor (0.05, rate));
    signal.clear();
    sampleAt (signal, 0, kImpulseAt) = sampleAt (signal, 1, kImpulseAt) = 0.25f;
    renderInBlocks (processor, signal, block);
    return peakIndexOf (signal) - kImpulseAt;
}

// Sets only what would bend the impulse or change its level over time; the remaining parameters
// stay as the caller left them.
void setLinear (KavexTorvaAudioProcessor& processor)
{
    auto& state = processor.valueTreeState;
    setParameter (state, "drive", 0.0f);
    setParameter (state, "clip", 0.0f);
    setParameter (state, "mix", 100.0f);
    setParameter (state, "autoGain", 0.0f);
}
} // namespace

class PluginProcessorRatesAndBlocks : public ::testing::TestWithParam<RateAndBlock>
{
};

// Prepared for 512 samples, so the table holds blocks smaller and larger than that.
TEST_P (PluginProcessorRatesAndBlocks, OutputIsFiniteWithoutDenormalsAndLatencyIsTheReportedOne)
{
    const auto [rate, block] = GetParam();
    constexpr int kPreparedBlock = 512;

    KavexTorvaAudioProcessor processor;
    setParameter (processor.valueTreeState, "drive", 80.0f);
    prepareLikeAHost (processor, rate, kPreparedBlock);

    // The second half lets the filters and other states decay towards zero, which is where
    // subnormal values would appear.
    auto signal = makeWhiteNoise (2, samplesFor (0.3, rate), 0.5f, 11);
    signal.clear (signal.getNumSamples() / 2, signal.getNumSamples() / 2); // noise, then its tail into silence
    renderInBlocks (processor, signal, block);

    const auto faults = faultsIn (signal);
    EXPECT_EQ (faults.nonFinite, 0);
    EXPECT_EQ (faults.subnormal, 0);
    EXPECT_GT (peakOf (signal, 0, signal.getNumSamples()), 0.05f);

    // The first part ran at drive 80, so the linear settings come next, followed by a new
    // preparation that lets the impulse start without remains of the noise.
    setLinear (processor);
    prepareLikeAHost (processor, rate, kPreparedBlock);
    EXPECT_EQ (measuredLatency (processor, rate, block), processor.getLatencySamples());
}

INSTANTIATE_TEST_SUITE_P (EveryHostRate, PluginProcessorRatesAndBlocks, ::testing::ValuesIn (everyRateAndBlock()),
    [] (const auto& info)
    { return std::to_string ((int) info.param.rate) + "Hz" + std::to_string (info.param.block); });

TEST (PluginProcessorRatesAndBlocks, PreparingAgainAtAnotherRateReportsThatRatesLatency)
{
    // The list leaps between low and high rates instead of rising, so a latency or buffer kept
    // from the previous rate would differ clearly from the right one.
    const double rates[] = { 44100.0, 192000.0, 22050.0, 96000.0, 48000.0, 176400.0, 88200.0 };
    KavexTorvaAudioProcessor processor;
    setLinear (processor);

    for (const auto rate : rates)
    {
        for (const auto block : { 64, 1024 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, block " + std::to_string (block));
            prepareLikeAHost (processor, rate, block);
            EXPECT_EQ (measuredLatency (processor, rate, block), processor.getLatencySamples());

            // The measurement above shows that the reported figure is true. This comparison with a
            // processor prepared just once shows that it does not depend on the rates and block
            // sizes that came before.
            KavexTorvaAudioProcessor fresh;
            setLinear (fresh);
            prepareLikeAHost (fresh, rate, block);
            EXPECT_EQ (processor.getLatencySamples(), fresh.getLatencySamples());
        }
    }
}

//==============================================================================
struct AbsurdSampleCase
{
    // Becomes the test's name as it stands, so it may hold only letters, digits and underscores.
    const char* name;
    float value;
    float mix;
    bool autoGain;
};

class PluginProcessorAbsurdSample : public ::testing::TestWithParam<AbsurdSampleCase>
{
};

// One finite but absurd sample in both channels, at +24 dB of input gain, must neither
// reach the output as a non-finite value nor leave a state of the chain overflowed.
TEST_P (PluginProcessorAbsurdSample, OutputStaysFiniteAndRecoversAsIfTheSampleWereZero)
{
    const auto& c = GetParam();
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 256;
    // The 17 puts the sample inside a block rather than at its edge: 4800 + 17 = 4817 is the 210th
    // sample of the block that starts at 4608.
    const int badIndex = samplesFor (0.1, kRate) + 17;
    const int length = badIndex + samplesFor (2.5, kRate);

    struct Render
    {
        juce::AudioBuffer<float> output;
        bool publishedFinite = true;
        float autoGainFactor = 0.0f;
    };

    // The two renders differ in nothing but the value at that one index, in both channels. What
    // separates their outputs is therefore the lasting effect of the absurd sample.
    const auto render = [&] (const float valueAtBadIndex)
    {
        KavexTorvaAudioProcessor processor;
        setParameter (processor.valueTreeState, "input", 24.0f);
        setParameter (processor.valueTreeState, "drive", 70.0f);
        setParameter (processor.valueTreeState, "mix", c.mix);
        setParameter (processor.valueTreeState, "autoGain", c.autoGain ? 1.0f : 0.0f);
        prepareLikeAHost (processor, kRate, kBlock);

        Render r;
        r.output = makeWhiteNoise (2, length, 0.05f, 5);
        for (int ch = 0; ch < 2; ++ch)
            sampleAt (r.output, ch, badIndex) = valueAtBadIndex;

        renderInBlocks (processor, r.output, kBlock, {}, [&] (int)
            {
                // Once false the flag stays false, so a meter or make-up factor that is non-finite
                // for just one block is caught even if it has recovered by the end.
                for (const auto* level : { &processor.inputLevel, &processor.outputLevel, &processor.heatLevel })
                    r.publishedFinite = r.publishedFinite && std::isfinite (level->load());
                r.publishedFinite = r.publishedFinite && std::isfinite (KavexTorvaProcessorProbe::autoGainFactor (processor)); });
        r.autoGainFactor = KavexTorvaProcessorProbe::autoGainFactor (processor);
        return r;
    };

    const auto withBadSample = render (c.value);
    const auto withZero = render (0.0f);

    EXPECT_EQ (faultsIn (withBadSample.output).nonFinite, 0);
    EXPECT_TRUE (withBadSample.publishedFinite) << "meters and make-up gain";

    // Two windows follow. From 10 ms after the sample the output must at least be alive, and from
    // the later point it must match the reference. That point comes after 2 s with auto gain,
    // whose factor needs longer to return, leaving 0.5 s of the render to compare.
    const int after = badIndex + samplesFor (0.01, kRate);
    const int settled = badIndex + samplesFor (c.autoGain ? 2.0 : 1.0, kRate);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + juce::String (ch));
        // Finite output alone would also be met by a chain that mutes itself after the sample, so
        // at least half the reference level is asked for.
        EXPECT_GT (rms (withBadSample.output, ch, after, length - after), 0.5f * rms (withZero.output, ch, after, length - after))
            << "not silenced";

        const auto peak = withZero.output.getMagnitude (ch, settled, length - settled);
        // The bound below is relative to this peak and would mean nothing if the reference itself
        // were silent.
        ASSERT_GT (peak, 0.05f);
        // A make-up factor still slightly off scales every sample, so with auto gain the RMS
        // levels need only agree within 1 %. Without it the outputs are compared sample by sample:
        // at a peak of 0.5 they may differ by 0.0005.
        if (c.autoGain)
            EXPECT_NEAR (rms (withBadSample.output, ch, settled, length - settled) / rms (withZero.output, ch, settled, length - settled), 1.0f, 0.01f);
        else
            EXPECT_LE (maxAbsDifference (withBadSample.output, withZero.output, ch, settled, length - settled), 1.0e-3f * peak)
                << "within -60 dB of the peak from 1 s after the sample on";
    }

    if (c.autoGain)
        EXPECT_NEAR (withBadSample.autoGainFactor, withZero.autoGainFactor, 0.01f * withZero.autoGainFactor);
}

// FLT_MAX is about 3.4e38, so all these values are finite on arrival. The +24 dB of input gain
// multiplies by about 15.85, which takes 3.0e38 to 4.8e39, beyond what a float can hold. Both
// signs are used, and half mix adds the dry path to the test.
INSTANTIATE_TEST_SUITE_P (HugeAndLargestFloats, PluginProcessorAbsurdSample,
    ::testing::Values (
        AbsurdSampleCase{ "Plus3e38", 3.0e38f, 100.0f, false },
        AbsurdSampleCase{ "Minus3e38", -3.0e38f, 100.0f, false },
        AbsurdSampleCase{ "PlusFltMax", FLT_MAX, 100.0f, false },
        AbsurdSampleCase{ "MinusFltMax", -FLT_MAX, 100.0f, false },
        AbsurdSampleCase{ "Plus3e38HalfMix", 3.0e38f, 50.0f, false },
        AbsurdSampleCase{ "MinusFltMaxHalfMix", -FLT_MAX, 50.0f, false },
        AbsurdSampleCase{ "Plus3e38AutoGain", 3.0e38f, 100.0f, true },
        AbsurdSampleCase{ "MinusFltMaxAutoGain", -FLT_MAX, 100.0f, true }),
    [] (const auto& info)
    { return std::string (info.param.name); });

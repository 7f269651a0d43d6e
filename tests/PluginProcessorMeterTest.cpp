#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/SignalHelpers.h"

#include <cmath>
#include <map>

using namespace kavex::test;

namespace
{
constexpr double kRate = 48000.0;

// 750 Hz is 64 samples a period at 48 kHz: every block of 64 or 512 samples holds whole
// periods and the exact peak, so both block sizes see the same raw values.
constexpr float kToneHz = 750.0f;

enum class Meter
{
    input,
    output,
    heat
};

float published (const KavexTorvaAudioProcessor& processor, const Meter meter)
{
    switch (meter)
    {
        case Meter::input:
            return processor.inputLevel.load();
        case Meter::output:
            return processor.outputLevel.load();
        case Meter::heat:
            return processor.heatLevel.load();
    }

    return 0.0f;
}

// The published value after every block, by the block's end sample.
using Trace = std::map<int, float>;

// A loud tone that stops, then silence, in blocks of the given size. The tone stops at
// stopSample in the measured signal: for the input meter at the input, for the output
// and heat meters at the output, which lags the input by the latency.
Trace renderRelease (const Meter meter, const int blockSize, const int stopSample, const int numSamples)
{
    // Drive 50 is the symmetric curve: no DC in the wet path, so the DC blocker leaves no
    // slow tail to feed the heat once the tone has stopped. Mix 0 makes the output the
    // dry tone, silent from the stop on. Without the make-up gain, whose first block
    // depends on the block size, both block sizes reach the same steady values.
    KavexTorvaAudioProcessor processor;
    setParameter (processor.valueTreeState, "drive", 50.0f);
    setParameter (processor.valueTreeState, "mix", 0.0f);
    setParameter (processor.valueTreeState, "autoGain", 0.0f);
    prepareLikeAHost (processor, kRate, blockSize);

    const auto inputStop = meter == Meter::input ? stopSample : stopSample - processor.getLatencySamples();
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    // The tone ends on a zero crossing: an abrupt step would ring through the
    // oversampler's filters into the silence and keep the heat up for longer.
    const auto onset = inputStop % 64;
    fillSine (buffer, kRate, kToneHz, 0.8f, onset, inputStop - onset);

    Trace trace;
    const auto notePublished = [&] (const int start)
    { trace[juce::jmin (start + blockSize, numSamples)] = published (processor, meter); };
    renderInBlocks (processor, buffer, blockSize, {}, notePublished);
    return trace;
}

float renderSteadyHeat (const std::vector<std::pair<const char*, float>>& settings, const float amplitude)
{
    KavexTorvaAudioProcessor processor;
    for (const auto& [id, value] : settings)
        setParameter (processor.valueTreeState, id, value);
    prepareLikeAHost (processor, kRate, 512);

    auto buffer = makeSine (2, samplesFor (0.5, kRate), kRate, 220.0f, amplitude);
    renderInBlocks (processor, buffer, 512);
    return processor.heatLevel.load();
}
} // namespace

TEST (PluginProcessorMeters, LevelsAndHeatFallWithTheirReleaseTimeWhateverTheBlockSize)
{
    struct Case
    {
        const char* name;
        Meter meter;
        double releaseSeconds;
        // The processed path keeps a tail of a few hundred samples after the dry signal
        // stops (the band filters' memory through the saturator), so the heat starts to
        // fall once that has passed: measured from one 512-sample block after the stop,
        // and a 512-sample host block may hold the tail one block longer than 64-sample
        // blocks do (at most exp (512 / (0.085 fs)) = 1.13 times the value).
        int fallFrom;
        float blockSizeTolerance;
        float tolerance;
    };

    const Case table[] = {
        { "input", Meter::input, 0.3, 0, 0.01f, 0.01f },
        { "output", Meter::output, 0.3, 0, 0.01f, 0.01f },
        { "heat", Meter::heat, 0.085, 512, 0.15f, 0.05f },
    };

    const auto stop = 48 * 512;
    const auto length = stop + 56 * 512;

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.name);
        const auto small = renderRelease (c.meter, 64, stop, length);
        const auto large = renderRelease (c.meter, 512, stop, length);
        ASSERT_NEAR (small.at (stop), large.at (stop), 0.01f * large.at (stop)) << "the same steady value";

        for (const auto* trace : { &small, &large })
        {
            const auto start = trace->at (stop + c.fallFrom);
            EXPECT_GT (start, 0.3f) << "the loud passage must light the meter";

            for (const auto elapsed : { 1536, 3072, 4608, 9216, 18432 })
            {
                if (elapsed > 4.0 * c.releaseSeconds * kRate)
                    continue;

                SCOPED_TRACE (juce::String (elapsed / kRate * 1000.0, 1) + " ms into the fall, blocks of " + juce::String (trace == &small ? 64 : 512));
                const auto t = stop + c.fallFrom + elapsed;
                const auto expected = start * (float)std::exp (-elapsed / (c.releaseSeconds * kRate));
                EXPECT_NEAR (trace->at (t), expected, c.tolerance * expected);
                EXPECT_NEAR (large.at (t), small.at (t), c.blockSizeTolerance * small.at (t));
            }
        }
    }
}

TEST (PluginProcessorMeters, LevelsReadHalfTheSwingInputAfterTheInputGainOutputAfterTheMix)
{
    struct Case
    {
        const char* name;
        float offset, amplitude, inputDb;
        float inputLevel, outputLevel;
    };

    // At mix 0 the output is the dry input, which bypasses the input gain.
    const Case table[] = {
        { "0 .. 0.8", 0.4f, 0.4f, 0.0f, 0.4f, 0.4f },
        { "full-scale sine", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f },
        { "sine of peak 0.5", 0.0f, 0.5f, 0.0f, 0.5f, 0.5f },
        { "sine of peak 0.5, +6 dB in", 0.0f, 0.5f, 6.0f, 0.5f * juce::Decibels::decibelsToGain (6.0f), 0.5f },
        { "sine of peak 0.5, -6 dB in", 0.0f, 0.5f, -6.0f, 0.5f * juce::Decibels::decibelsToGain (-6.0f), 0.5f },
        { "sine of peak 0.8, +12 dB in, clamped", 0.0f, 0.8f, 12.0f, 1.0f, 0.8f },
        { "constant 0.5", 0.5f, 0.0f, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.name);
        KavexTorvaAudioProcessor processor;
        setParameter (processor.valueTreeState, "mix", 0.0f);
        setParameter (processor.valueTreeState, "input", c.inputDb);
        prepareLikeAHost (processor, kRate, 512);

        // Long enough for the onset's swing (the first block's delayed start) to have
        // been released.
        juce::AudioBuffer<float> buffer (2, samplesFor (2.0, kRate));
        fillSine (buffer, kRate, kToneHz, c.amplitude, 0, -1, c.offset);
        renderInBlocks (processor, buffer, 512);

        EXPECT_NEAR (processor.inputLevel.load(), c.inputLevel, 0.005f);
        EXPECT_NEAR (processor.outputLevel.load(), c.outputLevel, 0.005f);
    }
}

TEST (PluginProcessorMeters, HeatStaysNearZeroForAQuietCleanSignalAtDriveZeroAndRisesWithDrive)
{
    const float drives[] = { 0.0f, 25.0f, 50.0f, 75.0f, 100.0f };
    float previous = -1.0f;

    for (const auto drive : drives)
    {
        SCOPED_TRACE ("drive " + juce::String (drive));
        const auto heat = renderSteadyHeat ({ { "drive", drive } }, 0.05f);

        if (drive == 0.0f)
            EXPECT_LT (heat, 0.01f);

        EXPECT_GT (heat, previous + 0.01f);
        previous = heat;
    }

    EXPECT_GT (previous, 0.1f) << "full drive must glow";
}

TEST (PluginProcessorMeters, HeatFollowsTheProcessedPathAtMixZeroAndInBypass)
{
    const auto reference = renderSteadyHeat ({ { "drive", 80.0f } }, 0.3f);
    ASSERT_GT (reference, 0.2f);

    EXPECT_NEAR (renderSteadyHeat ({ { "drive", 80.0f }, { "mix", 0.0f } }, 0.3f), reference, 1.0e-5f);
    EXPECT_NEAR (renderSteadyHeat ({ { "drive", 80.0f }, { "bypass", 1.0f } }, 0.3f), reference, 1.0e-5f);
}

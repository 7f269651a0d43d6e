#include "PluginProcessor.h"
#include "support/ProcessorProbe.h"
#include "support/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// On a silent track the chain's signal work is skipped once every state has come to rest.
// Every test here runs the same input, block by block, through a processor that may skip
// and one that never does, and asks for the same output bit for bit, the same published
// meters and the same auto gain after every block, and that the skip did happen.
namespace
{
using namespace kavex::test;

// Exact: a skipped block must be the processed block, not one close to it.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

struct Event
{
    double atSeconds;
    std::function<void (juce::AudioProcessorValueTreeState&)> apply;
};

struct Track
{
    double rate = 48000.0;
    int block = 512;
    int quality = 3;
    // Signal, then silence, then signal again, then silence to the end.
    double signalSeconds = 0.3, silenceSeconds = 6.0, againSeconds = 0.2, endSilenceSeconds = 0.2;
    bool mono = false;
    std::vector<Event> events;
};

juce::AudioBuffer<float> makeTrack (const Track& t)
{
    const int first = samplesFor (t.signalSeconds, t.rate), gap = samplesFor (t.silenceSeconds, t.rate),
              again = samplesFor (t.againSeconds, t.rate), end = samplesFor (t.endSilenceSeconds, t.rate);
    const auto signal = makeStereoTestSignal (first + again, t.rate);
    juce::AudioBuffer<float> track (t.mono ? 1 : 2, first + gap + again + end);
    track.clear();
    for (int ch = 0; ch < track.getNumChannels(); ++ch)
    {
        track.copyFrom (ch, 0, signal, ch, 0, first);
        track.copyFrom (ch, first + gap, signal, ch, first, again);
    }
    return track;
}

struct Outcome
{
    int skippedBlocks = 0;
    // The first skipped block's published output level: the release still under way.
    float outputLevelWhenSkipStarted = -1.0f;
};

void prepare (KavexTorvaAudioProcessor& processor, const Track& t)
{
    setParameter (processor.valueTreeState, "quality", (float) t.quality);
    setParameter (processor.valueTreeState, "drive", 70.0f);
    setParameter (processor.valueTreeState, "tone", 40.0f);
    setParameter (processor.valueTreeState, "clip", 50.0f);
    const auto set = t.mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout (layoutOf (set, set));
    prepareLikeAHost (processor, t.rate, t.block);
}

// Runs both processors in lockstep and compares everything after each block.
Outcome renderAndCompare (const Track& t, const std::string& what)
{
    KavexTorvaAudioProcessor skipping, processing;
    prepare (skipping, t);
    prepare (processing, t);
    KavexTorvaProcessorProbe::neverSkipSilence (processing);

    const auto track = makeTrack (t);
    const int numChannels = track.getNumChannels();
    juce::AudioBuffer<float> a (numChannels, t.block), b (numChannels, t.block);
    juce::MidiBuffer midi;
    Outcome outcome;
    size_t nextEvent = 0;

    for (int start = 0; start < track.getNumSamples(); start += t.block)
    {
        const int n = juce::jmin (t.block, track.getNumSamples() - start);
        while (nextEvent < t.events.size() && samplesFor (t.events[nextEvent].atSeconds, t.rate) <= start)
        {
            t.events[nextEvent].apply (skipping.valueTreeState);
            t.events[nextEvent].apply (processing.valueTreeState);
            ++nextEvent;
        }

        a.setSize (numChannels, n, false, false, true);
        b.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            a.copyFrom (ch, 0, track, ch, start, n);
            b.copyFrom (ch, 0, track, ch, start, n);
        }
        skipping.processBlock (a, midi);
        processing.processBlock (b, midi);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                if (! sameBits (a.getSample (ch, i), b.getSample (ch, i)))
                {
                    ADD_FAILURE() << what << ": sample " << start + i << " of channel " << ch << " is " << a.getSample (ch, i) << ", processed " << b.getSample (ch, i);
                    return outcome;
                }

        const std::pair<const std::atomic<float>*, const char*> published[] = { { &skipping.inputLevel, "input level" }, { &skipping.outputLevel, "output level" },
            { &skipping.heatLevel, "heat" }, { &skipping.inputLevelLeft, "left input level" }, { &skipping.inputLevelRight, "right input level" },
            { &skipping.outputLevelLeft, "left output level" }, { &skipping.outputLevelRight, "right output level" } };
        const std::atomic<float>* processed[] = { &processing.inputLevel, &processing.outputLevel, &processing.heatLevel, &processing.inputLevelLeft,
            &processing.inputLevelRight, &processing.outputLevelLeft, &processing.outputLevelRight };
        for (size_t m = 0; m < std::size (published); ++m)
            if (! sameBits (published[m].first->load(), processed[m]->load()))
            {
                ADD_FAILURE() << what << ": the " << published[m].second << " after the block at " << start << " is " << published[m].first->load() << ", processed " << processed[m]->load();
                return outcome;
            }

        if (! sameBits (KavexTorvaProcessorProbe::autoGainFactor (skipping), KavexTorvaProcessorProbe::autoGainFactor (processing)))
        {
            ADD_FAILURE() << what << ": the auto gain after the block at " << start << " is " << KavexTorvaProcessorProbe::autoGainFactor (skipping) << ", processed "
                          << KavexTorvaProcessorProbe::autoGainFactor (processing);
            return outcome;
        }

        if (KavexTorvaProcessorProbe::skippedLastBlock (skipping))
        {
            if (outcome.skippedBlocks++ == 0)
                outcome.outputLevelWhenSkipStarted = skipping.outputLevel.load();
        }
        EXPECT_FALSE (KavexTorvaProcessorProbe::skippedLastBlock (processing));
    }

    return outcome;
}

std::string describe (const Track& t)
{
    return std::to_string ((int) t.rate) + " Hz, quality " + std::to_string (t.quality) + ", " + std::to_string (t.block) + "-sample blocks, " + juce::String (t.silenceSeconds, 2).toStdString() + " s of silence" + (t.mono ? ", mono" : "");
}
} // namespace

// The DC blocker's tail, the slowest state, takes about 4.4 s to reach exact zero: shorter
// silences are processed through, longer ones skipped from then on.
TEST (PluginProcessorSilentTrack, SilenceOfAnyLengthComesOutAsProcessedAtSmallAndLargeBlocks)
{
    struct Case
    {
        double rate;
        int block, quality;
        double silenceSeconds;
        bool mono, skips;
    };
    const Case cases[] = {
        { 48000.0, 16, 3, 0.5, false, false },
        { 48000.0, 16, 3, 6.0, false, true },
        { 48000.0, 4096, 1, 7.5, false, true },
        { 44100.0, 1, 2, 5.5, false, true },
        { 96000.0, 333, 3, 6.5, false, true },
        { 48000.0, 64, 1, 6.0, true, true },
    };

    for (const auto& c : cases)
    {
        Track t;
        t.rate = c.rate;
        t.block = c.block;
        t.quality = c.quality;
        t.silenceSeconds = c.silenceSeconds;
        t.mono = c.mono;
        const auto outcome = renderAndCompare (t, describe (t));
        if (c.skips)
        {
            EXPECT_GT (outcome.skippedBlocks, 0) << describe (t);
            // The meters were still releasing when the skip began: they moved on through it.
            EXPECT_GT (outcome.outputLevelWhenSkipStarted, 0.0f) << describe (t);
        }
        else
        {
            EXPECT_EQ (outcome.skippedBlocks, 0) << describe (t);
        }
    }
}

// Knobs moved while the track is silent and skipped glide as they would have in the
// chain, and the signal that follows meets them where the chain would have.
TEST (PluginProcessorSilentTrack, KnobsMovedDuringSilenceGlideAsIfTheChainHadRun)
{
    for (const int block : { 1, 64, 2048 })
    {
        Track t;
        t.block = block;
        t.silenceSeconds = 6.0;
        // The signal returns 6.3 s in: the last moves are still gliding then.
        t.events = { { 5.5, [] (auto& s)
                         { setParameter (s, "drive", 20.0f); setParameter (s, "input", -6.0f); } },
            { 6.0, [] (auto& s)
                { setParameter (s, "tone", -80.0f); setParameter (s, "clip", 0.0f); } },
            { 6.28, [] (auto& s)
                { setParameter (s, "output", 6.0f); setParameter (s, "mix", 60.0f); setParameter (s, "bypass", 1.0f); } } };
        const auto outcome = renderAndCompare (t, "knobs moved, " + describe (t));
        EXPECT_GT (outcome.skippedBlocks, 0) << describe (t);
    }
}

// A quality change during the skipped silence starts its crossfade and hold there; one asked
// for inside the hold waits for it to run out, counted through the skipped blocks; and a
// crossfade under way when the track falls silent runs out into the silence.
TEST (PluginProcessorSilentTrack, QualitySwitchesAndCrossfadesRunIntoSilenceAsIfTheChainHadRun)
{
    for (const int block : { 16, 1024 })
    {
        Track t;
        t.block = block;
        t.quality = 1;
        t.silenceSeconds = 6.0;
        t.events = { { 0.298, [] (auto& s)
                         { setParameter (s, "quality", 3.0f); } },
            { 5.2, [] (auto& s)
                { setParameter (s, "quality", 2.0f); } },
            { 5.3, [] (auto& s)
                { setParameter (s, "quality", 1.0f); } },
            // Automatic, with a drive that asks for 8x: 4x at once, 8x after the hold.
            { 5.8, [] (auto& s)
                { setParameter (s, "quality", 0.0f); setParameter (s, "drive", 95.0f); } } };
        const auto outcome = renderAndCompare (t, "quality switched, " + describe (t));
        EXPECT_GT (outcome.skippedBlocks, 0) << describe (t);
    }
}

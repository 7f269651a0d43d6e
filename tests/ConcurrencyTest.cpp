/*
 * Plays the processor with noise on a second thread while the message thread makes random edits
 * for three seconds: parameter moves, saved and loaded states, presets, controller learns, and an
 * editor opened, painted and closed. Parameter moves, presets and state loads are also recorded in
 * an Expected, the test's own model. The two threads meet in a queue of controller messages, a few
 * atomics and the processor itself. When the run is over the queue is played out, a known set of
 * last writes is made, the audio is stopped, and the processor, a fresh saved state and the editor
 * are each compared with the model.
 */
#include <gtest/gtest.h>

#include "Parameters.h"
#include "presets/PresetMenu.h"
#include "presets/PresetSnapshot.h"
#include "support/EditorRig.h"
#include "support/GuiHelpers.h"

#include <array>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using kavex::test::EditorRig;

namespace
{
namespace params = kavex::params;

constexpr int kNumSlots = KavexTorvaAudioProcessor::kNumLearnSlots;

// Controllers the message thread sends during the run, and one it never sends then, so
// the last learn binds a number no earlier message could have bound.
constexpr std::array<int, 4> kRunControllers{ 1, 7, 11, 74 };
constexpr int kFinalController = 90;

//==============================================================================
// Plays the processor from a thread of its own as an audio device does: the processor's
// callback lock held around each block, blocks of any size up to the prepared one, and
// the controller messages a MIDI input queued since the last block.
class AudioDeviceThread
{
public:
    // The processor is held by reference and has to outlive this object. The thread starts in the
    // body, when the queue, the flag and the counters it uses have been constructed.
    AudioDeviceThread (juce::AudioProcessor& processorToPlay, int maximumBlockSize)
        : processor (processorToPlay), maxBlockSize (maximumBlockSize)
    {
        thread = std::thread ([this]
            { run(); });
    }

    // A failed ASSERT leaves the test early, and destroying a std::thread that is still joinable
    // ends the program, so the join happens here too.
    ~AudioDeviceThread() { stop(); }

    // The flag is read once per block, so the block under way is finished before the join returns.
    // A second call finds nothing to join and does nothing.
    void stop()
    {
        running.store (false);

        if (thread.joinable())
            thread.join();
    }

    // What a MIDI input does: queue a message for the next block. Message thread only.
    bool send (int controller, int value)
    {
        // The slot is handed to the reader when scope is destroyed, which is after the message has
        // been stored in it. With 1024 entries the fifo holds 1023 messages; when it is full both
        // block sizes are 0 and the message is dropped.
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 != 1)
            return false;

        queued[(size_t) (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)] = { controller, value };
        return true;
    }

    int blocksPlayed() const noexcept { return blocks.load(); }
    int nonFiniteSamples() const noexcept { return nonFinite.load(); }

    // Waits, running the message loop, until the audio thread has played count more blocks.
    bool waitForBlocks (int count)
    {
        // A block already under way counts as the first. Waiting for two therefore guarantees one
        // block that began after this call, and so one that read everything queued before it.
        const auto target = blocksPlayed() + count;
        return kavex::test::dispatchMessagesUntil ([&]
            { return blocksPlayed() >= target; });
    }

private:
    struct Controller
    {
        int number = 0, value = 0;
    };

    void run()
    {
        // A fixed seed repeats the same block sizes and samples in each run; how the two threads
        // interleave still varies.
        juce::Random noise (20250611);
        juce::AudioBuffer<float> storage (2, maxBlockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        while (running.load())
        {
            const auto numSamples = 1 + noise.nextInt (maxBlockSize);
            // A view of the first numSamples of storage, so changing the block size copies and
            // allocates no audio.
            juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, numSamples);

            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < numSamples; ++n)
                    buffer.setSample (ch, n, 0.5f * (2.0f * noise.nextFloat() - 1.0f));

            midi.clear();
            // Takes everything queued so far. The slots stay reserved until scope ends with this
            // iteration, so send() cannot overwrite one while it is being read.
            const auto scope = fifo.read (fifo.getNumReady());
            scope.forEach ([&] (int index)
                {
                    const auto& c = queued[(size_t) index];
                    // Both numbers come from the queue index, the channel within 1 to 16 and the
                    // position within the block: index 37 in a block of 20 samples gives channel 6
                    // at sample 17. MidiBuffer sorts by position, so messages of one block may be
                    // played out of the order they were sent in.
                    midi.addEvent (juce::MidiMessage::controllerEvent (1 + (index % 16), c.number, c.value), index % numSamples); });

            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < numSamples; ++n)
                    if (! std::isfinite (buffer.getSample (ch, n)))
                        nonFinite.fetch_add (1);

            // Counted last, so a block that waitForBlocks() has seen is processed and already
            // checked for non-finite samples.
            blocks.fetch_add (1);
        }
    }

    juce::AudioProcessor& processor;
    const int maxBlockSize;
    // One thread writes and one reads, which is what AbstractFifo supports without a lock. Its
    // size has to match that of queued, which its indices address.
    juce::AbstractFifo fifo{ 1024 };
    std::array<Controller, 1024> queued{};
    std::atomic<bool> running{ true };
    std::atomic<int> blocks{ 0 }, nonFinite{ 0 };
    std::thread thread;
};

//==============================================================================
// What the message thread last wrote, in plain units, and the bindings it expects.
struct Expected
{
    // In the order of params::kIds.
    std::array<float, params::kIds.size()> values{};
    // By slot, -1 for an unbound one. The zeros it starts with are no real expectation: a loaded
    // state has to fill it before it is compared.
    std::array<int, kNumSlots> controllers{};
};

int parameterIndex (const char* id)
{
    for (size_t i = 0; i < params::kIds.size(); ++i)
        if (juce::String (params::kIds[i]) == id)
            return (int) i;

    // readState() skips an id that is not found; the other callers use the index unchecked and so
    // must pass an id that is in kIds.
    return -1;
}

// A legal value of the parameter: a whole number of 0.1 steps for the knobs, a choice
// index, or 0/1 for a switch.
float randomLegalValue (const juce::RangedAudioParameter& param, std::mt19937& random)
{
    const auto& range = param.getNormalisableRange();
    const auto interval = range.interval > 0.0f ? range.interval : 1.0f;
    // Rounded because 0.1 has no exact float and the quotient may fall just short of a whole
    // number. A range of -24 to 24 in steps of 0.1 has 480 steps; drawing 300 gives 6. Both ends
    // of the range can be drawn, and a range without an interval is walked in steps of 1.
    const auto steps = (int) std::lround ((range.end - range.start) / interval);
    return range.start + interval * (float) std::uniform_int_distribution<int> (0, steps) (random);
}

// The values and bindings held in a saved state block.
Expected readState (const juce::MemoryBlock& block)
{
    Expected found;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr)
    {
        // ADD_FAILURE records the failure and carries on, which a function that returns a value
        // needs; the caller gets all zeros.
        ADD_FAILURE() << "the saved state does not parse";
        return found;
    }

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto index = parameterIndex (param->getStringAttribute ("id").toRawUTF8());

        if (index >= 0)
            found.values[(size_t) index] = (float) param->getDoubleAttribute ("value");
    }

    // The fallback of -100 is neither a controller number nor the -1 of an unbound slot, so a
    // missing attribute is not mistaken for either.
    for (int slot = 0; slot < kNumSlots; ++slot)
        found.controllers[(size_t) slot] = xml->getIntAttribute (params::kLearnSlots[(size_t) slot].stateAttribute, -100);

    return found;
}

// The helpers that write values keep expected in step with the processor. Arming, clearing and
// learning during the random run do not, so its bindings are right only after loadState() has
// replaced them.
class Concurrency : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& parameter (size_t index) { return *rig.processor.valueTreeState.getParameter (params::kIds[index]); }

    void setPlain (size_t index, float plainValue)
    {
        // The parameter takes a 0 to 1 value while expected keeps the plain one. plainValue must
        // already be legal, since JUCE snaps it during the conversion and expected would hold the
        // unsnapped number.
        auto& param = parameter (index);
        param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
        expected.values[index] = plainValue;
    }

    void moveEveryParameter()
    {
        // Drawn once for the whole pass, so that each gesture begun is also ended.
        const bool asGesture = coin();

        for (size_t i = 0; i < params::kIds.size(); ++i)
        {
            if (asGesture)
                parameter (i).beginChangeGesture();

            setPlain (i, randomLegalValue (parameter (i), random));

            if (asGesture)
                parameter (i).endChangeGesture();
        }
    }

    void applyFactoryPreset()
    {
        const auto& row = kTorvaFactoryPresets[(size_t) std::uniform_int_distribution<int> (0, kNumTorvaFactoryPresets - 1) (random)];
        const auto& s = row.snapshot;
        kavex::applyPresetSnapshot (rig.processor.valueTreeState, s);

        // What a preset is expected to write. Entries of expected outside this list, and the
        // bindings, keep their values, so a preset that touched them would fail the final
        // comparison.
        const std::array<std::pair<const char*, float>, 7> written{ { { params::kInput, s.inputDb },
            { params::kDrive, s.drivePct },
            { params::kTone, s.tone },
            { params::kClip, s.clipPct },
            { params::kOutput, s.outputDb },
            { params::kMix, s.mixPct },
            { params::kQuality, (float) clampQualityChoice (s.qualityChoice) } } };

        for (const auto& [id, value] : written)
            expected.values[(size_t) parameterIndex (id)] = value;
    }

    void loadState (const juce::MemoryBlock& block)
    {
        rig.processor.setStateInformation (block.getData(), (int) block.getSize());
        // Read from the block and not asked of the processor, so a value the processor failed to
        // take shows up as a difference.
        expected = readState (block);
    }

    void armThroughEditorOrProcessor (int slot)
    {
        // A click is only posted here and arms the slot when the message loop next runs; the
        // direct call takes effect at once. Callers that need the slot armed have to wait for it.
        if (auto* editor = rig.editor.get())
            dynamic_cast<juce::Button*> (kavex::test::findDescendant (*editor, kLearnButtonIds[(size_t) slot]))->triggerClick();
        else
            rig.processor.toggleMidiLearn (slot);
    }

    void openOrCloseEditor()
    {
        if (rig.editor != nullptr)
        {
            rig.editor.reset();
            return;
        }

        rig.editor = kavex::test::openEditor (rig.processor);

        if (coin())
            rig.showOnDesktop();
    }

    void paintEditor()
    {
        if (rig.editor == nullptr)
            return;

        // Painting into an image works for an editor that was never put on the desktop as well.
        juce::Image image (juce::Image::ARGB, rig.editor->getWidth(), rig.editor->getHeight(), true);
        juce::Graphics g (image);
        rig.editor->paintEntireComponent (g, true);
    }

    bool coin() { return std::uniform_int_distribution<int> (0, 1) (random) == 1; }
    int slotAtRandom() { return std::uniform_int_distribution<int> (0, kNumSlots - 1) (random); }

    static constexpr std::array<const char*, kNumSlots> kLearnButtonIds{ "midi-learn-button-input", "midi-learn-button-drive",
        "midi-learn-button-tone", "midi-learn-button-clip", "midi-learn-button-output", "midi-learn-button-mix" };

    EditorRig rig;
    std::mt19937 random{ 18 };
    Expected expected;
};

//==============================================================================
TEST_F (Concurrency, MessageThreadWorkBesideAPlayingAudioThreadLeavesTheLastWritesInPlace)
{
    constexpr int kRunMilliseconds = 3000;

    AudioDeviceThread audio (rig.processor, EditorRig::kBlockSize);
    std::vector<juce::MemoryBlock> savedStates;
    // One state is saved up front so that loading has something to choose from, even as the first
    // action.
    savedStates.emplace_back();
    rig.processor.getStateInformation (savedStates.back());

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kRunMilliseconds;
    int actions = 0;

    while (juce::Time::getMillisecondCounter() < end)
    {
        // Nine actions out of ten draws; a 9 does nothing but let the message loop run.
        switch (std::uniform_int_distribution<int> (0, 9) (random))
        {
            case 0:
                moveEveryParameter();
                break;
            case 1:
                savedStates.emplace_back();
                rig.processor.getStateInformation (savedStates.back());
                break;
            case 2:
                loadState (savedStates[(size_t) std::uniform_int_distribution<int> (0, (int) savedStates.size() - 1) (random)]);
                break;
            case 3:
                armThroughEditorOrProcessor (slotAtRandom());
                break;
            case 4:
                rig.processor.clearMidiLearn (slotAtRandom());
                break;
            case 5:
                // A burst, whose messages may share a block. A full queue drops some, which does
                // no harm here.
                for (int i = 0; i < 8; ++i)
                    audio.send (kRunControllers[(size_t) std::uniform_int_distribution<int> (0, (int) kRunControllers.size() - 1) (random)],
                        std::uniform_int_distribution<int> (0, 127) (random));
                break;
            case 6:
                applyFactoryPreset();
                break;
            case 7:
                openOrCloseEditor();
                break;
            case 8:
                paintEditor();
                break;
            default:
                break;
        }

        // The editor's, the meter's and the parameter tree's timers run in between.
        kavex::test::dispatchMessagesFor (2);
        ++actions;
    }

    // Clicks still posted and controller messages still queued from the run are played
    // out first, so that no arm or learn from the run lands after the last writes.
    kavex::test::dispatchPendingMessages();
    // Two blocks, because the first may have read the queue before the last message went in.
    ASSERT_TRUE (audio.waitForBlocks (2));

    // The last writes, with the audio thread still playing: a state, a preset over it,
    // both switches, a learn through the editor and a forgotten knob.
    if (rig.editor == nullptr)
        openOrCloseEditor();

    savedStates.emplace_back();
    rig.processor.getStateInformation (savedStates.back());
    // Replaces every expected binding, including those learned or cleared unrecorded during the
    // run.
    loadState (savedStates[(size_t) std::uniform_int_distribution<int> (0, (int) savedStates.size() - 1) (random)]);
    applyFactoryPreset();
    setPlain ((size_t) parameterIndex (params::kAutoGain), coin() ? 1.0f : 0.0f);
    setPlain ((size_t) parameterIndex (params::kBypass), coin() ? 1.0f : 0.0f);

    const auto learnt = slotAtRandom();
    // An offset of 1 to kNumSlots - 1, so never the learned slot: with six slots, learnt 4 and a
    // draw of 3 give slot 2.
    const auto forgotten = (learnt + 1 + std::uniform_int_distribution<int> (0, kNumSlots - 2) (random)) % kNumSlots;
    armThroughEditorOrProcessor (learnt);
    // The arm comes from a posted click. The controller must not be sent before it has landed, or
    // no slot would be waiting for it.
    ASSERT_TRUE (kavex::test::dispatchMessagesUntil ([&]
        { return rig.processor.midiLearnSlot.load() == learnt; }));
    ASSERT_TRUE (audio.send (kFinalController, 64));
    // The binding is made once the audio thread has played the message, so it is awaited before
    // the other slot is cleared.
    ASSERT_TRUE (kavex::test::dispatchMessagesUntil ([&]
        { return rig.processor.midiCcForSlot[learnt].load() == kFinalController; }));
    expected.controllers[(size_t) learnt] = kFinalController;
    rig.processor.clearMidiLearn (forgotten);
    expected.controllers[(size_t) forgotten] = -1;

    // The editor's timers and the attachments have their turn while audio still plays.
    ASSERT_TRUE (audio.waitForBlocks (50));
    kavex::test::dispatchMessagesFor (200);
    rig.tick();
    audio.stop();

    // Lower limits that keep the test from passing on a run in which hardly anything happened at
    // the same time.
    EXPECT_GT (actions, 100);
    EXPECT_GT (audio.blocksPlayed(), 1000);
    EXPECT_EQ (audio.nonFiniteSamples(), 0);
    EXPECT_EQ (rig.processor.midiLearnSlot.load(), -1);

    juce::MemoryBlock finalState;
    rig.processor.getStateInformation (finalState);
    const auto saved = readState (finalState);

    for (size_t i = 0; i < params::kIds.size(); ++i)
    {
        // The tolerance covers the float rounding of the trip to 0 to 1 and back.
        EXPECT_NEAR (rig.parameter (params::kIds[i]), expected.values[i], 1.0e-4f) << params::kIds[i];
        EXPECT_NEAR (saved.values[i], expected.values[i], 1.0e-4f) << params::kIds[i] << " in the saved state";
    }

    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR (rig.child<juce::Slider> ("knob-" + juce::String (params::kIds[i])).getValue(), expected.values[i], 1.0e-4) << params::kIds[i];

    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        const auto cc = expected.controllers[(size_t) slot];
        EXPECT_EQ (rig.processor.midiCcForSlot[slot].load(), cc) << "slot " << slot;
        EXPECT_EQ (saved.controllers[(size_t) slot], cc) << "slot " << slot << " in the saved state";
        // An unbound slot's button reads LEARN, the learned one CC90.
        EXPECT_EQ (rig.child<juce::Button> (kLearnButtonIds[(size_t) slot]).getButtonText(), cc < 0 ? juce::String ("LEARN") : "CC" + juce::String (cc))
            << "slot " << slot;
    }
}
} // namespace

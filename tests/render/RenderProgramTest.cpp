/*
 * Runs the renderer as a separate process on sound files made for the purpose, then judges it by
 * exit code, ending signal, printed text, peak memory and the file it leaves. Rendered samples are
 * compared with the input, with another render, or with what the audio processor gives when run
 * inside the test. The fixture supplies two temporary folders, one for the sound files and one
 * that serves as the renderer's home. Failure tests list the sound folder before and after a run,
 * so that folder must hold nothing unrelated that changes in between.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "presets/PresetSnapshot.h"
#include "presets/UserPresetBank.h"
#include "render/RenderTestSupport.h"
#include "support/SignalHelpers.h"
#include "support/TemporaryFolder.h"
#include "support/WithoutFileModeOverride.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>

namespace
{
using namespace kavex::test::render;
using kavex::test::makeTestSignal;
using kavex::test::maxAbsDifference;
using kavex::test::TemporaryFolder;

using Arguments = std::vector<std::string>;
using PlainValues = std::vector<std::pair<const char*, float>>;

// Highest absolute sample over the channels, or 0 when there are none. The tests use it in two
// ways: to show that a render is not silent, since two silent buffers would match perfectly, and
// to scale a tolerance to the level of the signal.
float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    return peak;
}

// Pairs each snapshot field with the parameter id it belongs to, in plain units rather than 0 to
// 1. Quality is a choice, so its value is the index in the list Auto, 2x, 4x, 8x: 1 stands for 2x
// and 3 for 8x.
PlainValues valuesOf (const TorvaPresetSnapshot& s)
{
    return { { "input", s.inputDb }, { "drive", s.drivePct }, { "tone", s.tone }, { "clip", s.clipPct }, { "output", s.outputDb },
        { "mix", s.mixPct }, { "quality", (float) s.qualityChoice } };
}

// What the processor itself gives for the input, block by block as the renderer feeds
// it, delayed back by the latency it reports: OUT's expected samples.
juce::AudioBuffer<float> processorOutputAligned (const juce::AudioBuffer<float>& input, double sampleRate, const PlainValues& values,
    const juce::MemoryBlock* state)
{
    KavexTorvaAudioProcessor processor;
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout (kavex::test::layoutOf (set, set));
    // The state goes in before the single values, the same order of precedence the command line is
    // tested for: a setting overrides what the state holds. The other way round, the state would
    // undo the settings.
    if (state != nullptr)
        processor.setStateInformation (state->getData(), (int) state->getSize());
    for (const auto& [id, value] : values)
        kavex::test::setParameter (processor.valueTreeState, id, value);

    constexpr int kBlock = 512;
    kavex::test::prepareLikeAHost (processor, sampleRate, kBlock);
    // Read only after the layout, the parameters and the preparation are in place, so that it is
    // the latency of the set-up that is about to render.
    const int latency = processor.getLatencySamples();
    const int length = input.getNumSamples();
    // Room for the input plus the latency, rounded up to whole blocks. With 62400 samples and a
    // latency of 100, (62400 + 100 + 511) / 512 is 123 in integer division, so the buffer takes
    // 123 * 512 = 62976 samples. The cleared part after the input is what pushes the delayed end
    // of the signal out of the processor.
    juce::AudioBuffer<float> signal (input.getNumChannels(), (length + latency + kBlock - 1) / kBlock * kBlock);
    signal.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        signal.copyFrom (ch, 0, input, ch, 0, length);
    kavex::test::renderInBlocks (processor, signal, kBlock);

    juce::AudioBuffer<float> aligned (input.getNumChannels(), length);
    // Skipping the first samples, as many as the latency, puts each output sample back at the
    // position of its input sample. The range ends at latency + length, which the rounding above
    // keeps inside the buffer.
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        aligned.copyFrom (ch, 0, signal, ch, latency, length);
    return aligned;
}

class RenderProgramTest : public ::testing::Test
{
protected:
    // Gives a path only; nothing is created, so a test can name a file that must not exist yet.
    juce::File file (const char* name) const { return folder.getChildFile (name); }

    // The plain run: no action while the renderer works and no file-size limit. Tests that need
    // either call runRenderer directly.
    RunResult render (Arguments arguments) const { return runRenderer (arguments, home.getFolder()); }

    // Kept apart so that whatever lies in the home folder, such as a preset file, never shows up
    // when a test lists the folder that holds IN and OUT.
    TemporaryFolder folder, home;
};

//==============================================================================
struct ProcessedCase
{
    const char* name;
    int numChannels;
    double sampleRate;
    Container container;
    // Sample format of IN. OUT is 32-bit float in each of these cases.
    int bits;
    bool floatingPoint;
    Arguments settings;
    // What the test's own processor is set to, on top of its defaults or of the saved state. It
    // has to describe the same sound as the settings given on the command line.
    PlainValues expectedValues;
    bool withState;
};

TEST_F (RenderProgramTest, FloatOutputIsTheProcessorsOutputDelayedBackByItsLatency)
{
    // A state with auto gain off and values no preset has, overridden in part after it.
    KavexTorvaAudioProcessor saver;
    for (const auto& [id, value] : PlainValues{ { "drive", 55.0f }, { "clip", 60.0f }, { "tone", 35.0f }, { "autoGain", 0.0f } })
        kavex::test::setParameter (saver.valueTreeState, id, value);
    juce::MemoryBlock state;
    saver.getStateInformation (state);
    const auto stateFile = file ("saved.state");
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));

    const auto& smash = *findFactoryPreset (2);
    // The last case expects only a mix of 50 by name: drive 55, clip 60, tone 35 and auto gain off
    // reach both sides through the saved state. If the renderer dropped the state, the two outputs
    // would differ.
    const ProcessedCase cases[]{
        { "stereo float, a preset at 8x", 2, 48000.0, Container::wav, 32, true, { "--preset", smash.name }, valuesOf (smash.snapshot), false },
        { "mono 24-bit, settings", 1, 96000.0, Container::wav, 24, false, { "--set", "drive=80", "--set", "quality=2x", "--set", "tone=-40" },
            { { "drive", 80.0f }, { "quality", 1.0f }, { "tone", -40.0f } }, false },
        { "stereo AIFF, a state then a setting", 2, 44100.0, Container::aiff, 16, false, { "--state", arg (stateFile), "--set", "mix=50" },
            { { "mix", 50.0f } }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A name that says nothing: the format is known by the content.
        const auto in = file ("in.audio"), out = file ("out.wav");
        writeAudioFile (in, makeTestSignal (c.numChannels, (int) (1.3 * c.sampleRate), c.sampleRate), c.sampleRate, c.container, c.bits, c.floatingPoint);

        auto arguments = c.settings;
        // Float output avoids rounding to an integer format, which would be far coarser than the
        // tolerance below: one 16-bit step is about 3.1e-5.
        arguments.insert (arguments.end(), { "--bits", "32f", arg (in), arg (out) });
        const auto run = render (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        EXPECT_EQ (run.standardError, "");

        // The reference starts from IN as read back, not from the generated signal, because
        // storing it in 16 or 24 bits has already rounded it and the renderer sees the rounded
        // samples.
        const auto input = readAudioFile (in);
        const auto rendered = readAudioFile (out);
        EXPECT_TRUE (rendered.floatingPoint);
        EXPECT_EQ (rendered.sampleRate, c.sampleRate);
        ASSERT_EQ (rendered.samples.getNumChannels(), c.numChannels);
        ASSERT_EQ (rendered.samples.getNumSamples(), input.samples.getNumSamples());

        const auto expected = processorOutputAligned (input.samples, c.sampleRate, c.expectedValues, c.withState ? &state : nullptr);
        EXPECT_GT (peakOf (expected), 0.05f);
        // The tolerance follows the level: with a peak of 0.5 the largest difference allowed is
        // 5e-7.
        EXPECT_LE (maxAbsDifference (rendered.samples, expected), 1.0e-6f * peakOf (expected));
    }
}

//==============================================================================
struct FormatCase
{
    Container container;
    int bits;
    bool floatingPoint;
    double sampleRate;
    int numChannels;
    const char* outputBits; // nullptr: the default
    // Also tells the kind of samples expected: 32 means floating point, 16 and 24 mean integers.
    int expectedBits;
    // From 16 bits to 24 the coarser step is 2^-15, from 32-bit integers to float it is 2^-23, the
    // precision of a float's fraction. 0 asks for an exact match.
    float tolerance;   // a step of the coarser of the two formats
    // When set, the container, bits and floatingPoint of the row are not used.
    int sndfileFormat; // written through libsndfile in this format instead, when not 0
    const char* name;
};

TEST_F (RenderProgramTest, BypassedRenderOfEachInputFormatIsTheInputSampleForSample)
{
    const FormatCase cases[]{
        { Container::wav, 16, false, 22050.0, 1, nullptr, 24, 0x1p-15f, 0, "WAV 16" },
        { Container::wav, 24, false, 44100.0, 2, nullptr, 24, 0x1p-23f, 0, "WAV 24" },
        { Container::wav, 32, false, 48000.0, 2, "32f", 32, 0x1p-23f, 0, "WAV 32" },
        { Container::wav, 32, true, 192000.0, 2, "16", 16, 0x1p-15f, 0, "WAV 32f" },
        { Container::aiff, 16, false, 88200.0, 2, nullptr, 24, 0x1p-15f, 0, "AIFF 16" },
        { Container::aiff, 24, false, 96000.0, 1, "32f", 32, 0x1p-23f, 0, "AIFF 24" },
        { Container::wav, 0, false, 48000.0, 1, nullptr, 24, 0x1p-23f, SF_FORMAT_WAV | SF_FORMAT_ALAW, "WAV A-law" },
        { Container::wav, 0, false, 44100.0, 2, "32f", 32, 0.0f, SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "WAV 64f" },
        { Container::wav, 0, false, 96000.0, 2, nullptr, 24, 0x1p-23f, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC 24" },
        { Container::wav, 0, false, 48000.0, 2, "32f", 32, 0.0f, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "AIFF-C 32f" },
        { Container::wav, 0, false, 48000.0, 2, nullptr, 24, 0x1p-23f, SF_FORMAT_W64 | SF_FORMAT_PCM_24, "W64 24" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (c.sampleRate) + " Hz, " + juce::String (c.numChannels) + " ch");
        const auto in = file ("in.audio"), out = file ("out.wav");
        // Not a whole number of blocks, and longer than the latency many times over.
        const auto signal = makeTestSignal (c.numChannels, (int) (0.37 * c.sampleRate) + 3, c.sampleRate);
        if (c.sndfileFormat != 0)
            writeSoundFile (in, signal, c.sampleRate, c.sndfileFormat);
        else
            writeAudioFile (in, signal, c.sampleRate, c.container, c.bits, c.floatingPoint);

        // With the effect bypassed the output should be the input itself. Any delay left in OUT
        // would shift the samples and fail the comparison, so this covers the latency handling as
        // well as the formats.
        Arguments arguments{ "--set", "bypass=On" };
        // Without the option the rows expect 24 bits whatever IN holds, so a 16-bit input comes
        // out as 24-bit too.
        if (c.outputBits != nullptr)
            arguments.insert (arguments.end(), { "--bits", c.outputBits });
        arguments.insert (arguments.end(), { arg (in), arg (out) });
        const auto run = render (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        const auto input = readAudioFile (in);
        const auto rendered = readAudioFile (out);
        // OUT is a WAV file even when IN is AIFF, FLAC or W64: the format of IN does not carry
        // over.
        EXPECT_EQ (rendered.formatName, "WAV");
        EXPECT_EQ (rendered.bitsPerSample, c.expectedBits);
        EXPECT_EQ (rendered.floatingPoint, c.expectedBits == 32);
        EXPECT_EQ (rendered.sampleRate, c.sampleRate);
        ASSERT_EQ (rendered.samples.getNumChannels(), c.numChannels);
        ASSERT_EQ (rendered.samples.getNumSamples(), input.samples.getNumSamples());
        // Both sides are read back from files, so what A-law loses when IN is written does not
        // count as an error of the renderer.
        EXPECT_LE (maxAbsDifference (rendered.samples, input.samples), c.tolerance);
    }
}

TEST_F (RenderProgramTest, SmallAndLargeBlocksGiveTheSameFile)
{
    const auto in = file ("in.wav");
    writeAudioFile (in, makeTestSignal (2, 96000, 48000.0), 48000.0, Container::wav, 24);

    juce::AudioBuffer<float> renders[2];
    // 96000 samples are exactly 1500 blocks of 64, but 23 blocks of 4096 and a rest of 1792, so
    // the second render also ends on a partial block.
    const char* blockSizes[]{ "64", "4096" };
    for (int i = 0; i < 2; ++i)
    {
        const auto out = file (i == 0 ? "small.wav" : "large.wav");
        const auto run = render ({ "--set", "drive=70", "--set", "clip=50", "--block", blockSizes[i], "--bits", "32f", arg (in), arg (out) });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        renders[i] = readAudioFile (out).samples;
    }

    ASSERT_EQ (renders[0].getNumSamples(), 96000);
    ASSERT_EQ (renders[1].getNumSamples(), 96000);
    EXPECT_GT (peakOf (renders[1]), 0.05f);
    // Ten times wider than the tolerance against the processor, yet still a hundred-thousandth of
    // the peak.
    EXPECT_LE (maxAbsDifference (renders[0], renders[1]), 1.0e-5f * peakOf (renders[1]));
}

//==============================================================================
struct BadInputCase
{
    const char* name;
    Arguments arguments;
    // Only a part of the message is compared, so its wording can change around the part that tells
    // the user what is wrong.
    const char* messagePart;
    // Whether an earlier OUT is put in place first, which the refused run must then leave as it
    // was.
    bool existingOut;
};

TEST_F (RenderProgramTest, BadInputIsAOneLineErrorWithExitCodeTwoAndNoOut)
{
    const auto wav = file ("in.wav"), out = file ("out.wav");
    writeAudioFile (wav, makeTestSignal (2, 4800, 48000.0), 48000.0, Container::wav, 16);
    const auto threeChannels = file ("three.wav");
    // Silent samples will do, since the file is to be refused for its channel count alone.
    juce::AudioBuffer<float> three (3, 4800);
    three.clear();
    writeAudioFile (threeChannels, three, 48000.0, Container::wav, 16);
    const auto lowRate = file ("low.wav");
    writeAudioFile (lowRate, makeTestSignal (1, 800, 8000.0), 8000.0, Container::wav, 16);
    const auto text = file ("text.wav");
    // Starts with the four letters of a WAV file, so a check of those alone would accept it.
    text.replaceWithText ("RIFF? no, words.");
    const auto link = file ("link.wav");
    // The link gives IN a second path. Comparing path names would miss that writing to it means
    // writing over IN.
    ASSERT_TRUE (wav.createSymbolicLink (link, true));
    const auto notAState = file ("bad.state");
    notAState.replaceWithText ("drive=60");

    // Each row has one thing wrong, so the message must be about that. The values sit close to
    // valid ones where it matters: drive 101 is one past the top of its range, and the preset name
    // has one letter too many, for which the message must offer the real name.
    const BadInputCase cases[]{
        { "no files", {}, "expected IN and OUT", false },
        { "missing IN", { arg (file ("missing.wav")), arg (out) }, "no such file", true },
        { "IN a folder", { arg (folder.getFolder()), arg (out) }, "is a folder", false },
        { "IN not audio", { arg (text), arg (out) }, "not a sound file that can be read", true },
        { "IN three channels", { arg (threeChannels), arg (out) }, "has 3 channels", false },
        { "IN at 8 kHz", { arg (lowRate), arg (out) }, "outside 22050 to 192000 Hz", false },
        { "OUT is IN", { arg (wav), arg (wav) }, "is IN", false },
        { "OUT is IN by a link", { arg (wav), arg (link) }, "is IN", false },
        { "OUT a folder", { arg (wav), arg (folder.getFolder()) }, "is a folder", false },
        { "OUT in a missing folder", { arg (wav), arg (file ("nowhere").getChildFile ("out.wav")) }, "its folder does not exist", false },
        { "unknown preset", { "--preset", "Bass - Mid Growll", arg (wav), arg (out) }, "\"Bass - Mid Growl\"", true },
        { "unknown id", { "--set", "gain=3", arg (wav), arg (out) }, "unknown parameter \"gain\"", false },
        { "out of range", { "--set", "drive=101", arg (wav), arg (out) }, "drive takes 0 to 100 %", true },
        { "bad bit depth", { "--bits", "12", arg (wav), arg (out) }, "--bits 12", false },
        { "bad block size", { "--block", "0", arg (wav), arg (out) }, "--block 0", false },
        { "not a state", { "--state", arg (notAState), arg (wav), arg (out) }, "not a state saved by Kavex Torva", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        out.deleteFile();
        if (c.existingOut)
            out.replaceWithText ("an earlier render");
        juce::MemoryBlock inBytes, inBytesAfter;
        wav.loadFileAsData (inBytes);
        // Taken after the earlier OUT is in place. An equal list afterwards means that no new OUT
        // and no temporary file was left, but it compares names only, so the contents of IN and
        // OUT are checked separately.
        const auto before = listFolder (folder.getFolder());

        const auto run = render (c.arguments);
        EXPECT_EQ (run.exitCode, 2);
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the program's name.
        EXPECT_EQ (run.standardError.rfind ("kavex-torva-render: ", 0), 0u) << run.standardError;
        // Exactly one line break: the message is one line and is ended.
        EXPECT_EQ (std::count (run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
        EXPECT_NE (run.standardError.find (c.messagePart), std::string::npos) << run.standardError;
        EXPECT_EQ (listFolder (folder.getFolder()), before);
        wav.loadFileAsData (inBytesAfter);
        // Matters most where OUT is IN, as a renderer that opened OUT before checking would have
        // emptied its own input.
        EXPECT_TRUE (inBytesAfter == inBytes);
        if (c.existingOut)
            EXPECT_TRUE (out.loadFileAsString() == "an earlier render") << "an earlier OUT was replaced";
    }
}

TEST_F (RenderProgramTest, UnreadableInputIsAOneLineErrorWithExitCodeTwo)
{
    const auto in = file ("in.wav"), out = file ("out.wav");
    writeAudioFile (in, makeTestSignal (2, 4800, 48000.0), 48000.0, Container::wav, 16);
    ASSERT_TRUE (in.setReadOnly (true));
    ASSERT_EQ (::chmod (in.getFullPathName().toRawUTF8(), 0), 0);

    // Root can open a file whatever its mode, and then there would be no error to test. Trying to
    // open it here finds that out before the renderer runs.
    if (juce::FileInputStream probe (in); probe.openedOk())
        KAVEX_RERUN_WITHOUT_FILE_MODE_OVERRIDE_OR_SKIP ("a file with mode 000 can still be read");

    const auto run = render ({ arg (in), arg (out) });
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_NE (run.standardError.find ("cannot be read: permission denied"), std::string::npos) << run.standardError;
    EXPECT_EQ (std::count (run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
    // The list is exact: neither OUT nor a temporary file may exist after the refusal.
    EXPECT_EQ (listFolder (folder.getFolder()), std::vector<std::string>{ "in.wav" });
}

struct FileSizeLimitCase
{
    const char* outName;
    bool belowFullSize; // the limit is that many bytes below what OUT takes in full
    // Either the limit itself or, with belowFullSize, the number of bytes taken off the full size.
    rlim_t bytes;
};

TEST_F (RenderProgramTest, FailedWriteIsExitCodeOneAndLeavesNoTemporaryFileAndAnEarlierOutUntouched)
{
    const auto in = file ("in.wav");
    // 10 seconds in stereo. OUT has 24 bits by default, so its samples take 480000 * 2 * 3 =
    // 2880000 bytes.
    writeAudioFile (in, makeTestSignal (2, 480000, 48000.0), 48000.0, Container::wav, 16);

    // A file-size limit stands for a full disk: 1 MB of the 2.9 MB of OUT, where a write
    // comes out short; none at all, where the first write fails and the system signals
    // the process that it went past its limit; and a few bytes short of the whole file,
    // so that only the last buffer written as the file closes fails (of a FLAC file too,
    // whose encoder writes its last frames then). The limit holds for the file that takes
    // standard error too, so the message is not read at 0.
    const FileSizeLimitCase cases[]{
        { "out.wav", false, (rlim_t) 1 << 20 },
        { "out.wav", false, 0 },
        { "out.wav", true, 1 },
        { "out.wav", true, 3000 },
        { "out.flac", true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.outName) + (c.belowFullSize ? ", full size less " : ", ") + juce::String ((juce::int64) c.bytes) + " bytes");
        const auto out = file (c.outName);
        auto limit = c.bytes;
        // A first render without a limit measures the full size, which for FLAC depends on how
        // well the signal packs and cannot be worked out beforehand.
        if (c.belowFullSize)
        {
            out.deleteFile();
            ASSERT_EQ (render ({ arg (in), arg (out) }).exitCode, 0);
            limit = (rlim_t) out.getSize() - c.bytes;
        }

        out.replaceWithText ("an earlier render");
        const auto before = listFolder (folder.getFolder());

        const auto run = runRenderer ({ arg (in), arg (out) }, home.getFolder(), {}, limit);
        // Also shows that the signal for passing the limit did not end the process, since a killed
        // process has no exit code of its own. The signal is printed to tell the two apart.
        EXPECT_EQ (run.exitCode, 1) << "signal " << run.signal;
        if (limit > 0)
            EXPECT_EQ (run.standardError, "kavex-torva-render: OUT " + arg (out) + ": writing failed (is the disk full?); OUT was not written\n");
        EXPECT_EQ (listFolder (folder.getFolder()), before);
        EXPECT_TRUE (out.loadFileAsString() == "an earlier render") << "an earlier OUT was replaced";
        out.deleteFile();
    }
}

//==============================================================================
// Long enough at 8x in small blocks that the signal always comes mid-render.
juce::File writeLongInput (const juce::File& in, double seconds, double sampleRate, int numChannels)
{
    // Written piece by piece so that an hour of sound is never held in memory by the test.
    auto stream = std::make_unique<juce::FileOutputStream> (in);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 16, {}, 0));
    // The writer owns the stream from here and deletes it, so the first owner has to let go or it
    // would be deleted twice.
    stream.release();
    const auto chunk = makeTestSignal (numChannels, 1 << 16, sampleRate);
    const auto total = (juce::int64) (seconds * sampleRate);
    // The same chunk is repeated and the last one cut to fit. For 600 seconds at 48 kHz, 439
    // chunks of 65536 samples leave 29696 of the 28800000 for the last write.
    for (juce::int64 done = 0; done < total; done += chunk.getNumSamples())
        writer->writeFromAudioSampleBuffer (chunk, 0, (int) juce::jmin ((juce::int64) chunk.getNumSamples(), total - done));
    // The writer is destroyed as the function returns, which completes the WAV header, so the
    // caller gets a finished file.
    return in;
}

struct InterruptCase
{
    int signal;
    bool existingOut;
};

TEST_F (RenderProgramTest, InterruptLeavesNoOutNoTemporaryFileAndAnEarlierOutUntouched)
{
    const auto in = writeLongInput (file ("long.wav"), 600.0, 48000.0, 2);

    for (const auto& c : { InterruptCase{ SIGINT, true }, InterruptCase{ SIGTERM, false }, InterruptCase{ SIGQUIT, true }, InterruptCase{ SIGPIPE, true } })
    {
        SCOPED_TRACE (strsignal (c.signal));
        const auto out = file ("out.wav");
        out.deleteFile();
        if (c.existingOut)
            out.replaceWithText ("an earlier render");
        const auto before = listFolder (folder.getFolder());

        bool sawRendering = false;
        // The function passed in runs while the renderer works and gets its process id. It looks
        // for up to 2000 rounds of 5 ms, about 10 seconds, and sends the signal even if it saw
        // nothing, so that the ten-minute render does not run on. The check on sawRendering then
        // reports the failure.
        const auto run = runRenderer ({ "--set", "quality=8x", "--block", "32", arg (in), arg (out) }, home.getFolder(), [&] (pid_t pid)
            {
                // The signal goes once the temporary file beside OUT has grown: mid-render.
                for (int attempt = 0; attempt < 2000 && ! sawRendering; ++attempt)
                {
                    // The temporary file is found without knowing its name: it is a name that was
                    // not there before. A size above 0 shows that samples are being written, not
                    // just that the file was opened.
                    for (const auto& name : listFolder (folder.getFolder()))
                        if (std::find (before.begin(), before.end(), name) == before.end() && folder.getChildFile (name).getSize() > 0)
                            sawRendering = true;
                    if (! sawRendering)
                        std::this_thread::sleep_for (std::chrono::milliseconds (5));
                }
                ::kill (pid, c.signal); });

        EXPECT_TRUE (sawRendering);
        // The process has to die of the signal itself after cleaning up. Ending with an ordinary
        // exit code would hide from a calling shell that it was interrupted.
        EXPECT_EQ (run.signal, c.signal) << "exit code " << run.exitCode << ": " << run.standardError;
        EXPECT_EQ (listFolder (folder.getFolder()), before);
        if (c.existingOut)
            EXPECT_TRUE (out.loadFileAsString() == "an earlier render") << "an earlier OUT was replaced";
    }
}

TEST_F (RenderProgramTest, OneHourStereoRendersWithinTheMemoryOfAOneMinuteRender)
{
    // One hour at 22.05 kHz in 16 bits: 318 MB, the lightest hour the renderer takes. The
    // minute runs long enough for its memory to be read while it is steady.
    constexpr double kRate = 22050.0;
    long peakKilobytes[2]{};
    const double lengths[]{ 60.0, 3600.0 };
    // The minute comes first and sets the measure for the hour.
    for (int i = 0; i < 2; ++i)
    {
        const auto in = writeLongInput (file ("in.wav"), lengths[i], kRate, 2), out = file ("out.wav");
        const auto run = render ({ "--set", "quality=2x", "--bits", "16", arg (in), arg (out) });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        ASSERT_EQ (framesInSoundFile (out), framesInSoundFile (in));
        peakKilobytes[i] = run.peakResidentKilobytes;
        // Removed before the next round, so the disk need not hold the files of both lengths
        // together.
        in.deleteFile();
        out.deleteFile();
    }

    RecordProperty ("PeakKilobytesOneMinute", (int) peakKilobytes[0]);
    RecordProperty ("PeakKilobytesOneHour", (int) peakKilobytes[1]);
    // Guards the comparison below: a reading of 0 would mean that the memory was not measured at
    // all.
    EXPECT_GT (peakKilobytes[0], 0);
    // 8 MB of slack for a file 60 times as long. Keeping even a twentieth of the 318 MB input in
    // memory would go past it.
    EXPECT_LE (peakKilobytes[1], peakKilobytes[0] + 8 * 1024) << "one minute: " << peakKilobytes[0] << " kB";
}

//==============================================================================
TEST_F (RenderProgramTest, ProgressBarShowsOnATerminalOnly)
{
    const auto in = file ("in.wav"), out = file ("out.wav");
    writeAudioFile (in, makeTestSignal (2, 48000 * 4, 48000.0), 48000.0, Container::wav, 16);

    // The same command is run on a terminal here and without one at the end, so the difference in
    // output can come only from the terminal.
    const auto shown = renderOnATerminal ({ arg (in), arg (out) }, home.getFolder()).standardOutput;
    EXPECT_NE (shown.find ("100%"), std::string::npos) << shown;
    EXPECT_NE (shown.find ("x real time"), std::string::npos) << shown;

    EXPECT_EQ (renderOnATerminal ({ "--quiet", arg (in), arg (out) }, home.getFolder()).standardOutput, "");

    const auto run = render ({ arg (in), arg (out) });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.standardError, "");
    EXPECT_EQ (run.standardOutput, "");
}

TEST_F (RenderProgramTest, HelpShowsEveryOptionAndAnExample)
{
    const auto run = render ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    // Each part is looked for on its own, so their order is free, but the spaces inside a part
    // count: the columns of the parameter table must stay aligned as written here.
    for (const auto* part : { "kavex-torva-render [options] IN OUT", "--preset NAME", "--state FILE", "--set ID=VALUE", "--bits 16|24|32f",
             "--block N", "--quiet", "--help", "Examples:", "kavex-torva-render --preset \"Bass - Mid Growl\"",
             "input     -24 to 24 dB", "drive     0 to 100 %", "tone      -100 to 100", "quality   Auto, 2x, 4x or 8x", "bypass    Off or On",
             "--list-presets", "--version", "  1  writing OUT failed part-way", "  2  a bad command line, IN or setting, or an OUT refused",
             "only SIGKILL leaves the hidden temporary file" })
        EXPECT_NE (run.standardOutput.find (part), std::string::npos) << part;
}

TEST_F (RenderProgramTest, UserPresetByGroupAndNameIsReadFromTheUsersPresetFile)
{
    UserPresetBank bank (userPresetFileFor (home.getFolder()));
    // The values stand in the order input, drive, tone, clip, output, mix, quality, and match
    // bySettings below one by one; the final 1 is the choice index for 2x.
    bank.addOrReplace ("Stems", "Hot", { 2.0f, 90.0f, -30.0f, 70.0f, -9.0f, 80.0f, 1 });
    ASSERT_TRUE (userPresetFileFor (home.getFolder()).getParentDirectory().createDirectory());
    ASSERT_TRUE (bank.saveToDefaultFile());

    const auto in = file ("in.wav");
    writeAudioFile (in, makeTestSignal (2, 9600, 48000.0), 48000.0, Container::wav, 24);
    const Arguments bySettings{ "--set", "input=2", "--set", "drive=90", "--set", "tone=-30", "--set", "clip=70", "--set", "output=-9",
        "--set", "mix=80", "--set", "quality=2x" };
    juce::AudioBuffer<float> renders[2];
    for (int i = 0; i < 2; ++i)
    {
        const auto out = file ("out.wav");
        // A preset is named on the command line by its group and its name with " - " between them.
        auto arguments = i == 0 ? Arguments{ "--preset", "Stems - Hot" } : bySettings;
        arguments.insert (arguments.end(), { "--bits", "32f", arg (in), arg (out) });
        const auto run = render (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        renders[i] = readAudioFile (out).samples;
    }

    EXPECT_GT (peakOf (renders[1]), 0.05f);
    // Exactly equal, with no tolerance: both runs hand the same values to the same processing in
    // the same blocks, so a difference would mean that the preset was read or applied differently
    // from the settings.
    EXPECT_EQ (maxAbsDifference (renders[0], renders[1]), 0.0f);
}
} // namespace

#pragma once

#include "support/TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Files in and out of the real kavex-torva-render program, and runs of it as a child
// process with its exit status, its messages and its peak memory.
namespace kavex::test::render
{
enum class Container
{
    wav,
    aiff
};

// Writes the buffer as a file: JUCE's own writers, and for a 32-bit integer WAV (which
// JUCE writes as float) the bytes by hand.
void writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, Container container, int bitsPerSample, bool floatingPoint = false);

struct AudioFileContents
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::String formatName;
};

// Throws std::runtime_error when the file cannot be read as audio.
AudioFileContents readAudioFile (const juce::File& file);

struct RunResult
{
    int exitCode = -1; // -1 when ended by a signal
    int signal = 0;    // the signal that ended it, or 0
    std::string standardOutput, standardError;
    // The child's own peak resident memory (VmHWM), read while it runs. Not getrusage's
    // figure: that takes in the parent's size at the spawn, when the two share one mm.
    long peakResidentKilobytes = 0;
};

// Runs a program with these arguments, in an environment of its own whose home (and so
// the renderer's user preset file) is home, without a display. whileRunning, when given,
// is called with the child's id before it is waited for.
// fileSizeLimit, when given, is the child's RLIMIT_FSIZE in bytes: its writes past that
// size fail, as on a full disk.
RunResult runProgram (const std::string& program, const std::vector<std::string>& arguments, const juce::File& home,
    const std::function<void (pid_t)>& whileRunning = {}, std::optional<rlim_t> fileSizeLimit = {});

// The same for the built kavex-torva-render.
RunResult runRenderer (const std::vector<std::string>& arguments, const juce::File& home,
    const std::function<void (pid_t)>& whileRunning = {}, std::optional<rlim_t> fileSizeLimit = {});

// The renderer's path.
std::string rendererPath();

// Every name in the folder, hidden ones included, sorted.
std::vector<std::string> listFolder (const juce::File& folder);

// Where the user preset file lives for a renderer run with that home.
juce::File userPresetFileFor (const juce::File& home);

// The path of a file as an argument.
inline std::string arg (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}
} // namespace kavex::test::render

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

// Writes the buffer through libsndfile, in a format JUCE does not write: sndfileFormat is
// libsndfile's major format and subtype, SF_FORMAT_WAV | SF_FORMAT_ALAW for example.
void writeSoundFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int sndfileFormat);

struct AudioFileContents
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0; // 0 for an encoded format (A-law)
    bool floatingPoint = false;
    juce::String formatName; // "WAV", "AIFF", "FLAC" ...
};

// Read through libsndfile (WAV in all its forms, AIFF, FLAC). Throws std::runtime_error
// when the file cannot be read as audio.
AudioFileContents readAudioFile (const juce::File& file);

// The frames a sound file's header gives, without reading them; -1 when it is not one.
juce::int64 framesInSoundFile (const juce::File& file);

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

// Runs the renderer on a pseudo-terminal of that many columns, as from a shell, and
// returns what it showed there (its standard error and output, as the terminal got them).
RunResult renderOnATerminal (const std::vector<std::string>& arguments, const juce::File& home, int columns = 80);

// The lines a terminal of that width shows after the bytes: carriage returns, line feeds,
// erasing to the end of the line ("\033[K") and wrapping at the last column.
std::vector<std::string> terminalScreen (const std::string& bytes, int columns);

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

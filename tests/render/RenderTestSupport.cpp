/*
 * Creates and reads sound files for tests, and runs the renderer or another program as a child
 * process. Samples go from a JUCE buffer to disk through JUCE, libsndfile or a hand-built WAV, and
 * come back through libsndfile as floats with the details of their format. On the process side
 * runRenderer and renderOnATerminal both end in runProgram, which spawns the child, polls it until
 * it ends and then gathers its output from temporary files. The bytes captured from a terminal run
 * can be replayed by terminalScreen into the lines a user would see.
 */
#include "render/RenderTestSupport.h"

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <thread>

// POSIX has the program declare this variable itself.
extern char** environ;

namespace kavex::test::render
{
namespace
{
// Builds a 44-byte header and the interleaved samples in memory, then writes them at once. JUCE's
// writeInt and writeShort are little-endian, as RIFF requires. The size fields have 32 bits, so
// the audio must stay below 4 GiB.
void writeInt32Wav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    const auto channels = (juce::uint16) samples.getNumChannels();
    const auto frames = (juce::uint32) samples.getNumSamples();
    // Four bytes per sample: 100 stereo frames make 800 bytes.
    const juce::uint32 dataBytes = frames * channels * 4;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own tag and size field, so it counts 36 of the 44 header bytes:
    // 836 for 800 bytes of data.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort ((short) channels);
    out.writeInt ((int) sampleRate);
    // Bytes per second, then bytes per frame: 384000 and 8 for stereo at 48000 Hz.
    out.writeInt ((int) sampleRate * channels * 4);
    out.writeShort ((short) (channels * 4));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    // Samples are scaled by 2^31. The upper limit is one step below 1.0 because 2^31 does not fit
    // an int: 1.0 becomes 2147483647 and -1.0 becomes -2147483648. The sum is done in double, as a
    // float cannot hold that limit.
    for (int n = 0; n < (int) frames; ++n)
        for (int ch = 0; ch < channels; ++ch)
            out.writeInt ((int) std::lround (juce::jlimit (-1.0, 1.0 - 1.0 / 2147483648.0, (double) samples.getSample (ch, n)) * 2147483648.0));
    if (! file.replaceWithData (out.getData(), out.getDataSize()))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

// VmHWM of a running process, 0 once it has gone.
long peakResidentKilobytesOf (pid_t pid)
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    // The value reads like "12345 kB" and its leading digits are taken. Without a VmHWM line the
    // text is empty and gives 0, which leaves the maximum kept by runProgram as it is.
    const auto line = status.fromFirstOccurrenceOf ("VmHWM:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getLargeIntValue();
}

// Gives only a path; the file is created when the child is spawned. The random suffix keeps runs
// at the same time apart.
juce::File standardStreamFile (const char* name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile (juce::String ("kavex-render-") + name + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
}
} // namespace

void writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, Container container, int bitsPerSample, bool floatingPoint)
{
    // floatingPoint counts only for this choice; otherwise the container and bitsPerSample decide
    // the format.
    if (container == Container::wav && bitsPerSample == 32 && ! floatingPoint)
        return writeInt32Wav (file, samples, sampleRate);

    // FileOutputStream continues at the end of an existing file, so an old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (container == Container::wav)
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        throw std::runtime_error ("no writer for " + file.getFullPathName().toStdString());
    // The writer owns the stream only once it has been created. Releasing it before the null check
    // would leak it on failure, and not releasing it would delete it twice.
    stream.release();
    if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

void writeSoundFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int sndfileFormat)
{
    SF_INFO info{};
    info.samplerate = (int) sampleRate;
    info.channels = samples.getNumChannels();
    info.format = sndfileFormat;
    SNDFILE* sndfile = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    // With no handle to ask, sf_strerror (nullptr) gives the reason the last open failed.
    if (sndfile == nullptr)
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString() + ": " + sf_strerror (nullptr));

    // libsndfile takes whole frames one after another: sample n of channel ch is at n * channels +
    // ch, so frame 3 of the second stereo channel is element 7.
    std::vector<float> interleaved ((size_t) samples.getNumSamples() * (size_t) info.channels);
    for (int n = 0; n < samples.getNumSamples(); ++n)
        for (int ch = 0; ch < info.channels; ++ch)
            interleaved[(size_t) (n * info.channels + ch)] = samples.getSample (ch, n);
    const auto written = sf_writef_float (sndfile, interleaved.data(), samples.getNumSamples());
    // Closed before the count is checked, so that the throw below leaves no open handle.
    sf_close (sndfile);
    if (written != samples.getNumSamples())
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

AudioFileContents readAudioFile (const juce::File& file)
{
    // libsndfile expects the format field to be zero when a file is opened for reading.
    SF_INFO info{};
    SNDFILE* sndfile = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (sndfile == nullptr)
        throw std::runtime_error ("not audio: " + file.getFullPathName().toStdString());

    AudioFileContents contents;
    std::vector<float> interleaved ((size_t) info.frames * (size_t) info.channels);
    // The buffer is sized by the frames actually read, which may be fewer than the header gives.
    // Integer samples arrive scaled to the range -1 to 1.
    const auto got = (int) sf_readf_float (sndfile, interleaved.data(), info.frames);
    sf_close (sndfile);

    contents.samples.setSize (info.channels, got);
    for (int n = 0; n < got; ++n)
        for (int ch = 0; ch < info.channels; ++ch)
            contents.samples.setSample (ch, n, interleaved[(size_t) (n * info.channels + ch)]);
    contents.sampleRate = info.samplerate;

    switch (info.format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_16:
            contents.bitsPerSample = 16;
            break;
        case SF_FORMAT_PCM_24:
            contents.bitsPerSample = 24;
            break;
        case SF_FORMAT_PCM_32:
            contents.bitsPerSample = 32;
            break;
        case SF_FORMAT_FLOAT:
            contents.bitsPerSample = 32;
            contents.floatingPoint = true;
            break;
        case SF_FORMAT_DOUBLE:
            contents.bitsPerSample = 64;
            contents.floatingPoint = true;
            break;
        default:
            break;
    }

    switch (info.format & SF_FORMAT_TYPEMASK)
    {
        // Plain, extensible and RF64 headers all count as WAV, so formatName does not tell them
        // apart.
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
            contents.formatName = "WAV";
            break;
        case SF_FORMAT_AIFF:
            contents.formatName = "AIFF";
            break;
        case SF_FORMAT_FLAC:
            contents.formatName = "FLAC";
            break;
        default:
            contents.formatName = "other";
            break;
    }
    return contents;
}

juce::int64 framesInSoundFile (const juce::File& file)
{
    SF_INFO info{};
    SNDFILE* sndfile = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (sndfile == nullptr)
        return -1;
    sf_close (sndfile);
    return info.frames;
}

std::string rendererPath()
{
    return KAVEX_RENDER_BINARY;
}

RunResult runRenderer (const std::vector<std::string>& arguments, const juce::File& home, const std::function<void (pid_t)>& whileRunning, std::optional<rlim_t> fileSizeLimit)
{
    return runProgram (rendererPath(), arguments, home, whileRunning, fileSizeLimit);
}

// Throws when the program cannot be started or waited for; a failing exit code or a signal is
// returned in the result instead.
RunResult runProgram (const std::string& program, const std::vector<std::string>& arguments, const juce::File& home, const std::function<void (pid_t)>& whileRunning, std::optional<rlim_t> fileSizeLimit)
{
    std::vector<std::string> argumentStrings{ program };
    argumentStrings.insert (argumentStrings.end(), arguments.begin(), arguments.end());
    // These pointers lead into argumentStrings, which must not change from here until the spawn:
    // growing it could move the strings. The null at the end closes the list.
    std::vector<char*> argv;
    for (auto& each : argumentStrings)
        argv.push_back (each.data());
    argv.push_back (nullptr);

    // The inherited environment without a display, its home and configuration folder replaced.
    std::vector<std::string> environmentStrings;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        // rfind from position 0 matches only at the start of the entry, so a variable whose name
        // merely ends in HOME is kept.
        if (text.rfind ("DISPLAY=", 0) != 0 && text.rfind ("HOME=", 0) != 0 && text.rfind ("XDG_CONFIG_HOME=", 0) != 0)
            environmentStrings.push_back (text);
    }
    // The inherited entries were dropped above, so each name occurs once and there is no doubt
    // which value the child sees.
    environmentStrings.push_back ("HOME=" + arg (home));
    environmentStrings.push_back ("XDG_CONFIG_HOME=" + arg (home.getChildFile (".config")));
    std::vector<char*> envp;
    for (auto& each : environmentStrings)
        envp.push_back (each.data());
    envp.push_back (nullptr);

    const auto outFile = standardStreamFile ("out"), errFile = standardStreamFile ("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Files rather than pipes: the child cannot block on a full pipe while this process is only
    // polling.
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // The child takes the limit from this process at the spawn; this process has it back at once.
    rlimit ownLimit{};
    getrlimit (RLIMIT_FSIZE, &ownLimit);
    if (fileSizeLimit)
    {
        // Only the soft limit is lowered. With the hard limit unchanged, this process may raise
        // its own again after the spawn.
        const rlimit childLimit{ *fileSizeLimit, ownLimit.rlim_max };
        setrlimit (RLIMIT_FSIZE, &childLimit);
    }

    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    // Put back before the result is checked, so a failed spawn does not leave the limit on this
    // process.
    if (fileSizeLimit)
        setrlimit (RLIMIT_FSIZE, &ownLimit);
    if (spawned != 0)
        throw std::runtime_error ("cannot start " + program);

    // Runs to its end before the first waitpid. A child that ends meanwhile is not yet reaped, so
    // its id stays valid throughout.
    if (whileRunning)
        whileRunning (pid);

    int status = 0;
    long peakKilobytes = 0;
    for (;;)
    {
        // WNOHANG returns 0 while the child runs, and an interrupted call simply leads to another
        // round.
        const auto ended = waitpid (pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0 && errno != EINTR)
            throw std::runtime_error ("cannot wait for " + program);
        // VmHWM is itself a high-water mark, so only growth after the last look is missed. A child
        // that ends before the first look reports 0.
        peakKilobytes = std::max (peakKilobytes, peakResidentKilobytesOf (pid));
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    RunResult result;
    if (WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    if (WIFSIGNALED (status))
        result.signal = WTERMSIG (status);
    result.peakResidentKilobytes = peakKilobytes;
    result.standardOutput = outFile.loadFileAsString().toStdString();
    result.standardError = errFile.loadFileAsString().toStdString();
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}

RunResult renderOnATerminal (const std::vector<std::string>& arguments, const juce::File& home, int columns)
{
    // The terminal is given its width before the renderer starts, as a window of that size would.
    auto command = "stty cols " + std::to_string (columns) + " rows 24 && '" + rendererPath() + "'";
    // Single quotes pass spaces and shell characters through unchanged; an argument must not
    // contain a single quote itself.
    for (const auto& each : arguments)
        command += " '" + each + "'";
    // -q drops script's own messages, -e passes on the command's exit status, -f flushes after
    // each write and -c gives the command. The typescript goes to /dev/null, so the output is
    // captured once.
    return runProgram ("/usr/bin/script", { "-qefc", command, "/dev/null" }, home);
}

// Moves a cursor over a list of lines that grows as needed. Each byte takes one column, so the
// text has to be single-byte characters.
std::vector<std::string> terminalScreen (const std::string& bytes, int columns)
{
    std::vector<std::string> lines (1);
    size_t row = 0;
    int column = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const char c = bytes[i];
        if (c == '\r')
        {
            column = 0;
        }
        else if (c == '\n')
        {
            ++row;
            column = 0;
            if (row == lines.size())
                lines.emplace_back();
        }
        else if (c == '\033' && bytes.compare (i, 3, "\033[K") == 0)
        {
            // Cuts the line at the cursor. The loop's own step passes the escape character, and
            // the 2 added here passes "[K".
            lines[row].resize (std::min (lines[row].size(), (size_t) column));
            i += 2;
        }
        else
        {
            // A character written past the last column goes to the start of the next line.
            if (column == columns)
            {
                // The wrap waits for the next character: after 80 of them in 80 columns a carriage
                // return still goes back to the same line, and only an 81st moves down.
                ++row;
                column = 0;
                if (row == lines.size())
                    lines.emplace_back();
            }
            auto& line = lines[row];
            // Grows the line only at its end; elsewhere the character replaces what is there, so
            // "abc\rX" shows "Xbc".
            if (line.size() <= (size_t) column)
                line.resize ((size_t) column + 1, ' ');
            line[(size_t) column++] = c;
        }
    }
    // A final line feed opens a line with nothing on it. One such line is dropped, so "a\n\n"
    // gives "a" and one empty line, and no bytes give no lines.
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

std::vector<std::string> listFolder (const juce::File& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.push_back (entry.getFile().getFileName().toStdString());
    // The directory's own order is up to the file system.
    std::sort (names.begin(), names.end());
    return names;
}

juce::File userPresetFileFor (const juce::File& home)
{
    // Has to agree with the XDG_CONFIG_HOME that runProgram sets, which is .config in the same
    // home.
    return home.getChildFile (".config/Kavex Audio/kavex-torva/user_presets.json");
}
} // namespace kavex::test::render

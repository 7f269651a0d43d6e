/*
 * Runs the command-line renderer on files made for each test, then checks its exit code, its
 * messages and what is left on disk. The fixture gives each test a folder for its files and a
 * separate home for the renderer. Across these tests, 0 means a finished render, with or without a
 * warning, 1 a write that failed, and 2 a refusal that leaves OUT as it was. Where samples are
 * compared with the input, the render has bypass=On, so that only the file formats can make a
 * difference.
 */
#include <gtest/gtest.h>

#include "presets/PresetSnapshot.h"
#include "presets/UserPresetBank.h"
#include "render/RenderTestSupport.h"
#include "support/SignalHelpers.h"
#include "support/TemporaryFolder.h"
#include "support/WithoutFileModeOverride.h"

#include <fcntl.h>
#include <pthread.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

// The renderer's files as they come in real use: cut short, written by a streaming
// writer, not files at all, links, devices, read-only, in each format.
namespace
{
using namespace kavex::test::render;
using kavex::test::makeTestSignal;
using kavex::test::maxAbsDifference;
using kavex::test::TemporaryFolder;

using Arguments = std::vector<std::string>;

// Counts line ends, so 1 means a single message that is properly ended; text without a final
// newline counts one less.
int lineCount (const std::string& text)
{
    return (int) std::count (text.begin(), text.end(), '\n');
}

bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}

// GoogleTest makes a new fixture for each test, so no files or presets pass from one test to
// another.
class RenderFilesTest : public ::testing::Test
{
protected:
    juce::File file (const char* name) const { return folder.getChildFile (name); }

    RunResult render (Arguments arguments) const { return runRenderer (arguments, home.getFolder()); }

    // JUCE's removal leaves the FIFOs, sockets and device nodes these tests make.
    void TearDown() override
    {
        // The error_code overload does not throw, so a folder that cannot be fully removed does
        // not fail the test. TearDown runs before the members are destroyed, and so before the
        // folders' own cleanup.
        std::error_code ignored;
        std::filesystem::remove_all (folder.getFolder().getFullPathName().toStdString(), ignored);
    }

    TemporaryFolder folder, home;
};

//==============================================================================
// A stereo 16-bit WAV made byte by byte: sample n of channel c is (n * 7 + c * 1000) % 20000 - 10000.
struct HandMadeWav
{
    bool dataFirst = false;
    std::optional<juce::uint32> riffSize, dataSize; // as written, when not the true ones
    size_t keptBytes = 0;                           // the file cut to this length, when not 0
};

constexpr int kHandMadeFrames = 48000;

float handMadeSample (int n, int channel)
{
    // The integers run from -10000 to 9999, and divided by 32768 they are exact in a float, so a
    // bypassed float render can be held to equality. Frame 0 is -10000 on the left and -9000 on
    // the right, so swapped channels show. As 7 and 20000 share no factor, the pattern repeats
    // only after 20000 frames, which shows up a small shift.
    return (float) ((n * 7 + channel * 1000) % 20000 - 10000) / 32768.0f;
}

void writeHandMadeWav (const juce::File& file, const HandMadeWav& wav)
{
    // Each stream holds a whole chunk, its name and size included, so the two can be written in
    // either order. JUCE's writeInt and writeShort are little-endian, as RIFF needs.
    juce::MemoryOutputStream format, data;
    format.write ("fmt ", 4);
    format.writeInt (16);
    format.writeShort (1); // PCM
    format.writeShort (2);
    format.writeInt (48000);
    // Bytes per second, then bytes per frame: 2 channels of 2 bytes make 4.
    format.writeInt (48000 * 4);
    format.writeShort (4);
    format.writeShort (16);

    data.write ("data", 4);
    // The true size is 48000 * 4 = 192000 bytes; an override changes only this number, never the
    // samples that follow.
    data.writeInt ((int) wav.dataSize.value_or ((juce::uint32) kHandMadeFrames * 4));
    // Scaling by 32768 gives back the integer handMadeSample started from, so the expected floats
    // and the file come from one formula.
    for (int n = 0; n < kHandMadeFrames; ++n)
        for (int ch = 0; ch < 2; ++ch)
            data.writeShort ((short) std::lround (handMadeSample (n, ch) * 32768.0f));

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // Counts what follows this field: 4 bytes of WAVE, 24 of the format chunk and 192008 of the
    // data chunk, 192036 in all.
    out.writeInt ((int) wav.riffSize.value_or ((juce::uint32) (4 + format.getDataSize() + data.getDataSize())));
    out.write ("WAVE", 4);
    const juce::MemoryOutputStream* chunks[]{ &format, &data };
    if (wav.dataFirst)
        std::swap (chunks[0], chunks[1]);
    for (const auto* chunk : chunks)
        out.write (chunk->getData(), chunk->getDataSize());
    // The cut comes last, so the sizes in the header still describe the whole file. A failure here
    // returns from this helper only; the caller goes on.
    ASSERT_TRUE (file.replaceWithData (out.getData(), wav.keptBytes > 0 ? wav.keptBytes : out.getDataSize()));
}

// What a header variant should lead to: the number of frames rendered, and whether the single
// warning appears.
struct HeaderCase
{
    const char* name;
    HandMadeWav wav;
    int expectedFrames;
    bool warned;
};

TEST_F (RenderFilesTest, WavIsRenderedToTheEndOfTheDataItHoldsWhateverItsHeaderSays)
{
    // The largest 32-bit size, as left by a writer that cannot seek back to fill in the real one.
    constexpr juce::uint32 kStreaming = 0xffffffff;
    // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header, in the usual order.
    // The case cut short keeps these and 30000 frames of 4 bytes, 120044 bytes in all.
    constexpr size_t kHeaderBytes = 44;
    const HeaderCase cases[]{
        { "the usual header", {}, kHandMadeFrames, false },
        { "a streaming writer's sizes", { false, kStreaming, kStreaming, 0 }, kHandMadeFrames, false },
        { "the data chunk before the format chunk", { true, {}, {}, 0 }, kHandMadeFrames, false },
        { "a data size of 0, the RIFF size right", { false, {}, 0u, 0 }, kHandMadeFrames, false },
        { "a data size of 0, the RIFF size 0", { false, 0u, 0u, 0 }, kHandMadeFrames, false },
        { "cut short", { false, {}, {}, kHeaderBytes + 30000 * 4 }, 30000, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = file ("in.wav"), out = file ("out.wav");
        writeHandMadeWav (in, c.wav);

        // With bypass and 32-bit float output nothing should touch the samples, which is what
        // allows the check for a difference of exactly 0 below.
        const auto run = render ({ "--set", "bypass=On", "--bits", "32f", arg (in), arg (out) });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        // Only the file with fewer frames than its header promises is warned about, and the
        // message must give both numbers. Sizes of 0 or the streaming maximum pass without a word.
        if (c.warned)
        {
            EXPECT_EQ (lineCount (run.standardError), 1) << run.standardError;
            EXPECT_TRUE (contains (run.standardError, "kavex-torva-render: warning: IN " + arg (in))) << run.standardError;
            EXPECT_TRUE (contains (run.standardError, "48000 frames") && contains (run.standardError, "holds 30000")) << run.standardError;
        }
        else
        {
            EXPECT_EQ (run.standardError, "");
        }

        const auto rendered = readAudioFile (out);
        // Checked before the loop, which reads expectedFrames samples from each channel.
        ASSERT_EQ (rendered.samples.getNumSamples(), c.expectedFrames);
        float difference = 0.0f;
        for (int n = 0; n < c.expectedFrames; ++n)
            for (int ch = 0; ch < 2; ++ch)
                difference = juce::jmax (difference, std::abs (rendered.samples.getSample (ch, n) - handMadeSample (n, ch)));
        EXPECT_EQ (difference, 0.0f);
    }
}

TEST_F (RenderFilesTest, AiffCutShortIsRenderedAsFarAsItGoesWithAWarning)
{
    const auto whole = file ("whole.aiff"), in = file ("in.aiff"), out = file ("out.wav");
    const auto signal = makeTestSignal (2, 48000, 48000.0);
    // Stereo at 24 bits is 6 bytes a frame, so taking 120000 bytes off the end leaves 28000 of the
    // 48000 frames, while the header still promises them all.
    writeAudioFile (whole, signal, 48000.0, Container::aiff, 24);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    // 20000 frames of 6 bytes fewer.
    ASSERT_TRUE (in.replaceWithData (bytes.getData(), bytes.getSize() - 20000 * 6));

    const auto run = render ({ "--set", "bypass=On", arg (in), arg (out) });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_EQ (lineCount (run.standardError), 1) << run.standardError;
    EXPECT_TRUE (contains (run.standardError, "48000 frames") && contains (run.standardError, "holds 28000")) << run.standardError;
    EXPECT_EQ (framesInSoundFile (out), 28000);
}

//==============================================================================
TEST_F (RenderFilesTest, InThatIsAFifoIsRefusedWithoutWaitingForAWriter)
{
    const auto fifo = file ("in.fifo"), out = file ("out.wav"), wav = file ("in.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    writeAudioFile (wav, makeTestSignal (2, 48000, 48000.0), 48000.0, Container::wav, 16);
    juce::MemoryBlock bytes;
    wav.loadFileAsData (bytes);

    // A writer, as a shell's `<(cat in.wav)` is: it waits for a reader, then writes the file.
    std::thread writer ([&]
        {
            // SIGPIPE goes to the thread whose write failed, and by default it would end the whole
            // test program. Blocking it in this thread is enough.
            sigset_t pipeSignal;
            sigemptyset (&pipeSignal);
            sigaddset (&pipeSignal, SIGPIPE);
            pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr); // a reader that goes is EPIPE
            // Waits here until someone opens the other end. If the renderer refuses the FIFO
            // without opening it, that is the open just before the join.
            const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY);
            if (fd >= 0)
            {
                [[maybe_unused]] const auto written = ::write (fd, bytes.getData(), bytes.getSize());
                ::close (fd);
            } });

    const auto run = render ({ arg (fifo), arg (out) });
    // The writer goes once a reader has come and gone.
    ::close (::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK));
    // Must come after that open for reading: a writer still waiting for a reader would never end.
    // Opening with O_NONBLOCK returns at once, writer or no writer. Nothing between the thread's
    // start and this line may return early, since destroying a thread that was not joined ends the
    // program.
    writer.join();

    EXPECT_EQ (run.exitCode, 2);
    EXPECT_EQ (run.standardError, "kavex-torva-render: IN " + arg (fifo) + ": is a FIFO; IN must be a regular file (save the stream to a file first)\n");
    // The refusal has to come before OUT is created.
    EXPECT_FALSE (out.exists());
}

//==============================================================================
bool makeSocket (const juce::File& path)
{
    // Binding creates the socket's node on disk, and the node stays when the descriptor is closed.
    // The address starts zeroed and at most its size less one is copied, so the path stays
    // terminated; bind would see a longer path cut off.
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, path.getFullPathName().toRawUTF8(), sizeof address.sun_path - 1);
    const bool bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof address) == 0;
    ::close (fd);
    return bound;
}

mode_t fileType (const juce::File& file)
{
    // lstat looks at a link itself, not at what it points to, so the tests can tell whether a link
    // is still a link. The status starts zeroed, so a path that does not exist gives 0, which is
    // none of the types.
    struct stat status
    {
    };
    ::lstat (file.getFullPathName().toRawUTF8(), &status);
    return status.st_mode & S_IFMT;
}

TEST_F (RenderFilesTest, OutThatIsAFifoOrASocketIsRefusedAndLeftAsItIs)
{
    const auto in = file ("in.wav"), fifo = file ("out.fifo"), socket = file ("out.socket");
    writeAudioFile (in, makeTestSignal (2, 4800, 48000.0), 48000.0, Container::wav, 16);
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (makeSocket (socket));

    for (const auto& [out, type, what] : { std::tuple{ fifo, S_IFIFO, "is a FIFO" }, std::tuple{ socket, S_IFSOCK, "is a socket" } })
    {
        SCOPED_TRACE (what);
        // Comparing listings from before and after shows that the refusal leaves no temporary file
        // behind; the type check shows that the node was not replaced by a regular file.
        const auto before = listFolder (folder.getFolder());
        const auto run = render ({ arg (in), arg (out) });
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_EQ (lineCount (run.standardError), 1) << run.standardError;
        EXPECT_TRUE (contains (run.standardError, "OUT " + arg (out) + ": " + what)) << run.standardError;
        EXPECT_EQ (fileType (out), (mode_t) type);
        EXPECT_EQ (listFolder (folder.getFolder()), before);
    }
}

// Character devices of the test's own: made as root (never the system's /dev/null, which
// a faulty renderer would replace), otherwise links to the system's, which a user's
// renderer cannot replace.
juce::File characterDevice (const juce::File& folder, const char* name, unsigned int minor)
{
    const auto node = folder.getChildFile (name);
    // On Linux, major 1 holds the memory devices, with minor 3 for null and 7 for full. An empty
    // File tells the caller that neither a node nor a link could be made.
    if (::getuid() == 0)
    {
        if (::mknod (node.getFullPathName().toRawUTF8(), S_IFCHR | 0666, ::makedev (1, minor)) != 0)
            return {};
        // Making the node can succeed where opening it is forbidden, so it is opened once before a
        // test relies on it.
        const int fd = ::open (node.getFullPathName().toRawUTF8(), O_WRONLY);
        if (fd < 0) // a folder on a file system mounted without devices
            return {};
        ::close (fd);
        return node;
    }
    // Only 3 and 7 are passed in, so anything but 3 is taken for /dev/full.
    return juce::File (minor == 3 ? "/dev/null" : "/dev/full").createSymbolicLink (node, true) ? node : juce::File();
}

TEST_F (RenderFilesTest, OutThatIsACharacterDeviceIsWrittenInPlace)
{
    const auto in = file ("in.wav");
    writeAudioFile (in, makeTestSignal (2, 48000, 48000.0), 48000.0, Container::wav, 16);
    const auto null = characterDevice (folder.getFolder(), "null", 3), full = characterDevice (folder.getFolder(), "full", 7);
    if (null == juce::File() || full == juce::File())
        GTEST_SKIP() << "no character device can be made or linked here";
    // A device when run as root and a link otherwise. Both outputs are made the same way, so the
    // type of one serves to check the other.
    const auto linkOrDevice = fileType (null);

    struct DeviceCase
    {
        juce::File out;
        int exitCode;
    };
    // null takes every write, so the render succeeds; full answers each write with "no space
    // left", which must come out as exit code 1 and not as a success.
    for (const auto& c : { DeviceCase{ null, 0 }, DeviceCase{ full, 1 } })
    {
        SCOPED_TRACE (arg (c.out));
        const auto before = listFolder (folder.getFolder());
        const auto run = render ({ arg (c.out) == arg (null) ? "--bits=16" : "--bits=24", arg (in), arg (c.out) });
        EXPECT_EQ (run.exitCode, c.exitCode) << run.standardError;
        EXPECT_EQ (fileType (c.out), linkOrDevice);
        // stat follows the link, unlike fileType above, so this checks that a device is still at
        // the end of it. Together the two show that neither the link nor the device was replaced.
        struct stat status
        {
        };
        ::stat (c.out.getFullPathName().toRawUTF8(), &status);
        EXPECT_TRUE (S_ISCHR (status.st_mode));
        EXPECT_EQ (listFolder (folder.getFolder()), before);
    }
}

TEST_F (RenderFilesTest, SymbolicLinkOutIsWrittenThroughToItsTarget)
{
    const auto in = file ("in.wav");
    writeAudioFile (in, makeTestSignal (2, 4800, 48000.0), 48000.0, Container::wav, 16);
    const auto target = file ("target.wav"), link = file ("link.wav");
    const auto dangling = file ("dangling.wav"), missingTarget = file ("new.wav");
    // Plain text, so finding 4800 frames there afterwards proves that the target itself was
    // written.
    target.replaceWithText ("an earlier render");
    // Relative, as `ln -s target.wav link.wav` makes them: relative to the link's folder.
    ASSERT_EQ (::symlink ("target.wav", link.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("new.wav", dangling.getFullPathName().toRawUTF8()), 0);

    // The second link points to a file that does not exist yet; the render must create it under
    // the target's name and leave the link in place.
    for (const auto& [out, written] : { std::pair{ link, target }, std::pair{ dangling, missingTarget } })
    {
        SCOPED_TRACE (arg (out));
        const auto run = render ({ arg (in), arg (out) });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        EXPECT_EQ (fileType (out), (mode_t) S_IFLNK);
        EXPECT_EQ (framesInSoundFile (written), 4800);
    }
    // The whole folder, so a temporary file left behind, or a target created under a wrong name,
    // fails the test.
    EXPECT_EQ (listFolder (folder.getFolder()), (std::vector<std::string>{ "dangling.wav", "in.wav", "link.wav", "new.wav", "target.wav" }));
}

//==============================================================================
mode_t modeOf (const juce::File& file)
{
    // Follows links and keeps the permission bits with the set-id and sticky bits, leaving out the
    // file type.
    struct stat status
    {
    };
    ::stat (file.getFullPathName().toRawUTF8(), &status);
    return status.st_mode & 07777;
}

TEST_F (RenderFilesTest, ReplacedOutKeepsItsModeAndANewOneTakesTheUsersDefault)
{
    const auto in = file ("in.wav"), out = file ("out.wav");
    writeAudioFile (in, makeTestSignal (2, 4800, 48000.0), 48000.0, Container::wav, 16);

    // 0664 and 0604 are the telling ones: under a usual mask of 022 a newly created file would not
    // be group-writable, and it would not deny reading to the group alone, so these modes must be
    // carried over from the old file.
    for (const mode_t mode : { 0600, 0640, 0664, 0604 })
    {
        SCOPED_TRACE (mode);
        out.replaceWithText ("an earlier render");
        // Set with chmod, which the umask does not reduce, so the file starts with exactly this
        // mode.
        ASSERT_EQ (::chmod (out.getFullPathName().toRawUTF8(), mode), 0);
        const auto run = render ({ arg (in), arg (out) });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        EXPECT_EQ (framesInSoundFile (out), 4800);
        EXPECT_EQ (modeOf (out), mode);
    }

    // The mask can only be read by setting another, so it is set and put back at once. With a mask
    // of 022 the new file should have 0666 & ~022 = 0644.
    const auto mask = ::umask (022);
    ::umask (mask);
    // The last pass left a file of mode 0604; without removing it, the next render would keep that
    // mode instead of taking the default.
    out.deleteFile();
    ASSERT_EQ (render ({ arg (in), arg (out) }).exitCode, 0);
    EXPECT_EQ (modeOf (out), 0666 & ~mask);
}

TEST_F (RenderFilesTest, OutTheUserCannotWriteIsRefusedWithExitCodeTwo)
{
    const auto in = file ("in.wav"), readOnly = file ("read-only.wav");
    writeAudioFile (in, makeTestSignal (2, 4800, 48000.0), 48000.0, Container::wav, 16);
    readOnly.replaceWithText ("an earlier render");
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);
    const auto closed = file ("closed");
    ASSERT_TRUE (closed.createDirectory());
    ASSERT_EQ (::chmod (closed.getFullPathName().toRawUTF8(), 0555), 0);

    // Tries the open itself rather than asking for the user: a process with the privilege to
    // ignore mode bits could write both places, and the refusals expected below would not come.
    if (const int fd = ::open (readOnly.getFullPathName().toRawUTF8(), O_WRONLY); fd >= 0)
    {
        ::close (fd);
        ::chmod (closed.getFullPathName().toRawUTF8(), 0755);
        KAVEX_RERUN_WITHOUT_FILE_MODE_OVERRIDE_OR_SKIP ("a file of mode 0444 can still be written");
    }

    struct RefusedCase
    {
        juce::File out;
        const char* message;
    };
    // The first file lies in a folder that can be written, where a rename over it would succeed
    // whatever its own mode, so the renderer has to look at the file too. In the second case there
    // is no file yet, and only the folder stands in the way.
    for (const auto& c : { RefusedCase{ readOnly, ": cannot be written: permission denied; it was left as it was" },
             RefusedCase{ closed.getChildFile ("out.wav"), ": cannot write in its folder: permission denied" } })
    {
        SCOPED_TRACE (arg (c.out));
        const auto run = render ({ arg (in), arg (c.out) });
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_EQ (run.standardError, "kavex-torva-render: OUT " + arg (c.out) + c.message + "\n");
    }
    // The message promises the file was left as it was, so its contents, its mode and both folder
    // listings are checked.
    EXPECT_TRUE (readOnly.loadFileAsString() == "an earlier render") << "an earlier OUT was replaced";
    EXPECT_EQ (modeOf (readOnly), (mode_t) 0444);
    EXPECT_EQ (listFolder (folder.getFolder()), (std::vector<std::string>{ "closed", "in.wav", "read-only.wav" }));
    EXPECT_EQ (listFolder (closed), std::vector<std::string>{});
    ::chmod (closed.getFullPathName().toRawUTF8(), 0755);
}

//==============================================================================
struct ExtensionCase
{
    const char* outName;
    const char* bits; // nullptr: the default
    const char* formatName;
    int bitsPerSample;
    float tolerance;
};

TEST_F (RenderFilesTest, OutFormatFollowsItsExtension)
{
    const auto in = file ("in.wav");
    const auto signal = makeTestSignal (2, 20000, 44100.0);
    // The input is 32-bit float, so any difference found comes from the output format alone.
    writeAudioFile (in, signal, 44100.0, Container::wav, 32, true);

    // The extension counts in either case, and an unknown one gives WAV. Without --bits, 24 bits
    // are expected in all the formats.
    const ExtensionCase cases[]{
        { "out.aif", nullptr, "AIFF", 24, 0x1p-23f },
        { "out.AIFF", "32f", "AIFF", 32, 0.0f },
        { "out.flac", nullptr, "FLAC", 24, 0x1p-23f },
        { "out.flac", "16", "FLAC", 16, 0x1p-15f },
        { "out.wav", "16", "WAV", 16, 0x1p-15f },
        { "out.audio", nullptr, "WAV", 24, 0x1p-23f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.outName) + " " + (c.bits != nullptr ? c.bits : ""));
        const auto out = file (c.outName);
        Arguments arguments{ "--set", "bypass=On" };
        if (c.bits != nullptr)
            arguments.insert (arguments.end(), { "--bits", c.bits });
        arguments.insert (arguments.end(), { arg (in), arg (out) });
        const auto run = render (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        const auto rendered = readAudioFile (out);
        EXPECT_EQ (rendered.formatName, c.formatName);
        EXPECT_EQ (rendered.bitsPerSample, c.bitsPerSample);
        EXPECT_EQ (rendered.sampleRate, 44100.0);
        ASSERT_EQ (rendered.samples.getNumSamples(), signal.getNumSamples());
        EXPECT_LE (maxAbsDifference (rendered.samples, signal), c.tolerance);
        // out.flac occurs twice here and must not exist before the last check, which expects a
        // refused render to create nothing.
        out.deleteFile();
    }

    const auto flac = file ("out.flac");
    // The refusal depends on the extension and the bits together, since 32f is accepted for AIFF
    // above.
    const auto run = render ({ "--bits", "32f", arg (in), arg (flac) });
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_EQ (lineCount (run.standardError), 1) << run.standardError;
    EXPECT_TRUE (contains (run.standardError, "FLAC holds 16 or 24-bit samples only")) << run.standardError;
    EXPECT_FALSE (flac.exists());
}

//==============================================================================
TEST_F (RenderFilesTest, SamplesBeyondFullScaleInAnIntegerOutAreClippedWithOneWarning)
{
    // A float file that goes to twice full scale, +6.0 dBFS, in places.
    const auto in = file ("in.wav");
    auto signal = makeTestSignal (2, 24000, 48000.0);
    // Brings the peak of both channels to 0.5; the fourfold gain over samples 10000 to 13999 then
    // takes it to 2.0, provided the loudest sample lies in that stretch, which the assertion makes
    // sure of.
    signal.applyGain (0.5f / juce::jmax (signal.getMagnitude (0, 0, 24000), signal.getMagnitude (1, 0, 24000)));
    signal.applyGain (0, 10000, 4000, 4.0f);
    ASSERT_FLOAT_EQ (juce::jmax (signal.getMagnitude (0, 0, 24000), signal.getMagnitude (1, 0, 24000)), 2.0f);
    writeAudioFile (in, signal, 48000.0, Container::wav, 32, true);

    int beyond = 0;
    auto clipped = signal;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 24000; ++n)
        {
            // Counts samples, not frames, over both channels and only strictly above 1.0, the way
            // the warning is expected to count them.
            beyond += std::abs (signal.getSample (ch, n)) > 1.0f ? 1 : 0;
            // The expected output is limited to 1.0, although the highest integer is one step
            // below it. The tolerance of one step makes up for that.
            clipped.setSample (ch, n, juce::jlimit (-1.0f, 1.0f, signal.getSample (ch, n)));
        }
    // Without enough samples to clip, the checks below would prove little.
    ASSERT_GT (beyond, 100);

    for (const auto* bits : { "16", "24" })
    {
        SCOPED_TRACE (bits);
        const auto out = file ("out.wav");
        const auto run = render ({ "--set", "bypass=On", "--bits", bits, arg (in), arg (out) });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        // Twice full scale is 6.02 dB, shown as +6.0, but the advice is rounded up to 6.1:
        // lowering by 6.0 dB would leave a peak of about 1.002, still clipped, while 6.1 dB leaves
        // about 0.991.
        EXPECT_EQ (run.standardError, "kavex-torva-render: warning: OUT " + arg (out) + ": " + std::to_string (beyond) + " samples beyond full scale (peak +6.0 dBFS) were clipped in the " + bits + "-bit WAV; give --bits 32f, or lower the output by 6.1 dB\n");
        // Held at full scale, not wrapped round to the other sign.
        EXPECT_LE (maxAbsDifference (readAudioFile (out).samples, clipped), std::string (bits) == "16" ? 0x1p-15f : 0x1p-23f);
    }

    const auto out = file ("out.wav");
    // Float holds values beyond 1.0, so the same input must come through unchanged and without a
    // warning.
    const auto run = render ({ "--set", "bypass=On", "--bits", "32f", arg (in), arg (out) });
    ASSERT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.standardError, "");
    EXPECT_EQ (maxAbsDifference (readAudioFile (out).samples, signal), 0.0f);
}

//==============================================================================
TEST_F (RenderFilesTest, ListPresetsNamesTheFactoryPresetsThenTheUsersAsTheMenuDoes)
{
    // Saved under the home that render() hands to the program, so that the renderer finds the
    // preset there. The folder has to be made before the bank is saved into it.
    UserPresetBank bank (userPresetFileFor (home.getFolder()));
    bank.addOrReplace ("Stems", "Hot", { 2.0f, 90.0f, -30.0f, 70.0f, -9.0f, 80.0f, 1 });
    ASSERT_TRUE (userPresetFileFor (home.getFolder()).getParentDirectory().createDirectory());
    ASSERT_TRUE (bank.saveToDefaultFile());

    const auto run = render ({ "--list-presets" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.standardError, "");
    // Trimmed first, since the last line end would otherwise give one more, empty line and upset
    // the count.
    const auto lines = juce::StringArray::fromLines (juce::String (run.standardOutput).trimEnd());
    // The forty factory presets, "Bass - Mid Growl" the eighteenth of them, then the user's.
    ASSERT_EQ (lines.size(), 41) << run.standardOutput;
    EXPECT_EQ (lines[17], "Bass - Mid Growl");
    EXPECT_EQ (lines[40], "Stems - Hot");
    // Compares against the factory table entry by entry, so the order counts as well as the names.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (lines[i], juce::String (kTorvaFactoryPresets[(size_t) i].name));
}

TEST_F (RenderFilesTest, VersionIsTheProductsVersion)
{
    const auto run = render ({ "--version" });
    EXPECT_EQ (run.exitCode, 0);
    // The number is written out here, so a change of version has to be made in this line too.
    EXPECT_EQ (run.standardOutput, "kavex-torva-render 0.1.0\n");
}

//==============================================================================
// The frames drawn on the terminal, each from one carriage return to the next, without
// the erasing and the line end.
std::vector<std::string> progressFrames (std::string shown)
{
    // Splits at the carriage returns, strips the erase sequence and the line end, and drops what
    // is then empty, such as the piece before the first return. "\r\033[K10%\r\033[K20%\n" gives
    // "10%" and "20%".
    std::vector<std::string> frames;
    for (const auto& each : juce::StringArray::fromTokens (juce::String (shown), "\r", ""))
    {
        const auto frame = each.replace ("\033[K", "").replace ("\n", "").toStdString();
        if (! frame.empty())
            frames.push_back (frame);
    }
    return frames;
}

TEST_F (RenderFilesTest, ProgressBarRedrawsOneLineOfTheTerminalsWidth)
{
    // Long enough at 8x in small blocks for several redraws, a tenth of a second apart.
    const auto in = file ("in.wav"), out = file ("out.wav");
    writeAudioFile (in, makeTestSignal (2, 48000 * 120, 48000.0), 48000.0, Container::wav, 16);

    // A narrow and a wide terminal, as the bar is expected to say "x real time" from 60 columns on
    // and just "x" below that.
    for (const int columns : { 40, 120 })
    {
        SCOPED_TRACE (columns);
        // Taken around the whole run, start-up included, so the speed worked out from it is no
        // higher than that of the rendering alone.
        const auto started = std::chrono::steady_clock::now();
        const auto run = renderOnATerminal ({ "--set", "quality=8x", "--block", "16", arg (in), arg (out) }, home.getFolder(), columns);
        const std::chrono::duration<double> wallTime = std::chrono::steady_clock::now() - started;
        ASSERT_EQ (run.exitCode, 0) << run.standardOutput;
        const auto frames = progressFrames (run.standardOutput);
        // Stops the test if there are too few frames, so that front() and back() below have
        // something to return.
        ASSERT_GE (frames.size(), 3u) << run.standardOutput;

        // Every frame fits the line, and the screen keeps one line: the last frame, with
        // nothing of a longer one before it.
        for (const auto& frame : frames)
            EXPECT_LT ((int) frame.size(), columns) << frame;
        EXPECT_EQ (terminalScreen (run.standardOutput, columns), std::vector<std::string>{ frames.back() }) << run.standardOutput;
        EXPECT_TRUE (contains (frames.back(), "100%")) << frames.back();
        EXPECT_TRUE (contains (frames.back(), columns >= 60 ? "x real time" : "x")) << frames.back();

        // The first frame comes before any speed could be measured, and shows none; once
        // one is shown, so is the time left. A speed is shown once 300 ms are measured, so a
        // render that ends sooner (a fast machine) has no frame to show one in.
        EXPECT_FALSE (contains (frames.front(), "x")) << frames.front();
        // Half a second rather than 300 ms, which leaves room for start-up and for the next redraw
        // to come round.
        if (wallTime.count() >= 0.5)
            EXPECT_TRUE (std::any_of (frames.begin(), frames.end(), [] (const std::string& frame)
                { return contains (frame, " left"); }))
                << run.standardOutput;

        // No speed shown is below half of the whole run's, start-up included: a speed
        // taken over the first block alone, or from before it, would be.
        const std::regex speed ("([0-9.]+)x");
        // The input lasts 120 s, so a run of 4 s goes at 30x and no frame may show less than 15x.
        // Frames without a speed do not match and are passed over.
        for (const auto& frame : frames)
            if (std::smatch found; std::regex_search (frame, found, speed))
                EXPECT_GE (std::stod (found[1]), 0.5 * 120.0 / wallTime.count()) << frame;
    }
}
} // namespace

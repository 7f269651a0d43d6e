/*
 * Writes frames as WAV, AIFF or FLAC to a temporary file beside OUT, then renames it over OUT, so
 * that a run that stops early leaves an existing OUT as it was. The order is check(), open(),
 * write() for each block, then commit() or discard(). Blocks reach libsndfile as packed PCM bytes
 * or as interleaved floats, and it writes through a buffered writer on fd. A character device is
 * written in place, with no temporary file.
 */
#include "SoundFileOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace kavex::render
{
namespace
{
// Ends the walk when links form a circle, such as a to b and back to a.
constexpr int kMaxLinksFollowed = 40;

juce::String systemError (int error)
{
    return juce::String (std::strerror (error)).toLowerCase();
}

// OUT with its symbolic links followed, also to a file that does not exist yet, so that a
// link is written through, as any other program writes through it.
juce::File followLinks (juce::File file)
{
    for (int i = 0; i < kMaxLinksFollowed; ++i)
    {
        struct stat status;
        // lstat looks at the link itself. It fails for a name that does not exist, which ends the
        // walk there: that is how a link to a file yet to be made is resolved.
        if (::lstat (file.getFullPathName().toRawUTF8(), &status) != 0 || ! S_ISLNK (status.st_mode))
            return file;

        char linked[PATH_MAX];
        const auto length = ::readlink (file.getFullPathName().toRawUTF8(), linked, sizeof linked - 1);
        if (length <= 0)
            return file;
        // readlink does not terminate the text; the one byte held back above leaves room for this.
        linked[length] = 0;
        // A relative link counts from the folder of the link: /a/out.wav pointing to ../b/x.wav
        // gives /b/x.wav.
        file = file.getParentDirectory().getChildFile (juce::String::fromUTF8 (linked, (int) length));
    }
    return file;
}

int subtypeFor (OutputSampleFormat format)
{
    switch (format)
    {
        case OutputSampleFormat::int16:
            return SF_FORMAT_PCM_16;
        case OutputSampleFormat::int24:
            return SF_FORMAT_PCM_24;
        case OutputSampleFormat::float32:
            return SF_FORMAT_FLOAT;
    }
    return SF_FORMAT_PCM_24;
}

// WAV is written as RF64 that falls back to plain WAV when it ends below 4 GB, so that a
// long render at a high rate is not cut off at the size a WAV header can hold.
int majorFormatFor (OutputContainer container)
{
    switch (container)
    {
        case OutputContainer::wav:
            // The fallback also needs the downgrade command that open() sends.
            return SF_FORMAT_RF64;
        case OutputContainer::aiff:
            return SF_FORMAT_AIFF;
        case OutputContainer::flac:
            return SF_FORMAT_FLAC;
    }
    return SF_FORMAT_RF64;
}

const char* containerName (OutputContainer container)
{
    switch (container)
    {
        case OutputContainer::wav:
            return "WAV";
        case OutputContainer::aiff:
            return "AIFF";
        case OutputContainer::flac:
            return "FLAC";
    }
    return "WAV";
}
} // namespace

// Case does not matter, and a name with another extension, or none, gives WAV.
OutputContainer outputContainerFor (const juce::File& output)
{
    const auto extension = output.getFileExtension().toLowerCase();
    if (extension == ".aif" || extension == ".aiff")
        return OutputContainer::aiff;
    if (extension == ".flac")
        return OutputContainer::flac;
    return OutputContainer::wav;
}

// The container comes from the name the user gave, not from where a link leads: out.flac linked to
// x.wav is written as FLAC.
RenderOutputFile::RenderOutputFile (const juce::File& outputToWrite)
    : output (outputToWrite), target (followLinks (outputToWrite)), container (outputContainerFor (outputToWrite))
{
}

RenderOutputFile::~RenderOutputFile()
{
    // Does nothing after a successful commit(), which leaves no handle and no temporary name.
    discard();
}

std::optional<juce::String> RenderOutputFile::check (const juce::File& input, OutputSampleFormat format) const
{
    const auto prefix = "OUT " + output.getFullPathName() + ": ";

    if (container == OutputContainer::flac && format == OutputSampleFormat::float32)
        return prefix + "FLAC holds 16 or 24-bit samples only; give --bits 16 or 24, or a .wav or .aiff OUT for 32f";

    struct stat in, out;
    // Fails for an OUT that does not exist yet; then its folder is what counts.
    if (::stat (target.getFullPathName().toRawUTF8(), &out) == 0)
    {
        if (S_ISDIR (out.st_mode))
            return prefix + "is a folder";
        // Device and inode together identify a file, so IN is recognised through a hard link or
        // another spelling of its path too.
        if (::stat (input.getFullPathName().toRawUTF8(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return prefix + "is IN; give another file";
        if (S_ISFIFO (out.st_mode) || S_ISSOCK (out.st_mode) || S_ISBLK (out.st_mode))
            return prefix + (S_ISFIFO (out.st_mode) ? "is a FIFO" : S_ISSOCK (out.st_mode) ? "is a socket"
                                                                                           : "is a block device") +
                   "; OUT must be a file or a character device such as /dev/null";

        // The rename would replace a file the user may not write; opening it for writing
        // (without truncating it) asks the system whether they may.
        const int probe = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return prefix + "cannot be written: " + systemError (errno) + "; it was left as it was";
        ::close (probe);
        // Whether the folder accepts a new file shows when open() creates the temporary one.
        return std::nullopt;
    }

    if (! target.getParentDirectory().isDirectory())
        return prefix + "its folder does not exist";
    return std::nullopt;
}

std::optional<juce::String> RenderOutputFile::open (double sampleRate, int numChannels, OutputSampleFormat format)
{
    const auto prefix = "OUT " + output.getFullPathName() + ": ";
    sampleFormat = format;
    floatingPoint = format == OutputSampleFormat::float32;

    struct stat status;
    if (::stat (target.getFullPathName().toRawUTF8(), &status) == 0)
    {
        toDevice = S_ISCHR (status.st_mode);
        // The rename puts a new file in OUT's place, so the old permission bits are noted here to
        // be carried over.
        if (S_ISREG (status.st_mode))
            targetMode = status.st_mode & 07777;
    }

    if (toDevice)
    {
        // Opened in place, since a rename would replace the device node itself with a plain file.
        fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return prefix + "cannot be written: " + systemError (errno);
    }
    else
    {
        // O_EXCL refuses a name that is already there, so another file is not overwritten; just
        // that error leads to a new random name. The file is a sibling of the target because a
        // rename cannot cross file systems.
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
        {
            temporary = target.getSiblingFile ("." + target.getFileName() + "." + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".part");
            fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
            {
                // Kept before the calls below can change errno.
                const int error = errno;
                // Forgotten so that discard() does not unlink a file this run did not create.
                temporary = juce::File();
                return prefix + "cannot write in its folder: " + systemError (error);
            }
        }
        if (fd < 0)
            return prefix + "cannot write in its folder";
        // The mode given to open is cut by the umask; fchmod is not, so an OUT of 0664 keeps its
        // group write bit.
        if (targetMode)
            ::fchmod (fd, *targetMode);
    }

    info = {};
    info.samplerate = juce::roundToInt (sampleRate);
    info.channels = numChannels;
    info.format = majorFormatFor (container) | subtypeFor (format);
    // libsndfile holds a plain pointer to this writer, which must therefore outlive sndfile.
    file = std::make_unique<BufferedFileWriter> (fd);
    auto io = BufferedFileWriter::callbacks();
    sndfile = sf_open_virtual (&io, SFM_WRITE, &info, file.get());
    if (sndfile == nullptr)
        return prefix + "cannot write a " + describeFormat() + " file of " + juce::String (numChannels) + " channels at " + juce::String (info.samplerate) + " Hz";

    if (container == OutputContainer::wav)
        sf_command (sndfile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // Without it libsndfile wraps a sample beyond full scale round to the other sign.
    if (! floatingPoint)
        sf_command (sndfile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // libsndfile's own conversion to integers, done here in fewer steps; FLAC is encoded.
    pcm.reset();
    // The second value is the byte order: true for AIFF, whose samples are big-endian, false for
    // WAV.
    if (! floatingPoint && container != OutputContainer::flac)
        pcm = PcmFormat{ format == OutputSampleFormat::int16 ? 2 : 3, container == OutputContainer::aiff };
    clipped = {};
    return std::nullopt;
}

bool RenderOutputFile::write (const float* const* channels, int numFrames)
{
    // A failure is remembered: later blocks are refused without touching the file.
    if (sndfile == nullptr || writeFailed)
        return false;

    const int numChannels = info.channels;
    if (pcm)
    {
        // 512 stereo frames of 24 bits make 512 * 6 = 3072 bytes. The buffer holds kPcmSlack more,
        // which is not written out.
        const auto count = (size_t) numFrames * (size_t) (pcm->bytesPerSample * numChannels);
        bytes.resize (std::max (bytes.size(), count + kPcmSlack));
        floatToPcm (channels, numChannels, numFrames, *pcm, bytes.data(), clipped);
        // The bytes may still be in the buffer when libsndfile reports them written, so the writer
        // is asked for its own failure as well.
        writeFailed = sf_write_raw (sndfile, bytes.data(), (sf_count_t) count) != (sf_count_t) count || file->failed();
        return ! writeFailed;
    }

    // FLAC comes this way, and its overs are counted before libsndfile clips them. Float output
    // keeps such samples, so none are counted.
    if (! floatingPoint)
        for (int ch = 0; ch < numChannels; ++ch)
            countBeyondFullScale (channels[ch], numFrames, clipped);

    interleaved.resize (std::max (interleaved.size(), (size_t) numFrames * (size_t) numChannels));
    for (int ch = 0; ch < numChannels; ++ch)
        for (int n = 0; n < numFrames; ++n)
            interleaved[(size_t) (n * numChannels + ch)] = channels[ch][n];
    // In stereo, frame 3 of channel 1 lies at index 3 * 2 + 1 = 7.
    writeFailed = sf_writef_float (sndfile, interleaved.data(), numFrames) != numFrames || file->failed();
    return ! writeFailed;
}

bool RenderOutputFile::finish()
{
    if (sndfile == nullptr)
        return false;

    // The header is written as the file closes (and a FLAC encoder's last frames), then
    // what is still buffered: every write of it is checked.
    bool ok = ! writeFailed && sf_error (sndfile) == SF_ERR_NO_ERROR;
    // The close stands before the && so that it runs after an earlier failure too; the flush below
    // does likewise.
    ok = sf_close (sndfile) == 0 && ok;
    sndfile = nullptr;
    return file->flush() && ok;
}

bool RenderOutputFile::commit()
{
    bool ok = finish();
    // Closed before the rename, because close can still report a failed write.
    ok = ::close (fd) == 0 && ok;
    fd = -1;
    // On failure the temporary name stays set, for discard() to remove the file.
    if (! ok || toDevice)
        return ok;

    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;
    temporary = juce::File();
    return true;
}

void RenderOutputFile::discard()
{
    // Goes before closing fd, since sf_close may still write through it. Results are ignored as
    // the file is thrown away, and the resets make a second call harmless.
    if (sndfile != nullptr)
        sf_close (sndfile);
    sndfile = nullptr;
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    if (temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());
    temporary = juce::File();
}

juce::String RenderOutputFile::describeFormat() const
{
    // Uses the format stored by open(), giving for example "24-bit WAV".
    const auto bits = sampleFormat == OutputSampleFormat::int16 ? "16-bit " : sampleFormat == OutputSampleFormat::int24 ? "24-bit "
                                                                                                                        : "32-bit float ";
    return juce::String (bits) + containerName (container);
}
} // namespace kavex::render

/*
 * Opens IN as an audio reader once its checks pass, refuses an OUT that must not be written, and
 * writes OUT through a hidden temporary file. Problems come back as text that names the file. For
 * RenderOutputFile the order is open(), then frames through getWriter(), then commit(); the target
 * is not touched until the rename in commit(), and discard() or the destructor drops the temporary
 * file.
 */
#include "RenderFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kavex::render
{
namespace
{
constexpr int kStreamBufferBytes = 1 << 18;

std::optional<juce::String> readProblem (const juce::File& file)
{
    // stat comes first for the system's own reason, such as a missing file. The folder test comes
    // before the open because POSIX lets a folder be opened for reading.
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return juce::String (std::strerror (errno)).toLowerCase();
    if (S_ISDIR (info.st_mode))
        return juce::String ("is a folder");
    if (juce::FileInputStream stream (file); stream.failedToOpen())
        return "cannot be read: " + stream.getStatus().getErrorMessage().toLowerCase();
    return std::nullopt;
}

int bitsFor (OutputSampleFormat format) noexcept
{
    switch (format)
    {
        case OutputSampleFormat::int16:
            return 16;
        case OutputSampleFormat::int24:
            return 24;
        case OutputSampleFormat::float32:
            return 32; // JUCE's WAV writer writes 32 bits as IEEE float
    }
    // Reached only by a value outside the enumerators.
    return 24;
}
} // namespace

std::variant<std::unique_ptr<juce::AudioFormatReader>, juce::String> openRenderInput (const juce::File& input)
{
    const auto prefix = "IN " + input.getFullPathName() + ": ";

    if (const auto problem = readProblem (input))
        return prefix + *problem;

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    // Known by its content, whatever its name ends in. The readers seek and read once per
    // block; a buffer spares most of those calls.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<juce::BufferedInputStream> (input.createInputStream().release(), kStreamBufferBytes, true)));
    if (reader == nullptr)
        return prefix + "not a WAV or AIFF file that can be read";
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return prefix + "has " + juce::String (reader->numChannels) + " channels; only mono and stereo are rendered";
    if (reader->sampleRate < kMinSampleRate || reader->sampleRate > kMaxSampleRate)
        return prefix + "sample rate " + juce::String (reader->sampleRate, 0) + " Hz is outside 22050 to 192000 Hz";
    // Zero frames pass; only a negative length is refused.
    if (reader->lengthInSamples < 0)
        return prefix + "not a WAV or AIFF file that can be read";
    return reader;
}

std::optional<juce::String> checkRenderOutput (const juce::File& input, const juce::File& output)
{
    const auto prefix = "OUT " + output.getFullPathName() + ": ";
    struct stat in, out;

    if (::stat (output.getFullPathName().toRawUTF8(), &out) == 0)
    {
        if (S_ISDIR (out.st_mode))
            return prefix + "is a folder";
        // Device and inode identify the file itself, so IN is recognised through a symbolic link,
        // a hard link or another spelling of its path. An OUT that does not exist yet skips this.
        if (::stat (input.getFullPathName().toRawUTF8(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return prefix + "is IN; give another file";
    }
    if (! output.getParentDirectory().isDirectory())
        return prefix + "its folder does not exist";
    return std::nullopt;
}

RenderOutputFile::RenderOutputFile (const juce::File& targetFile)
    : target (targetFile), temporary (targetFile, juce::TemporaryFile::useHiddenFile)
{
}

RenderOutputFile::~RenderOutputFile()
{
    // After a successful commit() the temporary name is gone, so this deletes nothing.
    discard();
}

std::optional<juce::String> RenderOutputFile::open (double sampleRate, int numChannels, OutputSampleFormat format)
{
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), kStreamBufferBytes);
    if (! stream->openedOk())
        return "OUT " + target.getFullPathName() + ": cannot write in its folder: " + stream->getStatus().getErrorMessage().toLowerCase();

    juce::WavAudioFormat wav;
    // createWriterFor takes the stream over only when it succeeds, so the unique_ptr keeps it
    // until then and closes it on the early return.
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsFor (format), {}, 0));
    if (writer == nullptr)
        return "OUT " + target.getFullPathName() + ": cannot write a WAV file of that form";

    fileStream = stream.release(); // the writer owns it now
    return std::nullopt;
}

bool RenderOutputFile::commit()
{
    if (writer == nullptr)
        return false;

    // The header is written now, and the stream's buffer reaches the disk while a failure
    // to write it can still be seen.
    const bool flushed = writer->flush();
    fileStream->flush();
    // Read before the reset below, which destroys the stream along with its writer and so closes
    // the file ahead of the rename. A failed write skips the rename, leaving the target as it was.
    const bool written = flushed && fileStream->getStatus().wasOk();
    writer.reset();
    fileStream = nullptr;
    return written && temporary.overwriteTargetFileWithTemporary();
}

void RenderOutputFile::discard()
{
    // The writer goes first, since its destructor may still write to the file and closes it.
    writer.reset();
    fileStream = nullptr;
    temporary.getFile().deleteFile();
}
} // namespace kavex::render

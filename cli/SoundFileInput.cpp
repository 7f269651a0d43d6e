#include "SoundFileInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace kavex::render
{
namespace
{
constexpr juce::uint32 kStreamingSize = 0xffffffff; // what a writer that cannot seek leaves
constexpr juce::int64 kMaxFormatChunkBytes = 4096;

juce::uint32 littleEndian32 (const unsigned char* bytes)
{
    return (juce::uint32) bytes[0] | ((juce::uint32) bytes[1] << 8) | ((juce::uint32) bytes[2] << 16) | ((juce::uint32) bytes[3] << 24);
}

void appendLittleEndian32 (std::vector<unsigned char>& bytes, juce::uint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back ((unsigned char) (value >> shift));
}

void appendText (std::vector<unsigned char>& bytes, const char* fourCharacters)
{
    bytes.insert (bytes.end(), fourCharacters, fourCharacters + 4);
}

juce::String systemError (int error)
{
    return juce::String (std::strerror (error)).toLowerCase();
}

// Where the chunks of a RIFF WAVE file lie; offsets of -1 where there is none.
struct WavChunks
{
    juce::int64 formatOffset = -1; // of the chunk's header
    juce::uint32 formatBytes = 0;
    juce::int64 dataOffset = -1; // of the samples
    juce::uint32 dataSize = 0;   // as the header gives it
    juce::uint32 riffSize = 0;
};

std::optional<WavChunks> findWavChunks (int fd, juce::int64 fileLength)
{
    unsigned char head[12];
    if (::pread (fd, head, sizeof head, 0) != (ssize_t) sizeof head || std::memcmp (head, "RIFF", 4) != 0 || std::memcmp (head + 8, "WAVE", 4) != 0)
        return std::nullopt;

    WavChunks chunks;
    chunks.riffSize = littleEndian32 (head + 4);
    for (juce::int64 position = 12; position + 8 <= fileLength;)
    {
        unsigned char chunk[8];
        if (::pread (fd, chunk, sizeof chunk, (off_t) position) != (ssize_t) sizeof chunk)
            break;
        const auto size = littleEndian32 (chunk + 4);

        if (std::memcmp (chunk, "fmt ", 4) == 0 && chunks.formatOffset < 0)
        {
            chunks.formatOffset = position;
            chunks.formatBytes = size;
        }
        else if (std::memcmp (chunk, "data", 4) == 0 && chunks.dataOffset < 0)
        {
            chunks.dataOffset = position + 8;
            chunks.dataSize = size;
            // Such a data chunk runs to the end; nothing after it can be found.
            if (size == 0 || size == kStreamingSize)
                break;
        }
        position += 8 + (juce::int64) size + (size & 1);
    }
    return chunks;
}

int bytesPerFrame (const SF_INFO& info)
{
    switch (info.format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ALAW:
        case SF_FORMAT_ULAW:
            return info.channels;
        case SF_FORMAT_PCM_16:
            return 2 * info.channels;
        case SF_FORMAT_PCM_24:
            return 3 * info.channels;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4 * info.channels;
        case SF_FORMAT_DOUBLE:
            return 8 * info.channels;
        default:
            return 0; // compressed
    }
}

// libsndfile cuts a data chunk that claims more than the file holds down to what is there
// and says so only in its log: "data : 192000 (should be 120000)" ("SSND" in an AIFF).
juce::int64 framesInHeaderFromLog (SNDFILE* sndfile, const SF_INFO& info)
{
    char log[16384]{};
    sf_command (sndfile, SFC_GET_LOG_INFO, log, sizeof log);
    const int frameBytes = bytesPerFrame (info);

    for (auto line : juce::StringArray::fromLines (juce::String::fromUTF8 (log)))
    {
        line = line.trim();
        if (! (line.startsWith ("data") || line.startsWith ("SSND")) || ! line.contains ("(should be"))
            continue;

        const auto claimed = line.fromFirstOccurrenceOf (":", false, false).getLargeIntValue();
        const auto held = line.fromFirstOccurrenceOf ("(should be", false, false).getLargeIntValue();
        if (claimed != (juce::int64) kStreamingSize && claimed > held && frameBytes > 0)
            return (juce::int64) info.frames + (claimed - held) / frameBytes;
    }
    return (juce::int64) info.frames;
}
} // namespace

SoundFileInput::SoundFileInput (int fileDescriptor)
    : fd (fileDescriptor)
{
}

SoundFileInput::~SoundFileInput()
{
    if (sndfile != nullptr)
        sf_close (sndfile);
    if (fd >= 0)
        ::close (fd);
}

std::variant<std::unique_ptr<SoundFileInput>, juce::String> SoundFileInput::open (const juce::File& file)
{
    const auto prefix = "IN " + file.getFullPathName() + ": ";

    // Without blocking, so that a FIFO with no writer is seen for what it is instead of
    // waiting for one.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        const int error = errno;
        if (error == EACCES || error == EPERM)
            return prefix + "cannot be read: " + systemError (error);
        return prefix + systemError (error);
    }
    std::unique_ptr<SoundFileInput> input (new SoundFileInput (fd));

    struct stat status;
    if (::fstat (fd, &status) != 0)
        return prefix + "cannot be read: " + systemError (errno);
    if (S_ISDIR (status.st_mode))
        return prefix + "is a folder";
    // A pipe, a socket or a device can be read only once, from the start, and its length
    // is not known: the file's header cannot be checked against what it holds.
    if (! S_ISREG (status.st_mode))
        return prefix + (S_ISFIFO (status.st_mode) ? "is a FIFO" : S_ISSOCK (status.st_mode) ? "is a socket"
                                                                                             : "is a device") +
               "; IN must be a regular file (save the stream to a file first)";
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);

    const auto fileLength = (juce::int64) status.st_size;
    std::optional<juce::int64> framesInHeader;
    if (const auto chunks = findWavChunks (fd, fileLength))
    {
        const bool dataFirst = chunks->dataOffset >= 0 && chunks->formatOffset > chunks->dataOffset;
        const bool unfinished = chunks->dataOffset >= 0 && chunks->dataSize == 0 && fileLength > chunks->dataOffset;

        // Shown to libsndfile as a header of the usual order, then the data where it lies.
        if (chunks->formatOffset >= 0 && chunks->formatBytes <= kMaxFormatChunkBytes && (dataFirst || unfinished))
        {

            juce::int64 end = fileLength;
            if (chunks->dataSize == 0)
            {
                // Up to the end of the RIFF chunk where its own size is plausible.
                const auto riffEnd = 8 + (juce::int64) chunks->riffSize;
                if (chunks->riffSize != kStreamingSize && riffEnd > chunks->dataOffset && riffEnd < fileLength)
                    end = riffEnd;
            }
            else if (chunks->dataSize != kStreamingSize)
            {
                end = juce::jmin (end, chunks->dataOffset + (juce::int64) chunks->dataSize);
            }
            if (dataFirst)
                end = juce::jmin (end, chunks->formatOffset);
            const auto dataBytes = juce::jmax ((juce::int64) 0, end - chunks->dataOffset);

            std::vector<unsigned char> format (chunks->formatBytes);
            if (::pread (fd, format.data(), format.size(), (off_t) chunks->formatOffset + 8) != (ssize_t) format.size())
                return prefix + "cannot be read: " + systemError (errno);
            const int blockAlign = format.size() >= 14 ? (format[12] | (format[13] << 8)) : 0;
            if (chunks->dataSize != 0 && chunks->dataSize != kStreamingSize && blockAlign > 0)
                framesInHeader = (juce::int64) chunks->dataSize / blockAlign;

            const auto padded = (juce::uint32) (format.size() + (format.size() & 1));
            std::vector<unsigned char> header;
            appendText (header, "RIFF");
            appendLittleEndian32 (header, (juce::uint32) juce::jmin ((juce::int64) kStreamingSize - 1, 4 + 8 + (juce::int64) padded + 8 + dataBytes));
            appendText (header, "WAVE");
            appendText (header, "fmt ");
            appendLittleEndian32 (header, chunks->formatBytes);
            header.insert (header.end(), format.begin(), format.end());
            header.resize (header.size() + (padded - format.size()), 0);
            appendText (header, "data");
            appendLittleEndian32 (header, (juce::uint32) juce::jmin ((juce::int64) kStreamingSize - 1, dataBytes));

            input->file = std::make_unique<BufferedFileReader> (fd, std::move (header), chunks->dataOffset, dataBytes);
        }
    }

    if (input->file == nullptr)
        input->file = std::make_unique<BufferedFileReader> (fd, std::vector<unsigned char>(), 0, fileLength);
    auto io = BufferedFileReader::callbacks();
    input->sndfile = sf_open_virtual (&io, SFM_READ, &input->info, input->file.get());

    if (input->sndfile == nullptr)
        return prefix + "not a sound file that can be read (" + juce::String (sf_strerror (nullptr)).trimCharactersAtEnd (".") + ")";

    auto& info = input->info;
    if (info.channels < 1 || info.channels > 2)
        return prefix + "has " + juce::String (info.channels) + " channels; only mono and stereo are rendered";
    if (info.samplerate < kMinSampleRate || info.samplerate > kMaxSampleRate)
        return prefix + "sample rate " + juce::String (info.samplerate) + " Hz is outside 22050 to 192000 Hz";

    // A length no header gave (a stream that never said) is found by reading to the end.
    if (info.frames < 0 || info.frames >= std::numeric_limits<sf_count_t>::max() / 2)
        info.frames = 0;

    input->framesInHeader = framesInHeader ? *framesInHeader : framesInHeaderFromLog (input->sndfile, info);

    // 16 and 24-bit PCM in these files is the plain samples, which libsndfile hands over as
    // they are; the conversion here is the same as libsndfile's, and faster.
    const auto major = info.format & SF_FORMAT_TYPEMASK;
    const auto subtype = info.format & SF_FORMAT_SUBMASK;
    if ((subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_24) && (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 || major == SF_FORMAT_W64 || major == SF_FORMAT_AIFF))
    {
        const bool swapped = sf_command (input->sndfile, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
        input->pcm = PcmFormat{ subtype == SF_FORMAT_PCM_16 ? 2 : 3, swapped != juce::ByteOrder::isBigEndian() };
    }
    return input;
}

int SoundFileInput::read (float* const* channels, int numFrames)
{
    const int numChannels = info.channels;
    sf_count_t got = 0;
    if (pcm)
    {
        const auto frameBytes = (size_t) (pcm->bytesPerSample * numChannels);
        bytes.resize (std::max (bytes.size(), (size_t) numFrames * frameBytes + kPcmSlack));
        got = sf_read_raw (sndfile, bytes.data(), (sf_count_t) ((size_t) numFrames * frameBytes)) / (sf_count_t) frameBytes;
        pcmToFloat (bytes.data(), *pcm, channels, numChannels, (int) got);
    }
    else
    {
        interleaved.resize (std::max (interleaved.size(), (size_t) numFrames * (size_t) numChannels));
        got = sf_readf_float (sndfile, interleaved.data(), numFrames);
        for (int ch = 0; ch < numChannels; ++ch)
            for (sf_count_t n = 0; n < got; ++n)
                channels[ch][n] = interleaved[(size_t) (n * numChannels + ch)];
    }

    if (file->failed() || (got < numFrames && sf_error (sndfile) != SF_ERR_NO_ERROR))
        return -1;
    return (int) got;
}
} // namespace kavex::render

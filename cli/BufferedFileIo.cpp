/*
 * Two classes stand behind libsndfile's virtual I/O, whose callbacks get the object back from the
 * user pointer. The reader keeps a position in a view of header bytes followed by file data, and
 * refills its buffer when that position leaves the buffered part. The writer gathers bytes for one
 * stretch of the file and writes them out when the buffer is full, on a seek elsewhere or on
 * flush. Both pass explicit offsets to the system, so the descriptor's own position plays no part.
 * The writer's last bytes reach the file only through a final flush, which its owner must call
 * while the descriptor is open.
 */
#include "BufferedFileIo.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavex::render
{
namespace
{
// 256 KiB, allocated once per reader or writer.
constexpr size_t kBufferBytes = 1 << 18;
} // namespace

BufferedFileReader::BufferedFileReader (int fileDescriptor, std::vector<unsigned char> headerBytes, juce::int64 offset, juce::int64 bytes)
    : fd (fileDescriptor), header (std::move (headerBytes)), dataOffset (offset), dataBytes (bytes), buffer (kBufferBytes)
{
}

// One call may cross from the header into the data and through several refills. It returns less
// than asked only at the end of the view or when the file gives no more.
sf_count_t BufferedFileReader::read (unsigned char* destination, sf_count_t count)
{
    sf_count_t done = 0;
    const auto headerBytes = (juce::int64) header.size();
    // Never negative, because position stays within 0 and length().
    count = juce::jmin ((juce::int64) count, length() - position);

    while (done < count)
    {
        if (position < headerBytes)
        {
            const auto part = juce::jmin ((juce::int64) (count - done), headerBytes - position);
            std::memcpy (destination + done, header.data() + position, (size_t) part);
            done += part;
            position += part;
            continue;
        }

        // The buffer's bounds count from the start of the view, header included. Both begin at 0,
        // so the first data read always refills, while a seek inside them costs no system call.
        if (position < bufferStart || position >= bufferEnd)
        {
            // Limited to the view, so file bytes after the data are not fetched. With a 44-byte
            // header and dataOffset 100, position 50 reads from file offset 106.
            const auto wanted = (size_t) juce::jmin ((juce::int64) buffer.size(), length() - position);
            ssize_t got;
            do
                got = ::pread (fd, buffer.data(), wanted, (off_t) (dataOffset + position - headerBytes));
            while (got < 0 && errno == EINTR);
            if (got <= 0)
            {
                // Zero means the file ended before dataBytes did: a short read, not a failure.
                readFailed = got < 0;
                break;
            }
            bufferStart = position;
            bufferEnd = position + got;
        }

        const auto part = juce::jmin ((juce::int64) (count - done), bufferEnd - position);
        std::memcpy (destination + done, buffer.data() + (position - bufferStart), (size_t) part);
        done += part;
        position += part;
    }
    return done;
}

SF_VIRTUAL_IO BufferedFileReader::callbacks()
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [] (void* user) -> sf_count_t
    { return static_cast<BufferedFileReader*> (user)->length(); };
    io.seek = [] (sf_count_t offset, int whence, void* user) -> sf_count_t
    {
        auto& reader = *static_cast<BufferedFileReader*> (user);
        const juce::int64 base = whence == SEEK_CUR ? reader.position : whence == SEEK_END ? reader.length()
                                                                                           : 0;
        // Clamped to the view, which read() relies on when it works out what is left.
        reader.position = juce::jlimit ((juce::int64) 0, reader.length(), base + offset);
        return reader.position;
    };
    io.read = [] (void* destination, sf_count_t count, void* user) -> sf_count_t
    { return static_cast<BufferedFileReader*> (user)->read (static_cast<unsigned char*> (destination), count); };
    io.write = [] (const void*, sf_count_t, void*) -> sf_count_t
    { return 0; };
    io.tell = [] (void* user) -> sf_count_t
    { return static_cast<BufferedFileReader*> (user)->position; };
    return io;
}

//==============================================================================
BufferedFileWriter::BufferedFileWriter (int fileDescriptor)
    : fd (fileDescriptor), buffer (kBufferBytes)
{
}

bool BufferedFileWriter::flush()
{
    // Repeats until all is out: if 200000 of 262144 bytes are taken, the next pass writes 62144 at
    // position + 200000. After a failure the loop is not entered again.
    for (size_t written = 0; written < buffered && ! writeFailed;)
    {
        const auto count = ::pwrite (fd, buffer.data() + written, buffered - written, (off_t) (position + (juce::int64) written));
        if (count < 0 && errno == EINTR)
            continue;
        // A short write is followed by another for the rest, which then says why it failed.
        if (count <= 0)
            writeFailed = true;
        else
            written += (size_t) count;
    }
    // Done after a failure too: the unwritten bytes are dropped and writeFailed, which is never
    // cleared, records the loss.
    position += (juce::int64) buffered;
    buffered = 0;
    return ! writeFailed;
}

// Bytes count as written once buffered, so a disk error may show only in a later call or in
// flush(). After a failure it returns 0, whatever was copied.
sf_count_t BufferedFileWriter::write (const unsigned char* source, sf_count_t count)
{
    sf_count_t done = 0;
    while (done < count && ! writeFailed)
    {
        // A buffer that is exactly full waits here until more bytes arrive.
        if (buffered == buffer.size() && ! flush())
            break;
        const auto part = juce::jmin ((size_t) (count - done), buffer.size() - buffered);
        std::memcpy (buffer.data() + buffered, source + done, part);
        buffered += part;
        done += (sf_count_t) part;
    }
    // Going back to rewrite a header must not shrink the file: after 1000 bytes, a seek to 0 and
    // 44 more, length is still 1000.
    length = juce::jmax (length, position + (juce::int64) buffered);
    return writeFailed ? 0 : done;
}

sf_count_t BufferedFileWriter::seek (sf_count_t offset, int whence)
{
    const auto current = position + (juce::int64) buffered;
    const juce::int64 target = whence == SEEK_CUR ? current + offset : whence == SEEK_END ? length + offset
                                                                                          : offset;
    // A seek to the current place keeps the buffer and costs no write.
    if (target != current)
    {
        // Must come before position changes, since flush() writes the buffered bytes at the old
        // one.
        flush();
        position = juce::jmax ((juce::int64) 0, target);
    }
    return position + (juce::int64) buffered;
}

SF_VIRTUAL_IO BufferedFileWriter::callbacks()
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [] (void* user) -> sf_count_t
    { return static_cast<BufferedFileWriter*> (user)->length; };
    io.seek = [] (sf_count_t offset, int whence, void* user) -> sf_count_t
    { return static_cast<BufferedFileWriter*> (user)->seek (offset, whence); };
    // libsndfile reads nothing back while it writes.
    io.read = [] (void*, sf_count_t, void*) -> sf_count_t
    { return 0; };
    io.write = [] (const void* source, sf_count_t count, void* user) -> sf_count_t
    { return static_cast<BufferedFileWriter*> (user)->write (static_cast<const unsigned char*> (source), count); };
    io.tell = [] (void* user) -> sf_count_t
    {
        // Includes bytes still in the buffer, so libsndfile sees the place it has written up to.
        const auto& writer = *static_cast<BufferedFileWriter*> (user);
        return writer.position + (juce::int64) writer.buffered;
    };
    return io;
}
} // namespace kavex::render

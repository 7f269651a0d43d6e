#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <vector>

// libsndfile's file access through buffers of its own: libsndfile reads and writes a few
// kilobytes per system call, which costs a long render more than its whole file format
// work. Every byte's fate is checked here, the last flush's included.
namespace kavex::render
{
// Reads a file as libsndfile should see it: header bytes of its own (empty unless a
// header is rewritten), then the bytes from dataOffset to dataOffset + dataBytes.
class BufferedFileReader
{
public:
    BufferedFileReader (int fd, std::vector<unsigned char> header, juce::int64 dataOffset, juce::int64 dataBytes);

    // The callbacks for sf_open_virtual, with this object as their user data.
    static SF_VIRTUAL_IO callbacks();

    // True when a read from the file failed (not the end of it).
    bool failed() const noexcept { return readFailed; }

private:
    juce::int64 length() const noexcept { return (juce::int64) header.size() + dataBytes; }
    sf_count_t read (unsigned char* destination, sf_count_t count);

    const int fd;
    const std::vector<unsigned char> header;
    const juce::int64 dataOffset, dataBytes;
    juce::int64 position = 0;
    std::vector<unsigned char> buffer;
    juce::int64 bufferStart = 0, bufferEnd = 0; // the part of the view the buffer holds
    bool readFailed = false;
};

// Writes to a file or a device through a buffer, from its start.
class BufferedFileWriter
{
public:
    explicit BufferedFileWriter (int fd);

    static SF_VIRTUAL_IO callbacks();

    // Writes what is buffered; false once any write came out short or failed.
    bool flush();
    bool failed() const noexcept { return writeFailed; }

private:
    sf_count_t write (const unsigned char* source, sf_count_t count);
    sf_count_t seek (sf_count_t offset, int whence);

    const int fd;
    std::vector<unsigned char> buffer;
    size_t buffered = 0;
    juce::int64 position = 0; // where the buffer starts in the file
    juce::int64 length = 0;   // of the file, as written so far
    bool writeFailed = false;
};
} // namespace kavex::render

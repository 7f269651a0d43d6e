#pragma once

#include "BufferedFileIo.h"
#include "PcmConversion.h"
#include "render/FrameStreams.h"
#include "render/RenderCommandLine.h"

#include <sndfile.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <vector>

// OUT, written through libsndfile in the format its name asks for. A file is written
// beside itself under a hidden temporary name and takes OUT's name, and its mode, only
// once every byte is in it; a character device (/dev/null) is written directly.
namespace kavex::render
{
enum class OutputContainer
{
    wav,
    aiff,
    flac
};

// By OUT's extension: .aif and .aiff AIFF, .flac FLAC, anything else WAV.
OutputContainer outputContainerFor (const juce::File& output);

class RenderOutputFile : public FrameSink
{
public:
    explicit RenderOutputFile (const juce::File& output);
    ~RenderOutputFile() override;

    // A one-line message when OUT must not be written: IN itself by any path, a folder, a
    // FIFO, a socket, a file the user cannot write, in a folder that does not exist, or a
    // sample format its file format does not have.
    std::optional<juce::String> check (const juce::File& input, OutputSampleFormat format) const;

    // A one-line message when the temporary file or the device cannot be opened.
    std::optional<juce::String> open (double sampleRate, int numChannels, OutputSampleFormat format);

    bool write (const float* const* channels, int numFrames) override;
    FullScaleExcess getClipped() const override { return clipped; }

    // Finishes the file and, once every byte of it is written, renames it over OUT. False
    // when any of that failed; OUT is then as it was.
    bool commit();

    // Removes the temporary file now (as on an interrupt).
    void discard();

    // "24-bit WAV", for messages.
    juce::String describeFormat() const;

private:
    bool finish();

    juce::File output, target; // as given, and with its symbolic links followed
    OutputContainer container;
    OutputSampleFormat sampleFormat = OutputSampleFormat::int24;
    bool toDevice = false, floatingPoint = false;
    std::optional<mode_t> targetMode; // of an OUT that exists, for the file that replaces it
    juce::File temporary;
    int fd = -1;
    SNDFILE* sndfile = nullptr;
    SF_INFO info{};
    std::unique_ptr<BufferedFileWriter> file;
    bool writeFailed = false;
    std::optional<PcmFormat> pcm; // converted here and written as bytes
    std::vector<unsigned char> bytes;
    std::vector<float> interleaved;
    FullScaleExcess clipped;

    JUCE_DECLARE_NON_COPYABLE (RenderOutputFile)
};
} // namespace kavex::render

#pragma once

#include "BufferedFileIo.h"
#include "PcmConversion.h"
#include "render/FrameStreams.h"

#include <sndfile.h>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

// IN, read through libsndfile: every format it knows (WAV and its 64-bit and extensible
// forms, AIFF and AIFF-C, FLAC, Ogg ...), a data chunk before the format chunk, and a
// header that claims more than the file holds.
namespace kavex::render
{
inline constexpr double kMinSampleRate = 22050.0;
inline constexpr double kMaxSampleRate = 192000.0;

class SoundFileInput : public FrameSource
{
public:
    // IN opened and checked (a regular file, mono or stereo, 22.05 to 192 kHz), or a
    // one-line message that names it.
    static std::variant<std::unique_ptr<SoundFileInput>, juce::String> open (const juce::File& file);

    ~SoundFileInput() override;

    int getNumChannels() const override { return info.channels; }
    double getSampleRate() const override { return (double) info.samplerate; }
    juce::int64 getLengthInFrames() const override { return (juce::int64) info.frames; }
    int read (float* const* channels, int numFrames) override;

    // The frames the header gives, which a file cut short does not hold.
    juce::int64 getFramesInHeader() const noexcept { return framesInHeader; }

private:
    explicit SoundFileInput (int fileDescriptor);

    int fd = -1;
    SNDFILE* sndfile = nullptr;
    SF_INFO info{};
    std::unique_ptr<BufferedFileReader> file;
    juce::int64 framesInHeader = 0;
    std::optional<PcmFormat> pcm; // read as bytes, converted here
    std::vector<unsigned char> bytes;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (SoundFileInput)
};
} // namespace kavex::render

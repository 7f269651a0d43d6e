#pragma once

#include <juce_core/juce_core.h>

// The renderer's two ends as it sees them: float frames, block by block, one array per
// channel as the processor's buffer holds them. The files behind them are opened by the
// program, which brings the audio-file library.
namespace kavex::render
{
// What an integer format had to clip: the samples beyond full scale and the largest
// magnitude among them.
struct FullScaleExcess
{
    juce::int64 samples = 0;
    float peak = 0.0f;
};

class FrameSource
{
public:
    virtual ~FrameSource() = default;

    virtual int getNumChannels() const = 0;
    virtual double getSampleRate() const = 0;

    // The frames the file holds, for the progress bar.
    virtual juce::int64 getLengthInFrames() const = 0;

    // Up to numFrames frames into one array per channel; fewer only at the end of the
    // file, -1 when reading failed. What lies past the frames read is left as it was.
    virtual int read (float* const* channels, int numFrames) = 0;
};

class FrameSink
{
public:
    virtual ~FrameSink() = default;

    // True only when every frame reached the file.
    virtual bool write (const float* const* channels, int numFrames) = 0;

    // The samples so far beyond full scale that the file's sample format clipped (none
    // for a floating-point format).
    virtual FullScaleExcess getClipped() const = 0;
};
} // namespace kavex::render

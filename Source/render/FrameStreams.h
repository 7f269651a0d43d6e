#pragma once

#include <juce_core/juce_core.h>

// The renderer's two ends as it sees them: interleaved float frames, block by block. The
// files behind them are opened by the program, which brings the audio-file library.
namespace kavex::render
{
class FrameSource
{
public:
    virtual ~FrameSource() = default;

    virtual int getNumChannels() const = 0;
    virtual double getSampleRate() const = 0;

    // The frames the file holds, for the progress bar.
    virtual juce::int64 getLengthInFrames() const = 0;

    // Up to numFrames frames into interleaved; fewer only at the end of the file, -1 when
    // reading failed.
    virtual int read (float* interleaved, int numFrames) = 0;
};

class FrameSink
{
public:
    virtual ~FrameSink() = default;

    // False for an integer format, whose samples stop at full scale.
    virtual bool isFloatingPoint() const = 0;

    // True only when every frame reached the file.
    virtual bool write (const float* interleaved, int numFrames) = 0;
};
} // namespace kavex::render

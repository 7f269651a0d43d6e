#pragma once

#include "FrameStreams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// Streams a file through a processor in fixed blocks, so that memory does not grow with
// the length: the output lines up with the input sample for sample and has its length,
// the processor's latency removed and the tail it delays rendered out.
namespace kavex::render
{
class OfflineRenderer
{
public:
    enum class Result
    {
        done,
        interrupted,
        readFailed,
        writeFailed
    };

    // What a finished render read, wrote and had to clip.
    struct Totals
    {
        juce::int64 framesRead = 0, framesWritten = 0;
        juce::int64 samplesBeyondFullScale = 0; // in an integer sink only
        float peakBeyondFullScale = 0.0f;       // the largest magnitude among them
    };

    // Called after each block with the input frames consumed so far (of the total).
    using Progress = std::function<void (juce::int64 framesDone, juce::int64 totalFrames)>;

    // Sets the processor's buses to the source's channel count (mono or stereo) and
    // prepares it, non-realtime, at the source's rate for blocks of blockSize samples.
    OfflineRenderer (juce::AudioProcessor& processor, FrameSource& source, int blockSize);

    // Renders the whole source into the sink, which has the source's rate and channel
    // count. Stops between blocks once interruptSignal is non-zero.
    Result render (FrameSink& sink, const std::atomic<int>& interruptSignal, const Progress& progress = {});

    const Totals& getTotals() const noexcept { return totals; }
    int getLatencySamples() const noexcept { return latency; }

private:
    juce::AudioProcessor& processor;
    FrameSource& source;
    const int blockSize;
    const int numChannels;
    int latency = 0;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    Totals totals;

    JUCE_DECLARE_NON_COPYABLE (OfflineRenderer)
};
} // namespace kavex::render

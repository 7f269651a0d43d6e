#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <vector>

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
        writeFailed
    };

    // Called after each block with the input samples consumed so far (of the total).
    using Progress = std::function<void (juce::int64 samplesDone, juce::int64 totalSamples)>;

    // Sets the processor's buses to the reader's channel count (mono or stereo) and
    // prepares it, non-realtime, at the reader's rate for blocks of blockSize samples.
    OfflineRenderer (juce::AudioProcessor& processor, juce::AudioFormatReader& reader, int blockSize);

    // Renders the whole reader into the writer, which has the reader's rate and channel
    // count. Stops between blocks once interruptSignal is non-zero.
    Result render (juce::AudioFormatWriter& writer, const std::atomic<int>& interruptSignal, const Progress& progress = {});

    int getLatencySamples() const noexcept { return latency; }

private:
    // Writes count samples of the block from start on.
    bool write (juce::AudioFormatWriter& writer, int start, int count);

    juce::AudioProcessor& processor;
    juce::AudioFormatReader& reader;
    const int blockSize;
    const int numChannels;
    int latency = 0;
    juce::AudioBuffer<float> block;
    std::vector<int> integerSamples; // the block as the writer's 32-bit integers
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE (OfflineRenderer)
};
} // namespace kavex::render

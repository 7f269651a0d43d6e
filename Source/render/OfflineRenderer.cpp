#include "OfflineRenderer.h"

namespace kavex::render
{
OfflineRenderer::OfflineRenderer (juce::AudioProcessor& processorToUse, FrameSource& sourceToUse, int samplesPerBlock)
    : processor (processorToUse), source (sourceToUse), blockSize (juce::jmax (1, samplesPerBlock)),
      numChannels (juce::jlimit (1, 2, sourceToUse.getNumChannels())), block (numChannels, blockSize)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (source.getSampleRate(), blockSize);
    processor.prepareToPlay (source.getSampleRate(), blockSize);
    latency = juce::jmax (0, processor.getLatencySamples());
}

OfflineRenderer::Result OfflineRenderer::render (FrameSink& sink, const std::atomic<int>& interruptSignal, const Progress& progress)
{
    totals = {};
    const juce::int64 total = source.getLengthInFrames();
    juce::int64 fed = 0; // frames given to the processor, zeros past the end included
    bool inputEnded = false;

    // Every block is full: past the end of the input the processor gets silence, which
    // brings out the last latency samples of the output. The input's length is known for
    // certain only once a read comes back short.
    while (! inputEnded || totals.framesWritten < totals.framesRead)
    {
        if (interruptSignal.load() != 0)
            return Result::interrupted;

        if (! inputEnded)
        {
            const int got = source.read (block.getArrayOfWritePointers(), blockSize);
            if (got < 0)
                return Result::readFailed;
            inputEnded = got < blockSize;
            totals.framesRead += got;
            if (inputEnded)
                block.clear (got, blockSize - got);
        }
        else
        {
            block.clear();
        }

        midi.clear();
        processor.processBlock (block, midi);

        // The output sample at index i of this block belongs to input frame fed + i - latency.
        const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, latency - fed);
        const auto count = (int) juce::jmin ((juce::int64) (blockSize - skip), totals.framesRead - totals.framesWritten);
        fed += blockSize;

        if (count > 0)
        {
            const float* channels[2]{ block.getReadPointer (0, skip), block.getReadPointer (numChannels - 1, skip) };
            const bool written = sink.write (channels, count);
            const auto clipped = sink.getClipped();
            totals.samplesBeyondFullScale = clipped.samples;
            totals.peakBeyondFullScale = clipped.peak;
            if (! written)
                return Result::writeFailed;
            totals.framesWritten += count;
        }

        if (progress)
            progress (juce::jmin (fed, juce::jmax (total, totals.framesRead)), juce::jmax (total, totals.framesRead));
    }

    return interruptSignal.load() != 0 ? Result::interrupted : Result::done;
}

} // namespace kavex::render

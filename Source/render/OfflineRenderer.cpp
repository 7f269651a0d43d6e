#include "OfflineRenderer.h"

#include <algorithm>
#include <cmath>

namespace kavex::render
{
OfflineRenderer::OfflineRenderer (juce::AudioProcessor& processorToUse, FrameSource& sourceToUse, int samplesPerBlock)
    : processor (processorToUse), source (sourceToUse), blockSize (juce::jmax (1, samplesPerBlock)),
      numChannels (juce::jlimit (1, 2, sourceToUse.getNumChannels())), block (numChannels, blockSize),
      interleaved ((size_t) numChannels * (size_t) blockSize)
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

        block.clear();
        if (! inputEnded)
        {
            const int got = source.read (interleaved.data(), blockSize);
            if (got < 0)
                return Result::readFailed;
            inputEnded = got < blockSize;

            if (numChannels == 1)
                block.copyFrom (0, 0, interleaved.data(), got);
            else
            {
                float* left = block.getWritePointer (0);
                float* right = block.getWritePointer (1);
                for (int n = 0; n < got; ++n)
                {
                    left[n] = interleaved[(size_t) (2 * n)];
                    right[n] = interleaved[(size_t) (2 * n + 1)];
                }
            }
            totals.framesRead += got;
        }

        midi.clear();
        processor.processBlock (block, midi);

        // The output sample at index i of this block belongs to input frame fed + i - latency.
        const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, latency - fed);
        const auto count = (int) juce::jmin ((juce::int64) (blockSize - skip), totals.framesRead - totals.framesWritten);
        fed += blockSize;

        if (count > 0)
        {
            if (! sink.isFloatingPoint())
                countBeyondFullScale (skip, count);

            const float* left = block.getReadPointer (0, skip);
            if (numChannels == 1)
                std::copy (left, left + count, interleaved.begin());
            else
            {
                const float* right = block.getReadPointer (1, skip);
                for (int n = 0; n < count; ++n)
                {
                    interleaved[(size_t) (2 * n)] = left[n];
                    interleaved[(size_t) (2 * n + 1)] = right[n];
                }
            }

            if (! sink.write (interleaved.data(), count))
                return Result::writeFailed;
            totals.framesWritten += count;
        }

        if (progress)
            progress (juce::jmin (fed, juce::jmax (total, totals.framesRead)), juce::jmax (total, totals.framesRead));
    }

    return interruptSignal.load() != 0 ? Result::interrupted : Result::done;
}

void OfflineRenderer::countBeyondFullScale (int start, int count)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* samples = block.getReadPointer (ch, start);
        // Most blocks stay inside full scale; one vectorised pass tells.
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, count);
        if (range.getStart() >= -1.0f && range.getEnd() <= 1.0f)
            continue;

        for (int n = 0; n < count; ++n)
        {
            const float magnitude = std::abs (samples[n]);
            if (magnitude > 1.0f)
            {
                ++totals.samplesBeyondFullScale;
                totals.peakBeyondFullScale = juce::jmax (totals.peakBeyondFullScale, magnitude);
            }
        }
    }
}
} // namespace kavex::render

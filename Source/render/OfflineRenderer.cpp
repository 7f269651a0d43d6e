#include "OfflineRenderer.h"

namespace kavex::render
{
OfflineRenderer::OfflineRenderer (juce::AudioProcessor& processorToUse, juce::AudioFormatReader& readerToUse, int samplesPerBlock)
    : processor (processorToUse), reader (readerToUse), blockSize (juce::jmax (1, samplesPerBlock)),
      numChannels (juce::jlimit (1, 2, (int) readerToUse.numChannels)), block (numChannels, blockSize),
      integerSamples ((size_t) numChannels * (size_t) blockSize)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (reader.sampleRate, blockSize);
    processor.prepareToPlay (reader.sampleRate, blockSize);
    latency = juce::jmax (0, processor.getLatencySamples());
}

OfflineRenderer::Result OfflineRenderer::render (juce::AudioFormatWriter& writer, const std::atomic<int>& interruptSignal, const Progress& progress)
{
    const juce::int64 total = reader.lengthInSamples;
    juce::int64 fed = 0;     // input samples given to the processor, zeros past the end included
    juce::int64 written = 0; // output samples written, at most total

    // Every block is full: past the end of the input the processor gets silence, which
    // brings out the last latency samples of the output.
    while (written < total)
    {
        if (interruptSignal.load() != 0)
            return Result::interrupted;

        block.clear();
        const auto toRead = (int) juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, total - fed);
        if (toRead > 0)
            reader.read (&block, 0, toRead, fed, true, numChannels > 1);

        midi.clear();
        processor.processBlock (block, midi);

        // The output sample at index i of this block belongs to input sample fed + i - latency.
        const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, latency - fed);
        const auto count = (int) juce::jmin ((juce::int64) (blockSize - skip), total - written);
        fed += blockSize;

        if (count > 0)
        {
            if (! write (writer, skip, count))
                return Result::writeFailed;
            written += count;
        }

        if (progress)
            progress (juce::jmin (fed, total), total);
    }

    return interruptSignal.load() != 0 ? Result::interrupted : Result::done;
}
bool OfflineRenderer::write (juce::AudioFormatWriter& writer, int start, int count)
{
    // Null-terminated, as the writer takes them.
    const int* channels[3]{};

    if (writer.isFloatingPoint())
    {
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch] = reinterpret_cast<const int*> (block.getReadPointer (ch, start));
        return writer.write (channels, count);
    }

    // JUCE's own float entry point allocates its scratch on every call; this one is sized
    // once, so that a long render's memory stays flat under any allocator.
    using Float = juce::AudioData::Pointer<juce::AudioData::Float32, juce::AudioData::NativeEndian, juce::AudioData::NonInterleaved, juce::AudioData::Const>;
    using Integer = juce::AudioData::Pointer<juce::AudioData::Int32, juce::AudioData::NativeEndian, juce::AudioData::NonInterleaved, juce::AudioData::NonConst>;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        int* const integers = integerSamples.data() + (size_t) ch * (size_t) blockSize;
        Integer (integers).convertSamples (Float (block.getReadPointer (ch, start)), count);
        channels[ch] = integers;
    }
    return writer.write (channels, count);
}
} // namespace kavex::render

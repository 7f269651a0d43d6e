/*
 * Builds test signals, plays them through a processor in blocks and measures the result. The
 * functions that take a sample range pass it through checkRange() before touching samples, so a
 * wrong range throws in release builds too. The makers build on fillSine(), and the parameter
 * functions share one lookup that throws for an unknown id. Nothing is kept between calls: state
 * lives in the buffers and processors the caller passes in.
 */
#include "support/SignalHelpers.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace kavex::test
{
void checkRange (const juce::AudioBuffer<float>& buffer, const int channel, const int start, const int numSamples)
{
    // The end is tested by subtraction because start + numSamples could overflow an int; the
    // message widens to long long for the same reason. In a buffer of 50, start 10 with 41 samples
    // fails as 10 > 9, while start 50 with 0 samples passes: an empty range at the very end is
    // valid.
    if (channel < 0 || channel >= buffer.getNumChannels() || start < 0 || numSamples < 0 || start > buffer.getNumSamples() - numSamples)
        throw std::out_of_range ("channel " + std::to_string (channel) + ", samples [" + std::to_string (start) + ", " + std::to_string ((long long) start + numSamples) + ") outside a buffer of " + std::to_string (buffer.getNumChannels()) + " x " + std::to_string (buffer.getNumSamples()));
}

float& sampleAt (juce::AudioBuffer<float>& buffer, const int channel, const int index)
{
    checkRange (buffer, channel, index, 1);
    // The reference points into the buffer's own storage, so it must not be used after the buffer
    // is resized or destroyed.
    return buffer.getWritePointer (channel)[index];
}

float sampleAt (const juce::AudioBuffer<float>& buffer, const int channel, const int index)
{
    checkRange (buffer, channel, index, 1);
    return buffer.getReadPointer (channel)[index];
}

namespace
{
juce::RangedAudioParameter& parameterOf (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    // The tree answers an unknown id with a null pointer; throwing here names the misspelt id
    // instead of crashing the test.
    auto* const parameter = state.getParameter (id);

    if (parameter == nullptr)
        throw std::invalid_argument ("no parameter \"" + id.toStdString() + "\"");

    return *parameter;
}
} // namespace

void fillSine (juce::AudioBuffer<float>& buffer, const double sampleRate, const float frequencyHz,
    const float amplitude, const int startSample, const int numSamples, const float offset)
{
    // In a buffer of 512, start 100 with -1 gives end 512 and writes 412 samples. A start past the
    // end makes the length negative, which checkRange() rejects. Checking channel 0 is enough,
    // since the channels of a buffer share one length.
    const auto end = numSamples < 0 ? buffer.getNumSamples() : startSample + numSamples;
    checkRange (buffer, 0, startSample, end - startSample);
    // Kept in double and multiplied by the sample index, not summed up step by step, so rounding
    // errors do not build up over long signals.
    const auto phaseStep = juce::MathConstants<double>::twoPi * frequencyHz / sampleRate;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = startSample; n < end; ++n)
            buffer.setSample (ch, n, offset + amplitude * (float) std::sin (phaseStep * (n - startSample)));
}

juce::AudioBuffer<float> makeSine (const int numChannels, const int numSamples, const double sampleRate,
    const float frequencyHz, const float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    fillSine (buffer, sampleRate, frequencyHz, amplitude);
    return buffer;
}

juce::AudioBuffer<float> makeStereoTestSignal (const int numSamples, const double sampleRate)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    const auto left = makeSine (1, numSamples, sampleRate, 220.0f, 0.5f);
    const auto right = makeSine (1, numSamples, sampleRate, 1250.0f, 0.35f);
    buffer.copyFrom (0, 0, left, 0, 0, numSamples);
    buffer.copyFrom (1, 0, right, 0, 0, numSamples);
    return buffer;
}

juce::AudioBuffer<float> makeTestSignal (const int numChannels, const int numSamples, const double sampleRate)
{
    if (numChannels != 1 && numChannels != 2)
        throw std::invalid_argument ("a test signal of " + std::to_string (numChannels) + " channels");

    auto stereo = makeStereoTestSignal (numSamples, sampleRate);
    // The final true keeps the existing content, so shrinking to one channel drops the right and
    // leaves the left as it was.
    stereo.setSize (numChannels, numSamples, true);
    return stereo;
}

void prepareLikeAHost (juce::AudioProcessor& processor, const double sampleRate, const int maximumBlockSize)
{
    // Comes first so that getSampleRate() and getBlockSize() already give the new values inside
    // prepareToPlay(), which does not set them itself.
    processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor.prepareToPlay (sampleRate, maximumBlockSize);
}

juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

void renderInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& signal, const int blockSize,
    const BlockCallback& beforeBlock, const BlockCallback& afterBlock)
{
    // A block size of 0 would never advance the loop below.
    if (blockSize <= 0)
        throw std::invalid_argument ("block size " + std::to_string (blockSize));

    juce::AudioBuffer<float> block (signal.getNumChannels(), blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 play as 512 and then 488.
        // The last true in setSize() reuses the memory already allocated.
        const auto length = juce::jmin (blockSize, signal.getNumSamples() - start);
        block.setSize (signal.getNumChannels(), length, false, false, true);

        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, signal, ch, start, length);

        // The block's input has already been copied, so changes the callback makes to signal do
        // not reach this block; changes to parameters do.
        if (beforeBlock)
            beforeBlock (start);

        // processBlock() may leave MIDI output in the buffer, which would otherwise come back as
        // input to the next block.
        midi.clear();
        processor.processBlock (block, midi);

        // Runs before the copy back, so signal still holds the unprocessed input of this block
        // here.
        if (afterBlock)
            afterBlock (start);

        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
            signal.copyFrom (ch, start, block, ch, 0, length);
    }
}

float rms (const juce::AudioBuffer<float>& buffer, const int channel, const int start, const int numSamples)
{
    checkRange (buffer, channel, start, numSamples);
    double sum = 0.0;

    for (int n = start; n < start + numSamples; ++n)
        sum += juce::square ((double) buffer.getSample (channel, n));

    // The divisor of at least 1 makes an empty range give 0 instead of 0 / 0.
    return (float) std::sqrt (sum / juce::jmax (1, numSamples));
}

float maxAbsStep (const juce::AudioBuffer<float>& buffer, const int channel, const int start, const int numSamples)
{
    checkRange (buffer, channel, start, numSamples);
    float largest = 0.0f;

    // Starts at the second sample so that nothing before start is read; a range of 0 or 1 samples
    // gives 0.
    for (int n = start + 1; n < start + numSamples; ++n)
        largest = juce::jmax (largest, std::abs (buffer.getSample (channel, n) - buffer.getSample (channel, n - 1)));

    return largest;
}

float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const int channel,
    const int start, const int numSamples)
{
    checkRange (a, channel, start, numSamples);
    checkRange (b, channel, start, numSamples);
    float largest = 0.0f;

    for (int n = start; n < start + numSamples; ++n)
        largest = juce::jmax (largest, std::abs (a.getSample (channel, n) - b.getSample (channel, n)));

    return largest;
}

float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    // The extent comes from a alone: a smaller b throws, while extra channels or samples in a
    // larger b are ignored.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        largest = juce::jmax (largest, maxAbsDifference (a, b, ch, 0, a.getNumSamples()));

    return largest;
}

void setParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id, const float plainValue)
{
    auto& parameter = parameterOf (state, id);
    // setValueNotifyingHost() takes a normalised value from 0 to 1, so the plain value goes
    // through the parameter's own range first.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

float getParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    const auto& parameter = parameterOf (state, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}

int samplesFor (const double seconds, const double sampleRate)
{
    // Rounding matters where the product is not whole: 0.0001 s at 48000 Hz is 4.8 samples and
    // gives 5, where a plain cast would give 4.
    return (int) std::lround (seconds * sampleRate);
}
} // namespace kavex::test

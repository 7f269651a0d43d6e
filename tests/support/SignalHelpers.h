#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Small signal tools for the engine's tests: test signals, rendering a long buffer
// through a processor block by block, and the figures the tests compare.
namespace kavex::test
{
// Throws std::out_of_range unless channel and [start, start + numSamples) lie inside the
// buffer. The framework's own checks are debug-only, and the tests run in Release, where a
// fixture reading past a buffer would otherwise compare garbage without a word.
void checkRange (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples);

// One sample, bounds checked as above.
float& sampleAt (juce::AudioBuffer<float>& buffer, int channel, int index);
float sampleAt (const juce::AudioBuffer<float>& buffer, int channel, int index);

// Writes offset + amplitude * sin (2 pi f n / fs) into every channel, n counted from
// startSample, for numSamples samples (-1: to the end of the buffer).
void fillSine (juce::AudioBuffer<float>& buffer, double sampleRate, float frequencyHz, float amplitude,
    int startSample = 0, int numSamples = -1, float offset = 0.0f);

juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double sampleRate, float frequencyHz,
    float amplitude);

// Two different tones, 220 Hz at 0.5 peak on the left and 1250 Hz at 0.35 on the right,
// so that a swapped, shared or shifted channel shows.
juce::AudioBuffer<float> makeStereoTestSignal (int numSamples, double sampleRate);

// The same signal with one or two channels: its left alone for one. Other counts throw
// std::invalid_argument.
juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, double sampleRate);

// What a host does before playback: tells the processor its rate and block size, then
// calls prepareToPlay.
void prepareLikeAHost (juce::AudioProcessor& processor, double sampleRate, int maximumBlockSize);

// A layout of one input and one output bus.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

// Called with the index of the block's first sample in the long buffer.
using BlockCallback = std::function<void (int blockStart)>;

// Runs the whole of signal through processor.processBlock in consecutive blocks of at
// most blockSize samples, each copied into a buffer of its own and back, with an empty
// MidiBuffer. beforeBlock runs before each block (automation), afterBlock after it
// (observation of published values).
void renderInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& signal, int blockSize,
    const BlockCallback& beforeBlock = {}, const BlockCallback& afterBlock = {});

// Root mean square of one channel over [start, start + numSamples).
float rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples);

// Largest |x[n] - x[n - 1]| for n in (start, start + numSamples) of one channel.
float maxAbsStep (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples);

// Largest |a[n] - b[n]| of one channel over [start, start + numSamples).
float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel,
    int start, int numSamples);

// The same over every channel and sample of a.
float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

// Sets a parameter of the processor's tree in its plain units, as a host would; an unknown
// id throws std::invalid_argument.
void setParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id, float plainValue);

// The parameter's current value in plain units, snapped to its range.
float getParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id);

// Samples in the given number of seconds, rounded to the nearest sample.
int samplesFor (double seconds, double sampleRate);
} // namespace kavex::test

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The built plug-in bundles, loaded and played the way a host does it: through JUCE's own
// VST3 and LV2 hosting, never through the plug-in's classes.
namespace kavex::host_test
{
enum class Format
{
    vst3,
    lv2
};

const char* nameOf (Format format);

// The bundle folder that is loaded for the format: the build's own, unless the command
// line named another (such as one a package installed).
juce::File bundleOf (Format format);
void useBundle (Format format, const juce::File& bundle);

// A hosted instance of the built bundle of that format, its buses stereo in and out and
// prepared for the rate and block size. Fails the calling test (and returns nothing)
// when the bundle cannot be loaded.
std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (Format format, double sampleRate, int blockSize);

// The formats' hosting state, which must go before the framework shuts down.
void releaseFormats();

// Every hosted parameter shown under that name.
juce::Array<juce::AudioProcessorParameter*> parametersNamed (juce::AudioPluginInstance& instance, const juce::String& name);

// The product's parameter of that name. The LV2 host lists its `enabled` port as a second
// "Bypass": the product's own is the one that is not the host's bypass parameter.
juce::AudioProcessorParameter* findProductParameter (juce::AudioPluginInstance& instance, const juce::String& name);

// Called with the index of the block's first sample, before the block is played.
using BlockCallback = std::function<void (int blockStart)>;

// Plays signal through the instance in blocks of blockSize (the last one shorter), each
// block in a buffer of its own, and returns what came out. Queued messages are dispatched
// after each block, as a host's message thread runs beside its audio thread.
juce::AudioBuffer<float> playThrough (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& signal, int blockSize,
    const BlockCallback& beforeBlock = {});

// How many samples n in [from, to) of either channel differ from input[n - delay].
int countDifferences (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int delay, int from, int to);
} // namespace kavex::host_test

/*
 * Finds the plug-in in a bundle folder through JUCE's hosting, creates an instance ready to play
 * and runs buffers through it block by block. The format objects and bundle paths are shared by
 * the whole process and have no lock. A path must be replaced before the load that should use it;
 * the formats come into being with the first load and are dropped by releaseFormats, which main
 * calls after the tests while the framework still runs.
 */
#include "HostedPlugin.h"

#include "support/GuiHelpers.h"

#include <gtest/gtest.h>

namespace kavex::host_test
{
namespace
{
// Empty until formatFor needs them: as plain static objects they would be constructed before main
// has started the framework.
std::unique_ptr<juce::VST3PluginFormat> vst3Format;
std::unique_ptr<juce::LV2PluginFormat> lv2Format;
juce::File vst3Bundle{ KAVEX_BUILT_VST3 };
juce::File lv2Bundle{ KAVEX_BUILT_LV2 };

// The reference holds until releaseFormats; a call after that would create a new format object.
juce::AudioPluginFormat& formatFor (const Format format)
{
    if (format == Format::vst3)
    {
        if (vst3Format == nullptr)
            vst3Format = std::make_unique<juce::VST3PluginFormat>();

        return *vst3Format;
    }

    if (lv2Format == nullptr)
        lv2Format = std::make_unique<juce::LV2PluginFormat>();

    return *lv2Format;
}

// Gives an empty array, not a failure, when nothing is found; loadBuiltPlugin turns that into a
// test failure.
juce::OwnedArray<juce::PluginDescription> findBuiltPlugin (const Format format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    auto& pluginFormat = formatFor (format);

    if (format == Format::vst3)
    {
        pluginFormat.findAllTypesForFile (found, vst3Bundle.getFullPathName());
        return found;
    }

    // A scan of the bundle's LV2 folder, then the plug-in by its URI.
    const auto uris = pluginFormat.searchPathsForPlugins (juce::FileSearchPath (lv2Bundle.getParentDirectory().getFullPathName()), false);
    // An LV2 search path names folders that contain bundles, hence the parent folder above.
    // Neighbouring bundles are scanned as well, and the URI picks out the one plug-in wanted.
    if (uris.contains (KAVEX_LV2_URI))
        pluginFormat.findAllTypesForFile (found, KAVEX_LV2_URI);

    return found;
}
} // namespace

const char* nameOf (const Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

juce::File bundleOf (const Format format)
{
    return format == Format::vst3 ? vst3Bundle : lv2Bundle;
}

// Affects later loads only; an instance that is already loaded stays as it is.
void useBundle (const Format format, const juce::File& bundle)
{
    (format == Format::vst3 ? vst3Bundle : lv2Bundle) = bundle;
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (const Format format, const double sampleRate, const int blockSize)
{
    const auto found = findBuiltPlugin (format);
    if (found.isEmpty())
    {
        ADD_FAILURE() << "no " << nameOf (format) << " plug-in found in the built bundle";
        return {};
    }

    juce::String error;
    // Only the first description is used, even if the bundle holds several plug-ins.
    auto instance = formatFor (format).createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        ADD_FAILURE() << "the " << nameOf (format) << " plug-in did not load: " << error;
        return {};
    }

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout is set before prepareToPlay, as JUCE expects bus changes on an unprepared
    // processor. A refusal is recorded as a failure, but the instance is still prepared and
    // returned.
    EXPECT_TRUE (instance->setBusesLayout (stereo));

    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

void releaseFormats()
{
    vst3Format.reset();
    lv2Format.reset();
}

juce::Array<juce::AudioProcessorParameter*> parametersNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    juce::Array<juce::AudioProcessorParameter*> named;

    // The name is requested with at most 64 characters, so a longer one may come back cut and not
    // match.
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (64) == name)
            named.add (parameter);

    return named;
}

juce::AudioProcessorParameter* findProductParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    const auto named = parametersNamed (instance, name);
    auto* hostBypass = instance.getBypassParameter();

    // In the LV2 two parameters are called "Bypass" and the host's is skipped. In the VST3 the
    // single "Bypass" is also the host's, and the size of 1 lets it through.
    for (auto* parameter : named)
        if (parameter != hostBypass || named.size() == 1)
            return parameter;

    return nullptr;
}

juce::AudioBuffer<float> playThrough (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& signal, const int blockSize,
    const BlockCallback& beforeBlock)
{
    const auto numSamples = signal.getNumSamples();
    const auto numChannels = signal.getNumChannels();
    juce::AudioBuffer<float> output (numChannels, numSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, numSamples - start);
        // The last argument keeps the memory already allocated when the last block is shorter:
        // 12000 samples in blocks of 512 end with one of 224.
        block.setSize (numChannels, length, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, signal, ch, start, length);

        // Runs before processBlock, so a parameter set in the callback is already waiting when
        // this block is processed.
        if (beforeBlock)
            beforeBlock (start);

        midi.clear();
        // Works in place: block holds the input before the call and the output after it.
        instance.processBlock (block, midi);

        for (int ch = 0; ch < numChannels; ++ch)
            output.copyFrom (ch, start, block, ch, 0, length);

        kavex::test::dispatchPendingMessages();
    }

    return output;
}

int countDifferences (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, const int delay, const int from, const int to)
{
    int differences = 0;

    // The comparison is exact, with no tolerance, and a NaN counts as a difference. The caller
    // keeps from at or above delay, since n - delay would otherwise fall before the input's first
    // sample.
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        for (int n = from; n < to; ++n)
            differences += juce::exactlyEqual (output.getSample (ch, n), input.getSample (ch, n - delay)) ? 0 : 1;

    return differences;
}
} // namespace kavex::host_test

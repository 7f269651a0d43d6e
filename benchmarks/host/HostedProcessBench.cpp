/*
 * Registers four benchmarks from main, one for each pairing of plug-in format and block size. Each
 * loads a fresh instance, runs it untimed to settle it, then times processBlock on a sine signal
 * fed in pieces. The loader hands back an instance already set up and prepared, or null, which the
 * benchmark reports as an error instead of a time.
 */
#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// The built plug-in bundles hosted through JUCE's VST3 and LV2 hosting at 48 kHz, 8x,
// drive 80 %, in 512-sample blocks and in 1-sample blocks (announced as 512), so that the
// time a call costs beyond the processor's own (KavexTorvaBench's small-block figures)
// shows: the format wrapper's work and JUCE's host side of it together.
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kMaximumBlock = 512;

std::unique_ptr<juce::AudioPluginInstance> load (bool vst3)
{
    // Statics, so later loads reuse the format objects and every instance is gone before its
    // format is.
    static juce::VST3PluginFormat vst3Format;
    static juce::LV2PluginFormat lv2Format;
    juce::AudioPluginFormat& format = vst3 ? static_cast<juce::AudioPluginFormat&> (vst3Format) : lv2Format;

    // A VST3 is found by its file, an LV2 by its URI. The folder around the LV2 bundle is
    // therefore searched first, and the lookup runs only if the URI turned up there.
    juce::OwnedArray<juce::PluginDescription> found;
    if (vst3)
        format.findAllTypesForFile (found, KAVEX_BUILT_VST3);
    else if (format.searchPathsForPlugins (juce::FileSearchPath (juce::File (KAVEX_BUILT_LV2).getParentDirectory().getFullPathName()), false).contains (KAVEX_LV2_URI))
        format.findAllTypesForFile (found, KAVEX_LV2_URI);
    if (found.isEmpty())
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], kSampleRate, kMaximumBlock, error);
    if (instance == nullptr)
        return {};

    auto layout = instance->getBusesLayout();
    for (auto* buses : { &layout.inputBuses, &layout.outputBuses })
        for (auto& set : *buses)
            set = juce::AudioChannelSet::stereo();
    instance->setBusesLayout (layout);

    // Values are normalised from 0 to 1, so 1.0 is the top of the Quality range. Parameters are
    // matched by display name, and the rest keep their defaults.
    for (auto* parameter : instance->getParameters())
    {
        if (parameter->getName (64) == "Quality")
            parameter->setValueNotifyingHost (1.0f);
        else if (parameter->getName (64) == "Drive")
            parameter->setValueNotifyingHost (0.8f);
    }
    instance->prepareToPlay (kSampleRate, kMaximumBlock);
    return instance;
}

void benchmarkHosted (benchmark::State& state, bool vst3, int blockSize)
{
    auto instance = load (vst3);
    if (instance == nullptr)
    {
        state.SkipWithError ("the built bundle did not load");
        return;
    }

    // processBlock works in place, so the buffer needs room for the wider of the two sides.
    const int channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    // Copied in block by block, as in the processor's own benchmark.
    juce::AudioBuffer<float> signal (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < signal.getNumSamples(); ++n)
            signal.setSample (ch, n, 0.25f * (float) std::sin (0.0576 * n + ch));
    int position = 0;
    // Refills the input that the last call overwrote. At 512 samples, 93 blocks use 47616 of the
    // 48000; a 94th would end at 48128, so it starts again from 0.
    const auto fill = [&]
    {
        if (position + blockSize > signal.getNumSamples())
            position = 0;
        for (int ch = 0; ch < juce::jmin (2, channels); ++ch)
            buffer.copyFrom (ch, 0, signal, ch, position, blockSize);
        position += blockSize;
    };

    // Untimed warm-up of 102400 samples, about 2.1 s of audio, at either block size.
    for (int done = 0; done < 200 * kMaximumBlock; done += blockSize)
    {
        fill();
        instance->processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        fill();
        // Events the plug-in left in the buffer would otherwise be input to the next call.
        midi.clear();
        instance->processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }

    // Inverted rate, so time per sample: 51.2 µs for a 512-sample block shows as 100 ns.
    state.counters["per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    instance->releaseResources();
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Captured by value, because the lambda runs only after these loops have ended.
    for (const bool vst3 : { true, false })
        for (const int blockSize : { 1, kMaximumBlock })
            benchmark::RegisterBenchmark ((juce::String (vst3 ? "HostedVST3" : "HostedLV2") + "/8x/" + juce::String (blockSize)).toRawUTF8(), [vst3, blockSize] (benchmark::State& state)
                { benchmarkHosted (state, vst3, blockSize); })
                ->Unit (benchmark::kMicrosecond);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

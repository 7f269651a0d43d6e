#include "RenderJob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cmath>

// The file renderer as a user runs it, short of starting the process: a 48 kHz stereo
// 24-bit WAV of 60 s read (from a warm cache after the first iteration), rendered at a
// fixed oversampling factor in the default 512-sample blocks and written as 24-bit WAV, on
// one thread. The counter
// "audio_s_per_s" is the seconds of audio rendered per second of wall time.
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr double kSeconds = 60.0;

// Written once per factor into a folder of its own that goes with it.
class RenderFiles
{
public:
    RenderFiles()
    {
        folder.createDirectory();
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (input);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), kSampleRate, 2, 24, {}, 0));
        stream.release();

        juce::AudioBuffer<float> block (2, 4800);
        juce::Random random (7);
        for (int start = 0; start < (int) (kSeconds * kSampleRate); start += block.getNumSamples())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < block.getNumSamples(); ++n)
                    block.setSample (ch, n, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (start + n) / kSampleRate + ch) + 0.01f * (random.nextFloat() - 0.5f));
            writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
        }
    }

    ~RenderFiles() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kavex-render-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    juce::File input = folder.getChildFile ("in.wav"), output = folder.getChildFile ("out.wav");
};

void benchmarkRenderFile (benchmark::State& state, const char* quality)
{
    const RenderFiles files;
    kavex::render::RenderOptions options;
    options.input = files.input;
    options.output = files.output;
    options.quiet = true;
    options.settings = { { kavex::render::SettingStep::Kind::set, juce::String ("quality=") + quality },
        { kavex::render::SettingStep::Kind::set, "drive=80" } };
    const std::atomic<int> noInterrupt{ 0 };

    for (auto _ : state)
    {
        const auto outcome = kavex::render::runRenderJob (options, noInterrupt, {});
        if (outcome.exitCode != kavex::render::kExitDone)
            state.SkipWithError (outcome.message.toRawUTF8());
    }

    state.counters["audio_s_per_s"] = benchmark::Counter (kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE (benchmarkRenderFile, 2x, "2x")->Name ("RenderFile/2x")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (benchmarkRenderFile, 8x, "8x")->Name ("RenderFile/8x")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
} // namespace

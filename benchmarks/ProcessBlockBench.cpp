#include "PluginProcessor.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/VectorMath.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

// processBlock of the real processor at 48 kHz in 512-sample stereo blocks, drive 80 %,
// mix 100 %, at each fixed oversampling factor, against a floor: the same oversampler
// with nothing inside but the saturator's two-tanh curve, written with std::tanh. A second
// floor uses the chain's own vectorised curve, so that the chain's cost beyond the
// oversampler and the curve shows too. The chain's own half-band filters with the same
// curve run on their own too, on the vector kernel and on the scalar one: the kernel the
// chain is measured against. The chain also runs with the drive moving in every block, in
// small blocks (a fixed cost per call shows there), and on a silent track 5 s after its
// signal stopped. The chain's ratios to its kernel and to the floor are also measured
// with the three run in turns, which the machine's load moves far less. After the table
// the binary prints each factor's time per stereo sample and the ratios between them.
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr float kDrive = 0.8f;
constexpr int kSignalBlocks = 64; // 0.68 s of input, cycled through

struct Factor
{
    const char* label;
    int qualityChoice; // the "quality" choice index, also the oversampler's stage count
};

constexpr Factor kFactors[] = { { "2x", 1 }, { "4x", 2 }, { "8x", 3 } };

const char* const kChainPrefix = "ProcessBlock/";
const char* const kMovingChainPrefix = "ProcessBlockDriveMoving/";
const char* const kSilentChainPrefix = "ProcessBlockSilentTrack/";
const char* const kSmallBlockPrefix = "ProcessBlockSmallBlocks/";
const char* const kKernelPrefix = "OwnFiltersCurve/";
const char* const kVectorKernelSuffix = "/vector";
constexpr int kSmallBlockSizes[] = { 1, 16, 64 };
// The silent track: a second of signal, then this long of digital silence before timing.
constexpr double kSilenceBeforeTimingSeconds = 5.0;
const char* const kFloorPrefix = "OversampledTanhFloor/";
const char* const kCurveFloorPrefix = "OversampledCurveFloor/";
const char* const kMinimumStatistic = "min";
const char* const kMedianStatistic = "median";
const char* const kOfSettledCounter = "of_settled";
const char* const kCallCostCounter = "call_ns";
const char* const kCallCostPrefix = "ProcessBlockCallCost/";
const char* const kBesidePrefix = "ProcessBlockBesideKernelAndFloor/";
const char* const kOfKernelCounter = "of_kernel";
const char* const kOfFloorCounter = "of_floor";

// A 440 Hz sine at -12 dBFS with a little noise, a different phase on each side. Every
// iteration copies the next block of it into the buffer, floor and chain alike.
class TestSignal
{
public:
    TestSignal()
        : signal (2, kSignalBlocks * kBlockSize)
    {
        juce::Random random (12345);
        const auto peak = juce::Decibels::decibelsToGain (-12.0f);

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < signal.getNumSamples(); ++n)
            {
                const auto phase = juce::MathConstants<double>::twoPi * 440.0 * n / kSampleRate + 0.7 * ch;
                const auto noise = 0.01f * (2.0f * random.nextFloat() - 1.0f);
                signal.setSample (ch, n, peak * (float) std::sin (phase) + noise);
            }
    }

    void fillNextBlock (juce::AudioBuffer<float>& buffer) noexcept
    {
        const int numSamples = buffer.getNumSamples();
        if (position + numSamples > signal.getNumSamples())
            position = 0;

        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, signal, ch, position, numSamples);

        position += numSamples;
    }

private:
    juce::AudioBuffer<float> signal;
    int position = 0;
};

double minimum (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element (values.begin(), values.end());
}

// The median of the paired benchmarks' turns; reorders values.
double median (std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) (values.size() / 2), values.end());
    return values[values.size() / 2];
}

void setPerSampleCounter (benchmark::State& state, int blockSize = kBlockSize)
{
    state.counters["per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void setParameter (KavexTorvaAudioProcessor& processor, const char* id, float plainValue)
{
    auto* const parameter = processor.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

//==============================================================================
enum class ChainCase
{
    settled,
    silentTrack
};

// The measured settings at a fixed factor. A host announces its largest block and may then
// send smaller ones.
void prepareForTheChain (KavexTorvaAudioProcessor& processor, int qualityChoice)
{
    setParameter (processor, "quality", (float) qualityChoice);
    setParameter (processor, "drive", 100.0f * kDrive);
    setParameter (processor, "mix", 100.0f);
    processor.prepareToPlay (kSampleRate, kBlockSize);
}

void benchmarkChain (benchmark::State& state, int qualityChoice, ChainCase chainCase, int blockSize = kBlockSize)
{
    KavexTorvaAudioProcessor processor;
    prepareForTheChain (processor, qualityChoice);

    TestSignal signal;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Past the switch away from 8x after prepareToPlay, its crossfade and the auto gain's
    // settling: steady state only.
    for (int done = 0; done < 200 * kBlockSize; done += blockSize)
    {
        signal.fillNextBlock (buffer);
        processor.processBlock (buffer, midi);
    }

    if (chainCase == ChainCase::silentTrack)
        for (int done = 0; done < (int) (kSilenceBeforeTimingSeconds * kSampleRate); done += blockSize)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }

    for (auto _ : state)
    {
        if (chainCase == ChainCase::silentTrack)
            buffer.clear();
        else
            signal.fillNextBlock (buffer);

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getWritePointer (0));
        benchmark::ClobberMemory();
    }

    setPerSampleCounter (state, blockSize);
}

// The drive moving in every block against the same chain settled, measured in pairs: two
// processors on the same signal, one with the drive held and one with it moving, run in
// turns of a few blocks each, and each turn timed. Both turns of a pair meet the same
// machine load, which on a shared machine moves by more than the difference between them;
// the ratio is the median of the pairs' ratios. The time reported is the moving turns'.
void benchmarkDriveMovingPaired (benchmark::State& state, int qualityChoice)
{
    constexpr int kBlocksPerTurn = 4;
    KavexTorvaAudioProcessor settled, moving;
    for (auto* processor : { &settled, &moving })
        prepareForTheChain (*processor, qualityChoice);

    TestSignal settledSignal, movingSignal;
    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;

    for (int done = 0; done < 200 * kBlockSize; done += kBlockSize)
        for (auto [processor, signal] : { std::pair{ &settled, &settledSignal }, std::pair{ &moving, &movingSignal } })
        {
            signal->fillNextBlock (buffer);
            processor->processBlock (buffer, midi);
        }

    // Two drives either side of the steady one, far enough apart that the smoothed values
    // never reach their target within a block.
    bool upper = false;
    const auto turn = [&] (KavexTorvaAudioProcessor& processor, TestSignal& signal, bool moveDrive)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < kBlocksPerTurn; ++b)
        {
            if (moveDrive)
            {
                upper = ! upper;
                setParameter (processor, "drive", 100.0f * kDrive + (upper ? 2.0f : -2.0f));
            }
            signal.fillNextBlock (buffer);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getWritePointer (0));
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    };

    std::vector<double> ratios;
    for (auto _ : state)
    {
        const auto settledTime = turn (settled, settledSignal, false);
        const auto movingTime = turn (moving, movingSignal, true);
        ratios.push_back (movingTime / settledTime);
        state.SetIterationTime (movingTime / kBlocksPerTurn);
    }

    state.counters[kOfSettledCounter] = median (ratios);
    setPerSampleCounter (state);
}

// The fixed cost of a call, measured in pairs: one processor takes a 512-sample block and
// another the next 512 samples as 1-sample blocks, in turns, each turn timed. The 1-sample
// turn's time less the 512-sample one's, per call, is what a call costs beyond its sample;
// the figure is the median over the pairs, which met the same machine load. The time
// reported is the 1-sample turns' per sample.
void benchmarkCallCostPaired (benchmark::State& state, int qualityChoice)
{
    KavexTorvaAudioProcessor whole, split;
    for (auto* processor : { &whole, &split })
        prepareForTheChain (*processor, qualityChoice);

    TestSignal wholeSignal, splitSignal;
    juce::AudioBuffer<float> block (2, kBlockSize), sample (2, 1), samples (2, kBlockSize);
    juce::MidiBuffer midi;

    const auto processSplit = [&]
    {
        splitSignal.fillNextBlock (samples);
        for (int n = 0; n < kBlockSize; ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
                sample.setSample (ch, 0, samples.getSample (ch, n));
            split.processBlock (sample, midi);
            benchmark::DoNotOptimize (sample.getWritePointer (0));
        }
        benchmark::ClobberMemory();
    };
    const auto processWhole = [&]
    {
        wholeSignal.fillNextBlock (block);
        whole.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getWritePointer (0));
        benchmark::ClobberMemory();
    };

    for (int done = 0; done < 200; ++done)
    {
        processWhole();
        processSplit();
    }

    const auto timed = [] (const auto& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    };

    std::vector<double> costs;
    for (auto _ : state)
    {
        const auto wholeTime = timed (processWhole);
        const auto splitTime = timed (processSplit);
        costs.push_back ((splitTime - wholeTime) / kBlockSize);
        state.SetIterationTime (splitTime);
    }

    state.counters[kCallCostCounter] = median (costs) * 1.0e9;
    setPerSampleCounter (state);
}

// The floor: JUCE's oversampler with the saturator's two-tanh curve inside, written with
// std::tanh, or with the chain's own vectorised curve.
class FloorRig
{
public:
    FloorRig (int stages, bool chainCurve)
        : oversampler (2, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, true),
          useChainCurve (chainCurve)
    {
        oversampler.initProcessing (kBlockSize);
    }

    void block()
    {
        signal.fillNextBlock (buffer);
        juce::dsp::AudioBlock<float> audio (buffer);
        auto up = oversampler.processSamplesUp (audio);

        for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
        {
            auto* const data = up.getChannelPointer (ch);

            if (useChainCurve)
                kavex::applySaturationCurve (data, (int) up.getNumSamples(), k, k * bias);
            else
                for (size_t i = 0; i < up.getNumSamples(); ++i)
                    data[i] = std::tanh (k * (data[i] + bias)) - offset;
        }

        oversampler.processSamplesDown (audio);
        benchmark::DoNotOptimize (buffer.getWritePointer (0));
        benchmark::ClobberMemory();
    }

private:
    juce::dsp::Oversampling<float> oversampler;
    bool useChainCurve;
    TestSignal signal;
    juce::AudioBuffer<float> buffer{ 2, kBlockSize };
    const float k = 17.0f * kDrive + 1.5f;
    const float bias = 0.18f * (kDrive - 0.5f);
    const float offset = std::tanh (k * bias);
};

// The kernel the chain is measured against: the chain's curve through the project's own
// half-band filters, on the vector kernel or on the scalar one that CPUs without a known
// vector unit run.
class KernelRig
{
public:
    KernelRig (int stages, kavex::dsp::HalfBandOversampler::Kernel kernel)
        : oversampler (2, stages, kernel)
    {
        oversampler.prepare (kBlockSize);
    }

    void block()
    {
        signal.fillNextBlock (buffer);
        const auto up = oversampler.processSamplesUp (buffer.getArrayOfReadPointers(), kBlockSize);
        for (int ch = 0; ch < 2; ++ch)
            kavex::applySaturationCurve (up[(size_t) ch], kBlockSize * oversampler.getFactor(), k, k * bias);
        oversampler.processSamplesDown (buffer.getArrayOfWritePointers(), kBlockSize);
        benchmark::DoNotOptimize (buffer.getWritePointer (0));
        benchmark::ClobberMemory();
    }

private:
    kavex::dsp::HalfBandOversampler oversampler;
    TestSignal signal;
    juce::AudioBuffer<float> buffer{ 2, kBlockSize };
    const float k = 17.0f * kDrive + 1.5f;
    const float bias = 0.18f * (kDrive - 0.5f);
};

void benchmarkFloor (benchmark::State& state, int stages, bool chainCurve)
{
    FloorRig rig (stages, chainCurve);
    for (auto _ : state)
        rig.block();
    setPerSampleCounter (state);
}

void benchmarkOwnFilters (benchmark::State& state, int stages, kavex::dsp::HalfBandOversampler::Kernel kernel)
{
    KernelRig rig (stages, kernel);
    for (auto _ : state)
        rig.block();
    setPerSampleCounter (state);
}

// The settled chain against its kernel and against the floor, measured in turns: a few
// blocks of each, each turn timed, so that the three meet the same machine load. Taken in
// benchmarks of their own, moments apart, their ratios move with the load by a tenth and
// more. The ratios are the medians over the turns; the time reported is the chain's.
void benchmarkBesideKernelAndFloor (benchmark::State& state, int qualityChoice)
{
    constexpr int kBlocksPerTurn = 4;
    KavexTorvaAudioProcessor processor;
    prepareForTheChain (processor, qualityChoice);
    TestSignal signal;
    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    const auto chainBlock = [&]
    {
        signal.fillNextBlock (buffer);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getWritePointer (0));
        benchmark::ClobberMemory();
    };
    KernelRig kernel (qualityChoice, kavex::dsp::HalfBandOversampler::Kernel::vector);
    FloorRig floor (qualityChoice, false);

    // Past the switch away from 8x after prepareToPlay, its crossfade and the auto gain's
    // settling, as in the chain's own benchmark.
    for (int done = 0; done < 200; ++done)
        chainBlock();

    const auto turn = [] (const auto& block)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < kBlocksPerTurn; ++b)
            block();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    };

    const auto kernelBlock = [&kernel]
    { kernel.block(); };
    const auto floorBlock = [&floor]
    { floor.block(); };
    std::vector<double> ofKernel, ofFloor;
    for (auto _ : state)
    {
        const auto chainTime = turn (chainBlock);
        ofKernel.push_back (chainTime / turn (kernelBlock));
        ofFloor.push_back (chainTime / turn (floorBlock));
        state.SetIterationTime (chainTime / kBlocksPerTurn);
    }

    state.counters[kOfKernelCounter] = median (ofKernel);
    state.counters[kOfFloorCounter] = median (ofFloor);
    setPerSampleCounter (state);
}

void benchmarkConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        KavexTorvaAudioProcessor processor;
        benchmark::DoNotOptimize (&processor);
    }
}

void benchmarkPrepareToPlay (benchmark::State& state)
{
    KavexTorvaAudioProcessor processor;

    for (auto _ : state)
    {
        processor.prepareToPlay (kSampleRate, kBlockSize);
        benchmark::ClobberMemory();
    }
}

//==============================================================================
// The console table, reduced to the median and the fastest of the repetitions and shown
// in the order of registration once all have run (the repetitions run interleaved),
// followed by the summary from the fastest real time of each chain and floor benchmark.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            const auto isRun = run.run_type == Run::RT_Iteration;
            const auto isMinimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == kMinimumStatistic;

            if (isRun || isMinimum || run.aggregate_name == kMedianStatistic)
                shownRuns.push_back (run);

            // The paired figures: the median of the repetitions' medians.
            for (const auto* counter : { kOfSettledCounter, kCallCostCounter, kOfKernelCounter, kOfFloorCounter })
            {
                const auto found = run.counters.find (counter);
                if (found != run.counters.end() && (isRun || run.aggregate_name == kMedianStatistic))
                    pairedFigures[run.run_name.function_name + (counter == kOfFloorCounter ? "/" + std::string (counter) : "")] = found->second.value;
            }

            if (run.error_occurred || run.iterations == 0 || ! (isRun || isMinimum))
                continue;

            const auto nsPerSample = run.real_accumulated_time * 1.0e9 / ((double) run.iterations * blockSizeOf (run.run_name.function_name));
            const auto found = fastest.find (run.run_name.function_name);

            if (found == fastest.end() || nsPerSample < found->second)
                fastest[run.run_name.function_name] = nsPerSample;
        }
    }

    void Finalize() override
    {
        std::stable_sort (shownRuns.begin(), shownRuns.end(), [] (const Run& a, const Run& b)
            { return a.family_index < b.family_index; });
        ConsoleReporter::ReportRuns (shownRuns);
        printSummary (GetOutputStream());
        ConsoleReporter::Finalize();
    }

private:
    static int blockSizeOf (const std::string& name)
    {
        if (name.rfind (kSmallBlockPrefix, 0) == 0)
            return std::stoi (name.substr (name.find_last_of ('/') + 1));
        return kBlockSize;
    }

    double fastestOf (const std::string& name) const
    {
        const auto found = fastest.find (name);
        return found != fastest.end() ? found->second : 0.0;
    }

    void printSummary (std::ostream& out) const
    {
        struct Figures
        {
            const char* label;
            double chain, floor, curveFloor, movingChain;
        };
        std::vector<Figures> measured;

        for (const auto& factor : kFactors)
        {
            const auto chain = fastest.find (kChainPrefix + std::string (factor.label));
            const auto floor = fastest.find (kFloorPrefix + std::string (factor.label));
            const auto curveFloor = fastest.find (kCurveFloorPrefix + std::string (factor.label));
            const auto moving = fastest.find (kMovingChainPrefix + std::string (factor.label));

            if (chain != fastest.end() && floor != fastest.end() && curveFloor != fastest.end())
                measured.push_back ({ factor.label, chain->second, floor->second, curveFloor->second, moving != fastest.end() ? moving->second : 0.0 });
        }

        if (measured.empty())
            return;

        char line[160];
        out << "\nns per stereo sample, fastest repetition (48 kHz, 512-sample blocks, drive 80 %)\n";

        for (const auto& figures : measured)
        {
            std::snprintf (line, sizeof (line), "%s: chain %.2f ns, floor %.2f ns, floor with the chain's curve %.2f ns\n",
                figures.label, figures.chain, figures.floor, figures.curveFloor);
            out << line;
        }

        for (const auto& figures : measured)
        {
            std::snprintf (line, sizeof (line), "ratio %s: %.2f (against the floor with the chain's curve: %.2f)\n",
                figures.label, figures.chain / figures.floor, figures.chain / figures.curveFloor);
            out << line;
        }

        for (const auto& figures : measured)
            if (figures.movingChain > 0.0)
            {
                const auto paired = pairedFigures.find (kMovingChainPrefix + std::string (figures.label));
                std::snprintf (line, sizeof (line), "%s with the drive moving: chain %.2f ns, ratio %.2f, %.2f of the settled chain measured beside it\n",
                    figures.label, figures.movingChain, figures.movingChain / figures.floor, paired != pairedFigures.end() ? paired->second : 0.0);
                out << line;
            }

        for (const auto& figures : measured)
        {
            const auto kernel = fastestOf (kKernelPrefix + std::string (figures.label) + kVectorKernelSuffix);
            const auto silent = fastestOf (kSilentChainPrefix + std::string (figures.label));
            if (kernel > 0.0)
            {
                std::snprintf (line, sizeof (line), "%s: chain %.2f of the kernel (own filters and curve, %.2f ns)\n", figures.label, figures.chain / kernel, kernel);
                out << line;
            }
            const auto beside = pairedFigures.find (kBesidePrefix + std::string (figures.label));
            const auto besideFloor = pairedFigures.find (kBesidePrefix + std::string (figures.label) + "/" + kOfFloorCounter);
            if (beside != pairedFigures.end() && besideFloor != pairedFigures.end())
            {
                std::snprintf (line, sizeof (line), "%s: chain %.2f of the kernel and %.3f of the floor, measured beside them\n", figures.label, beside->second, besideFloor->second);
                out << line;
            }
            if (silent > 0.0)
            {
                std::snprintf (line, sizeof (line), "%s on a silent track, %.0f s after the signal: %.2f ns, %.3f of the signal's\n",
                    figures.label, kSilenceBeforeTimingSeconds, silent, silent / figures.chain);
                out << line;
            }
        }

        // The fixed cost of a call: a 1-sample block's time less one sample's share of a
        // 512-sample block's, from the separate benchmarks and measured beside each other.
        for (const auto& figures : measured)
        {
            const auto paired = pairedFigures.find (kCallCostPrefix + std::string (figures.label));
            if (paired != pairedFigures.end())
            {
                std::snprintf (line, sizeof (line), "%s: fixed cost per call %.0f ns, measured beside 512-sample blocks\n", figures.label, paired->second);
                out << line;
            }
            for (const int blockSize : kSmallBlockSizes)
            {
                const auto perSample = fastestOf (kSmallBlockPrefix + std::string (figures.label) + "/" + std::to_string (blockSize));
                if (perSample <= 0.0)
                    continue;
                std::snprintf (line, sizeof (line), "%s in %d-sample blocks: %.2f ns per sample, %.2f of 512-sample blocks", figures.label, blockSize, perSample, perSample / figures.chain);
                out << line;
                if (blockSize == 1)
                {
                    std::snprintf (line, sizeof (line), ", fixed cost per call %.0f ns", perSample - figures.chain);
                    out << line;
                }
                out << "\n";
            }
        }
    }

    std::vector<Run> shownRuns;
    std::map<std::string, double> fastest;
    std::map<std::string, double> pairedFigures;
};
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameter tree starts a timer; give it a message manager to belong to.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    for (const auto& factor : kFactors)
    {
        const auto choice = factor.qualityChoice;
        benchmark::RegisterBenchmark ((kChainPrefix + std::string (factor.label)).c_str(), [choice] (benchmark::State& state)
            { benchmarkChain (state, choice, ChainCase::settled); })
            ->Unit (benchmark::kMicrosecond)
            ->ComputeStatistics (kMinimumStatistic, minimum);
        benchmark::RegisterBenchmark ((kMovingChainPrefix + std::string (factor.label)).c_str(), [choice] (benchmark::State& state)
            { benchmarkDriveMovingPaired (state, choice); })
            ->Unit (benchmark::kMicrosecond)
            ->UseManualTime()
            ->ComputeStatistics (kMinimumStatistic, minimum);
        benchmark::RegisterBenchmark ((kSilentChainPrefix + std::string (factor.label)).c_str(), [choice] (benchmark::State& state)
            { benchmarkChain (state, choice, ChainCase::silentTrack); })
            ->Unit (benchmark::kMicrosecond)
            ->ComputeStatistics (kMinimumStatistic, minimum);
        // The manual time counts one of the chain's blocks per turn, about a thirtieth of
        // the wall time at 8x: a shorter minimum still gives some eight hundred turns.
        benchmark::RegisterBenchmark ((kBesidePrefix + std::string (factor.label)).c_str(), [choice] (benchmark::State& state)
            { benchmarkBesideKernelAndFloor (state, choice); })
            ->Unit (benchmark::kMicrosecond)
            ->UseManualTime()
            ->MinTime (0.05)
            ->ComputeStatistics (kMinimumStatistic, minimum);
        benchmark::RegisterBenchmark ((kCallCostPrefix + std::string (factor.label)).c_str(), [choice] (benchmark::State& state)
            { benchmarkCallCostPaired (state, choice); })
            ->Unit (benchmark::kMicrosecond)
            ->UseManualTime()
            ->ComputeStatistics (kMinimumStatistic, minimum);
        for (const int blockSize : kSmallBlockSizes)
            benchmark::RegisterBenchmark ((kSmallBlockPrefix + std::string (factor.label) + "/" + std::to_string (blockSize)).c_str(), [choice, blockSize] (benchmark::State& state)
                { benchmarkChain (state, choice, ChainCase::settled, blockSize); })
                ->Unit (benchmark::kMicrosecond)
                ->ComputeStatistics (kMinimumStatistic, minimum);
        benchmark::RegisterBenchmark ((kFloorPrefix + std::string (factor.label)).c_str(), [choice] (benchmark::State& state)
            { benchmarkFloor (state, choice, false); })
            ->Unit (benchmark::kMicrosecond)
            ->ComputeStatistics (kMinimumStatistic, minimum);
        benchmark::RegisterBenchmark ((kCurveFloorPrefix + std::string (factor.label)).c_str(), [choice] (benchmark::State& state)
            { benchmarkFloor (state, choice, true); })
            ->Unit (benchmark::kMicrosecond)
            ->ComputeStatistics (kMinimumStatistic, minimum);
    }

    for (const auto& factor : kFactors)
        for (const auto kernel : { kavex::dsp::HalfBandOversampler::Kernel::vector, kavex::dsp::HalfBandOversampler::Kernel::scalar })
        {
            const auto name = kKernelPrefix + std::string (factor.label) + (kernel == kavex::dsp::HalfBandOversampler::Kernel::vector ? kVectorKernelSuffix : "/scalar");
            const auto stages = factor.qualityChoice;
            benchmark::RegisterBenchmark (name.c_str(), [stages, kernel] (benchmark::State& state)
                { benchmarkOwnFilters (state, stages, kernel); })
                ->Unit (benchmark::kMicrosecond)
                ->ComputeStatistics (kMinimumStatistic, minimum);
        }

    // Real time: with no other timer alive, the parameter tree's timer starts and stops
    // JUCE's timer thread, which the processor's CPU time does not show.
    benchmark::RegisterBenchmark ("ProcessorConstruction", benchmarkConstruction)->Unit (benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark ("PrepareToPlay", benchmarkPrepareToPlay)->Unit (benchmark::kMicrosecond);

    // Chain and floor repetitions interleaved, so that both meet the same machine load;
    // flags given on the command line come later and win.
    std::vector<char*> arguments (argv, argv + argc);
    std::string defaults[] = { "--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true", "--benchmark_display_aggregates_only=true" };

    for (auto& flag : defaults)
        arguments.insert (arguments.begin() + 1, flag.data());

    auto numArguments = (int) arguments.size();
    arguments.push_back (nullptr);
    benchmark::Initialize (&numArguments, arguments.data());

    if (benchmark::ReportUnrecognizedArguments (numArguments, arguments.data()))
        return 1;

    // Not tabular: one header for all rows, the per-sample figure printed in the row.
    RatioReporter reporter (isatty (STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/HighwayTarget.h"
#include "support/SignalHelpers.h"

#include <cstring>
#include <string>
#include <vector>

using namespace kavex::test;

namespace
{
// A multiple of every block size below, so that the change meets each at a block start.
constexpr int kChangeAt = 49152;
constexpr int kBlockSizes[] = { 1, 16, 64, 512, 4096 };
constexpr float kSineHz = 220.0f;
constexpr float kMinus6dBFS = 0.5f;

struct ControlChange
{
    const char* id;
    float from, to;
    bool nearLinear; // drive 0 and clip 0 on either side: the sample steps can be judged
};

const ControlChange kChanges[] = {
    { "input", 0.0f, 6.0f, true },
    { "drive", 0.0f, 60.0f, false },
    { "tone", 0.0f, 80.0f, false },
    { "clip", 0.0f, 80.0f, true },
    { "output", 0.0f, -12.0f, true },
    { "mix", 100.0f, 0.0f, true },
    { "bypass", 0.0f, 1.0f, true },
};

struct Render
{
    double rate;
    int quality; // 1, 2, 3 for 2x, 4x, 8x
    ControlChange change;
    int block;
    bool changes = true; // false: the control stays at its starting value
};

int lengthFor (double rate)
{
    return kChangeAt + samplesFor (0.03, rate);
}

// A -6 dBFS 220 Hz sine at drive 0, clip 0, auto gain off, with the control at its
// starting value, changed as a host would at sample kChangeAt. The host announces its
// block size as the largest it will send.
juce::AudioBuffer<float> render (const Render& r, float value = -1.0f)
{
    KavexTorvaAudioProcessor processor;
    auto& state = processor.valueTreeState;
    setParameter (state, "quality", (float) r.quality);
    setParameter (state, "drive", 0.0f);
    setParameter (state, "clip", 0.0f);
    setParameter (state, "autoGain", 0.0f);
    setParameter (state, r.change.id, value >= -0.5f ? value : r.change.from);
    prepareLikeAHost (processor, r.rate, r.block);

    auto signal = makeSine (2, lengthFor (r.rate), r.rate, kSineHz, kMinus6dBFS);
    renderInBlocks (processor, signal, r.block, [&] (int start)
        {
            if (r.changes && start == kChangeAt)
                setParameter (state, r.change.id, r.change.to); });
    return signal;
}

float largestStepFrom (const juce::AudioBuffer<float>& buffer, int from)
{
    return juce::jmax (maxAbsStep (buffer, 0, from - 1, buffer.getNumSamples() - from + 1),
        maxAbsStep (buffer, 1, from - 1, buffer.getNumSamples() - from + 1));
}

struct RateAndQuality
{
    double rate;
    int quality;
};

class PluginProcessorControlGlide : public ::testing::TestWithParam<RateAndQuality>
{
};
} // namespace

// Every control glides sample by sample where it acts, so the host's block size does not
// change what a move sounds like.
TEST_P (PluginProcessorControlGlide, AChangeSoundsTheSameAtEveryBlockSize)
{
    const auto [rate, quality] = GetParam();
    const int from = kChangeAt - 64;

    for (const auto& change : kChanges)
    {
        const auto reference = render ({ rate, quality, change, 4096 });
        const auto peak = juce::jmax (reference.getMagnitude (0, from, reference.getNumSamples() - from),
            reference.getMagnitude (1, from, reference.getNumSamples() - from));
        ASSERT_GT (peak, 0.1f) << change.id;

        for (const int block : kBlockSizes)
        {
            const auto output = render ({ rate, quality, change, block });
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_LE (maxAbsDifference (output, reference, ch, from, output.getNumSamples() - from), 1.0e-5f * peak)
                    << change.id << " at " << block << "-sample blocks, channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndFactors, PluginProcessorControlGlide,
    ::testing::Values (RateAndQuality{ 44100.0, 1 }, RateAndQuality{ 44100.0, 2 }, RateAndQuality{ 44100.0, 3 },
        RateAndQuality{ 48000.0, 1 }, RateAndQuality{ 48000.0, 2 }, RateAndQuality{ 48000.0, 3 },
        RateAndQuality{ 96000.0, 1 }, RateAndQuality{ 96000.0, 2 }, RateAndQuality{ 96000.0, 3 }),
    [] (const auto& info)
    { return std::to_string ((int) info.param.rate) + "Hz" + std::to_string (1 << info.param.quality) + "x"; });

// On the near-linear signal a glide is no step at all: no sample moves further than the
// steady signal's own largest step before or after the change.
TEST (PluginProcessorControlGlideSteps, AGlideMakesNoStepBeyondTheSteadySignalsAtEveryBlockSize)
{
    constexpr double rate = 48000.0;
    const int steadyFrom = samplesFor (0.5, rate);

    for (const auto& change : kChanges)
    {
        if (! change.nearLinear)
            continue;

        const Render steady{ rate, 1, change, 512, false };
        const auto reference = juce::jmax (largestStepFrom (render (steady, change.from), steadyFrom), largestStepFrom (render (steady, change.to), steadyFrom));
        ASSERT_GT (reference, 0.005f) << change.id;

        for (const int block : kBlockSizes)
            EXPECT_LE (largestStepFrom (render ({ rate, 1, change, block }), kChangeAt), 1.1f * reference)
                << change.id << " at " << block << "-sample blocks";
    }
}

namespace
{
juce::uint64 hashOf (const juce::AudioBuffer<float>& buffer)
{
    // FNV-1a over the samples' bits.
    juce::uint64 hash = 1469598103934665603ull;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
        {
            juce::uint32 bits;
            const float x = buffer.getSample (ch, n);
            std::memcpy (&bits, &x, sizeof (bits));
            for (int k = 0; k < 4; ++k)
            {
                hash ^= (bits >> (8 * k)) & 0xff;
                hash *= 1099511628211ull;
            }
        }
    return hash;
}
} // namespace

// With no control moving the chain takes its settled path, one value per chunk, and the
// output is bit for bit what it was before the controls went per sample: the hashes were
// recorded from that code, with the vector kernels on SSE4 and on AVX2 (whose fused
// multiply-adds round differently).
TEST (PluginProcessorControlGlideSettled, WithNoControlMovingTheOutputIsTheEarlierChainsBitForBit)
{
    struct Case
    {
        double rate;
        int quality;
        float drive, tone, clip, output, mix;
        int block;
        juce::uint64 sse4Hash, avx2Hash;
    };
    const Case cases[] = {
        { 48000.0, 1, 30.0f, 0.0f, 20.0f, 0.0f, 100.0f, 512, 0xac60248bd02b4e53ull, 0x65e894f3cba6c5adull },
        { 48000.0, 2, 60.0f, 40.0f, 50.0f, -6.0f, 70.0f, 64, 0x0c538a0a46dc38aeull, 0xb66bf5ccf08939afull },
        { 44100.0, 3, 80.0f, -60.0f, 80.0f, 3.0f, 50.0f, 1, 0xab89ae3cc5edabb8ull, 0x10a07a17bad77aadull },
        { 96000.0, 3, 10.0f, 100.0f, 0.0f, 0.0f, 100.0f, 4096, 0xbb0eab4be590252cull, 0xeaec530beaa73e83ull },
        { 96000.0, 1, 100.0f, -100.0f, 100.0f, -12.0f, 30.0f, 16, 0xd006899cc1b4ce35ull, 0xd174b567aa8d2028ull },
    };

    int checked = 0;
    for (const auto target : { HWY_SSE4, HWY_AVX2 })
    {
        const ScopedHighwayTarget only (target);
        if (! only.isAvailable())
            continue;
        ++checked;

        for (const auto& c : cases)
        {
            KavexTorvaAudioProcessor processor;
            auto& state = processor.valueTreeState;
            setParameter (state, "quality", (float) c.quality);
            setParameter (state, "drive", c.drive);
            setParameter (state, "tone", c.tone);
            setParameter (state, "clip", c.clip);
            setParameter (state, "output", c.output);
            setParameter (state, "mix", c.mix);
            prepareLikeAHost (processor, c.rate, 512);

            auto signal = makeStereoTestSignal (samplesFor (0.3, c.rate), c.rate);
            renderInBlocks (processor, signal, c.block);
            EXPECT_EQ (hashOf (signal), target == HWY_SSE4 ? c.sse4Hash : c.avx2Hash)
                << hwy::TargetName (target) << ", " << c.rate << " Hz, quality " << c.quality << ", " << c.block << "-sample blocks";
        }
    }

    if (checked == 0)
        GTEST_SKIP() << "the recorded hashes are those of x86-64's SSE4 and AVX2";
}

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
// output is bit for bit the recorded one, with the vector kernels on SSE4 and on AVX2
// (whose fused multiply-adds round differently). The hashes were recorded again from the
// code once the tilt after the curve became the exact inverse of the one before and the
// clip's window was centred on the sample, and again once that inverse tilt ran as a block
// recursion across vector lanes, which rounds unlike the sample-by-sample loop (these
// renders moved by at most 5.8e-6, at 96 kHz 8x with the tone at 100, against the loop's):
// no model gives a render's bits.
TEST (PluginProcessorControlGlideSettled, WithNoControlMovingTheOutputIsTheRecordedOneBitForBit)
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
        { 48000.0, 1, 30.0f, 0.0f, 20.0f, 0.0f, 100.0f, 512, 0xc429d65539c48429ull, 0xfa57cad8bd80acaeull },
        { 48000.0, 2, 60.0f, 40.0f, 50.0f, -6.0f, 70.0f, 64, 0xe5d7274fbc6a9a9aull, 0x6927a23f5f3cca40ull },
        { 44100.0, 3, 80.0f, -60.0f, 80.0f, 3.0f, 50.0f, 1, 0x1a0d7d0ea658ae7eull, 0xed9479ddf52d9d75ull },
        { 96000.0, 3, 10.0f, 100.0f, 0.0f, 0.0f, 100.0f, 4096, 0xb530038e3ca244c7ull, 0xd6b5498e0246c61dull },
        { 96000.0, 1, 100.0f, -100.0f, 100.0f, -12.0f, 30.0f, 16, 0x219768c9b23c616eull, 0xfc1fc605b5f6c6dbull },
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

namespace
{
// The level in dB of channel 0 over [from, from + length).
double levelDb (const juce::AudioBuffer<float>& buffer, int from, int length)
{
    return juce::Decibels::gainToDecibels (rms (buffer, 0, from, length), -200.0f);
}
} // namespace

// At low level the tilt before the curve and its inverse after it cancel whatever the tone,
// also while it glides: an 8 kHz sine's level moves only between its settled levels at the
// glide's ends (the band shaper's bright high-band gain), and no sample steps further
// than the steady signal's own. Comparing block sizes with each other could not tell: a
// fault in the rows the glide uses would be the same at every block size.
TEST (PluginProcessorToneGlide, At8kHzTheLevelStaysBetweenTheSettledLevelsAtBothEndsOfTheGlide)
{
    constexpr float frequency = 8000.0f;
    const float minus50dBFS = juce::Decibels::decibelsToGain (-50.0f);

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int quality : { 1, 2, 3 })
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, quality " + std::to_string (quality));
            KavexTorvaAudioProcessor processor;
            auto& state = processor.valueTreeState;
            setParameter (state, "quality", (float) quality);
            setParameter (state, "drive", 0.0f);
            setParameter (state, "clip", 0.0f);
            setParameter (state, "autoGain", 0.0f);
            setParameter (state, "tone", 0.0f);
            prepareLikeAHost (processor, rate, 64);

            // Tone 0 to 80 at 0.3 s and back at 0.6 s; each glide settles within 0.2 s.
            const int up = samplesFor (0.3, rate) / 64 * 64, down = samplesFor (0.6, rate) / 64 * 64;
            auto signal = makeSine (2, samplesFor (0.9, rate), rate, frequency, minus50dBFS);
            renderInBlocks (processor, signal, 64, [&] (int start)
                {
                    if (start == up)
                        setParameter (state, "tone", 80.0f);
                    if (start == down)
                        setParameter (state, "tone", 0.0f); });

            // 10 ms windows hold 80 whole periods at each rate.
            const int window = samplesFor (0.01, rate), settle = samplesFor (0.2, rate);
            const auto atZero = levelDb (signal, up - window, window), atEighty = levelDb (signal, down - window, window);
            ASSERT_GT (atEighty - atZero, 1.0) << "the bright tone lifts 8 kHz on the band shaper's high band";
            const auto steadyStep = juce::jmax (maxAbsStep (signal, 0, up - settle, settle), maxAbsStep (signal, 0, down - settle, settle));

            for (int from = up; from + window <= signal.getNumSamples(); from += window / 10)
            {
                const auto level = levelDb (signal, from, window);
                EXPECT_GE (level, atZero - 0.5) << "at " << from;
                EXPECT_LE (level, atEighty + 0.5) << "at " << from;
            }
            EXPECT_LE (maxAbsStep (signal, 0, up, signal.getNumSamples() - up), 1.1f * steadyStep);
        }
}

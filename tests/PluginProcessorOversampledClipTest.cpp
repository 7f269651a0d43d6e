#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/EarlierChainFigures.h"
#include "support/SignalHelpers.h"
#include "support/SpectrumHelpers.h"

#include <cmath>
#include <string>

using namespace kavex::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr float kToneHz = 7000.0f;
constexpr float kMinus6dBFS = 0.5f;
constexpr float kImpulse = 1.0e-3f; // far below every clip threshold (0.32 at clip 100)
constexpr int kImpulseLength = 32768;

struct Settings
{
    int quality; // 1, 2, 3 for 2x, 4x, 8x
    float drive, clip, tone = 0.0f;
    bool autoGain = true;
};

KavexTorvaAudioProcessor& configure (KavexTorvaAudioProcessor& processor, const Settings& s)
{
    setParameter (processor.valueTreeState, "quality", (float) s.quality);
    setParameter (processor.valueTreeState, "drive", s.drive);
    setParameter (processor.valueTreeState, "clip", s.clip);
    setParameter (processor.valueTreeState, "tone", s.tone);
    setParameter (processor.valueTreeState, "autoGain", s.autoGain ? 1.0f : 0.0f);
    prepareLikeAHost (processor, kRate, kBlock);
    return processor;
}

// A steady 7 kHz sine at -6 dBFS, its worst alias read after one second.
double worstAliasDbc (const Settings& s)
{
    KavexTorvaAudioProcessor processor;
    configure (processor, s);
    const auto settle = samplesFor (1.0, kRate);
    auto signal = makeSine (2, settle + (1 << kAliasFftOrder), kRate, kToneHz, kMinus6dBFS);
    renderInBlocks (processor, signal, kBlock);
    return juce::jmax (worstNonHarmonicDbc (signal, 0, settle, kRate, kToneHz), worstNonHarmonicDbc (signal, 1, settle, kRate, kToneHz));
}

// The impulse comes once the first block's move away from 8x has crossfaded.
constexpr int kLeadIn = 4 * kBlock;

struct ImpulseResponse
{
    juce::AudioBuffer<float> samples; // from the impulse on
    int latency;

    double magnitudeDb (double frequencyHz) const
    {
        return 20.0 * std::log10 (std::abs (spectrumAt (samples, 0, 0, kImpulseLength, frequencyHz, kRate)) / kImpulse);
    }

    // The delay the phase at frequencyHz gives, in samples.
    double phaseDelay (double frequencyHz) const
    {
        const double w = juce::MathConstants<double>::twoPi * frequencyHz / kRate;
        const auto h = spectrumAt (samples, 0, 0, kImpulseLength, frequencyHz, kRate) * std::polar (1.0, w * latency);
        return latency - std::arg (h) / w;
    }
};

// Drive 0 with auto gain off is the chain's low-level linear response.
ImpulseResponse impulseResponse (Settings s)
{
    s.autoGain = false;
    KavexTorvaAudioProcessor processor;
    configure (processor, s);
    juce::AudioBuffer<float> signal (2, kLeadIn + kImpulseLength);
    signal.clear();
    sampleAt (signal, 0, kLeadIn) = sampleAt (signal, 1, kLeadIn) = kImpulse;
    renderInBlocks (processor, signal, kBlock);

    ImpulseResponse r{ juce::AudioBuffer<float> (2, kImpulseLength), processor.getLatencySamples() };
    for (int ch = 0; ch < 2; ++ch)
        r.samples.copyFrom (ch, 0, signal, ch, kLeadIn, kImpulseLength);
    return r;
}

std::string qualityName (int quality)
{
    return std::to_string (1 << quality) + "x";
}
} // namespace

// The clip runs inside the oversampled stage with its excess anti-aliased, so at 8x it no
// longer folds its harmonics back as it did at the host's rate (-37 dBc at clip 20 before).
TEST (PluginProcessorOversampledClip, AliasingAt8xStaysWithinItsBoundAtEveryClip)
{
    struct Case
    {
        float clip;
        double boundDbc;
    };
    for (const auto& c : { Case{ 20.0f, -70.0 }, Case{ 50.0f, -60.0 }, Case{ 100.0f, -50.0 } })
        EXPECT_LE (worstAliasDbc ({ 3, 30.0f, c.clip }), c.boundDbc) << "clip " << c.clip;
}

TEST (PluginProcessorOversampledClip, TheDefaultClipRaisesTheWorstAliasByAtMostThreeDecibels)
{
    for (const int quality : { 1, 2, 3 })
    {
        const auto unclipped = worstAliasDbc ({ quality, 30.0f, 0.0f });
        const auto clipped = worstAliasDbc ({ quality, 30.0f, 20.0f });
        EXPECT_LE (clipped - unclipped, 3.0) << qualityName (quality) << ": clip 0 " << unclipped << " dBc, clip 20 " << clipped << " dBc";
    }
}

// With the inverse tilt at the oversampled rate the tone still shapes the sound as it did.
TEST (PluginProcessorOversampledClip, LowLevelResponseAtEveryToneIsTheEarlierChains)
{
    const float tones[] = { -100.0f, 0.0f, 100.0f };
    for (const int quality : { 1, 2, 3 })
        for (int t = 0; t < 3; ++t)
        {
            const auto response = impulseResponse ({ quality, 0.0f, 0.0f, tones[t] });
            for (int i = 0; i < earlier::kNumResponseFrequencies; ++i)
            {
                const auto f = earlier::kResponseFrequenciesHz[i];
                EXPECT_NEAR (response.magnitudeDb (f), earlier::kLowLevelResponseDb[quality - 1][t][i], f <= 10000.0 ? 0.1 : 1.0)
                    << qualityName (quality) << ", tone " << tones[t] << ", " << f << " Hz";
            }
        }
}

// Below its threshold the clip changes nothing: no averaging delay, no droop.
TEST (PluginProcessorOversampledClip, BelowTheThresholdTheClipKeepsTheResponseAndTheLatency)
{
    for (const int quality : { 1, 2, 3 })
        for (const float tone : { -100.0f, 0.0f, 100.0f })
        {
            const auto unclipped = impulseResponse ({ quality, 0.0f, 0.0f, tone });
            for (const float clip : { 20.0f, 50.0f })
            {
                SCOPED_TRACE (qualityName (quality) + ", tone " + std::to_string ((int) tone) + ", clip " + std::to_string ((int) clip));
                const auto clipped = impulseResponse ({ quality, 0.0f, clip, tone });
                for (const double f : { 100.0, 1000.0, 5000.0, 10000.0, 14000.0, 16000.0 })
                    EXPECT_NEAR (clipped.magnitudeDb (f), unclipped.magnitudeDb (f), 0.1) << f << " Hz";

                // At tone 0 and drive 0 the chain is flat, and its phase is the latency's alone.
                if (tone == 0.0f)
                    for (const double f : { 1000.0, 5000.0 })
                        EXPECT_NEAR (clipped.phaseDelay (f), clipped.latency, 0.25) << f << " Hz";
            }
        }
}

TEST (PluginProcessorOversampledClip, HarmonicsOfA100HzSineAreTheEarlierChains)
{
    const float clips[] = { 20.0f, 50.0f };
    for (const int quality : { 1, 2, 3 })
        for (int c = 0; c < 2; ++c)
        {
            KavexTorvaAudioProcessor processor;
            configure (processor, { quality, 30.0f, clips[c], 0.0f, false });
            auto signal = makeSine (2, samplesFor (0.6, kRate), kRate, 100.0f, kMinus6dBFS);
            renderInBlocks (processor, signal, kBlock);

            const int from = samplesFor (0.2, kRate), length = samplesFor (0.4, kRate);
            for (int h = 1; h <= 5; ++h)
            {
                const auto amplitude = 2.0 * std::abs (spectrumAt (signal, 0, from, length, 100.0 * h, kRate)) / length;
                EXPECT_NEAR (20.0 * std::log10 (amplitude), earlier::kHarmonicsDb[quality - 1][c][h - 1], 0.5)
                    << qualityName (quality) << ", clip " << clips[c] << ", harmonic " << h;
            }
        }
}

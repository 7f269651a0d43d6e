#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "dsp/BandShaper.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/OutputStage.h"
#include "dsp/SaturationCurve.h"
#include "dsp/TiltFilter.h"
#include "support/EarlierChainFigures.h"
#include "support/SignalHelpers.h"
#include "support/SpectrumHelpers.h"

#include <cmath>
#include <complex>
#include <string>
#include <vector>

using namespace kavex::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr float kToneHz = 7000.0f;
constexpr float kMinus6dBFS = 0.5f;
constexpr float kImpulse = 1.0e-3f; // far below every clip threshold (0.32 at clip 100)
constexpr double kRates[] = { 44100.0, 48000.0, 96000.0 };

struct Settings
{
    int quality; // 1, 2, 3 for 2x, 4x, 8x
    float drive, clip, tone = 0.0f;
    bool autoGain = true;
    double rate = kRate;
};

KavexTorvaAudioProcessor& configure (KavexTorvaAudioProcessor& processor, const Settings& s)
{
    setParameter (processor.valueTreeState, "quality", (float) s.quality);
    setParameter (processor.valueTreeState, "drive", s.drive);
    setParameter (processor.valueTreeState, "clip", s.clip);
    setParameter (processor.valueTreeState, "tone", s.tone);
    setParameter (processor.valueTreeState, "autoGain", s.autoGain ? 1.0f : 0.0f);
    prepareLikeAHost (processor, s.rate, kBlock);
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

// The impulse comes once the first block's move away from 8x has crossfaded: 45 ms at a
// bright tone, where the joining path's inverse tilt takes 40 ms to settle.
int leadIn (double rate)
{
    return samplesFor (0.1, rate);
}

struct ImpulseResponse
{
    juce::AudioBuffer<float> samples; // from the impulse on
    int latency;
    double rate;

    double magnitudeDb (double frequencyHz) const
    {
        return 20.0 * std::log10 (std::abs (spectrumAt (samples, 0, 0, samples.getNumSamples(), frequencyHz, rate)) / kImpulse);
    }

    // The delay the phase at frequencyHz gives, in samples.
    double phaseDelay (double frequencyHz) const
    {
        const double w = juce::MathConstants<double>::twoPi * frequencyHz / rate;
        const auto h = spectrumAt (samples, 0, 0, samples.getNumSamples(), frequencyHz, rate) * std::polar (1.0, w * latency);
        return latency - std::arg (h) / w;
    }
};

// Drive 0 with auto gain off is the chain's low-level linear response. 0.7 s of it: the
// DC blocker's 50 ms time constant has died away.
ImpulseResponse impulseResponse (Settings s)
{
    s.autoGain = false;
    KavexTorvaAudioProcessor processor;
    configure (processor, s);
    const int length = samplesFor (0.7, s.rate);
    const int impulseAt = leadIn (s.rate);
    juce::AudioBuffer<float> signal (2, impulseAt + length);
    signal.clear();
    sampleAt (signal, 0, impulseAt) = sampleAt (signal, 1, impulseAt) = kImpulse;
    renderInBlocks (processor, signal, kBlock);

    ImpulseResponse r{ juce::AudioBuffer<float> (2, length), processor.getLatencySamples(), s.rate };
    for (int ch = 0; ch < 2; ++ch)
        r.samples.copyFrom (ch, 0, signal, ch, impulseAt, length);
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

namespace
{
double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

// The chain's low-level response at tone 0 from its mathematics: the curve's slope at
// drive 0, k / cosh^2 (k bias), through the DC blocker (1 - z^-1) / (1 - R z^-1); every
// other block passes the band unchanged at drive 0 and tone 0.
double toneZeroResponseDb (double frequencyHz, double rate)
{
    const auto curve = kavex::dsp::SaturationCurve::forDrive (0.0f);
    const double slope = curve.k / juce::square (std::cosh ((double) curve.kBias));
    const double r = 1.0 - kavex::dsp::OutputStage::kDcBlockerRate / rate;
    const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequencyHz / rate);
    return decibels (slope * std::abs ((1.0 - z1) / (1.0 - r * z1)));
}

// What a bright tone adds on the band shaper's high band, 1 + 0.65 tone on x - L2300 with
// L2300 its 2300 Hz one-pole: the shaper's response over its response at tone 0.
double brightHighBandGainDb (float tone, double frequencyHz, double rate)
{
    const double b = std::exp (-juce::MathConstants<double>::twoPi * kavex::dsp::BandShaper::kHighSplitHz / rate);
    const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequencyHz / rate);
    const auto low = (1.0 - b) / (1.0 - b * z1);
    return decibels (std::abs (1.0 + 0.65 * std::max (0.0, (double) tone / 100.0) * (1.0 - low)));
}

constexpr double kResponseFrequenciesHz[] = { 20, 60, 150, 320, 700, 1000, 2300, 5000, 8000, 12000, 16000, 18000, 20000 };
} // namespace

// At low level the curve is linear and the tilt after it is the exact inverse of the one
// before: neither a dark nor a bright tone colours the clean sound, but for the band
// shaper's extra gain on the high band at a bright tone. (A mirrored tilt after the curve
// left a bump of up to 10.9 dB about 320 Hz at both ends of the knob.)
TEST (PluginProcessorOversampledClip, AtLowLevelTheTiltPairLeavesOnlyTheBandShapersBrightGain)
{
    for (const double rate : kRates)
        for (const int quality : { 1, 2, 3 })
        {
            const auto flat = impulseResponse ({ quality, 0.0f, 0.0f, 0.0f, false, rate });
            for (const double f : kResponseFrequenciesHz)
                if (f <= 16000.0)
                    EXPECT_NEAR (flat.magnitudeDb (f), toneZeroResponseDb (f, rate), 0.1) << rate << " Hz, " << qualityName (quality) << ", tone 0, " << f << " Hz";

            for (const float tone : { -100.0f, -50.0f, 50.0f, 100.0f })
            {
                const auto response = impulseResponse ({ quality, 0.0f, 0.0f, tone, false, rate });
                for (const double f : kResponseFrequenciesHz)
                    if (f < 0.46 * rate)
                        EXPECT_NEAR (response.magnitudeDb (f), flat.magnitudeDb (f) + brightHighBandGainDb (tone, f, rate), f <= 16000.0 ? 0.1 : 0.3)
                            << rate << " Hz, " << qualityName (quality) << ", tone " << tone << ", " << f << " Hz";
            }
        }
}

// Below its threshold the clip changes nothing: no averaging delay, no droop; and the
// phase at tone 0 is the reported latency's alone, the clip's look-ahead included.
TEST (PluginProcessorOversampledClip, BelowTheThresholdTheClipKeepsTheResponseAndTheLatency)
{
    for (const double rate : kRates)
        for (const int quality : { 1, 2, 3 })
            for (const float tone : { 0.0f, 100.0f })
            {
                const auto unclipped = impulseResponse ({ quality, 0.0f, 0.0f, tone, false, rate });
                for (const float clip : { 20.0f, 50.0f })
                {
                    SCOPED_TRACE (std::to_string ((int) rate) + " Hz, " + qualityName (quality) + ", tone " + std::to_string ((int) tone) + ", clip " + std::to_string ((int) clip));
                    const auto clipped = impulseResponse ({ quality, 0.0f, clip, tone, false, rate });
                    for (const double f : { 100.0, 1000.0, 5000.0, 10000.0, 14000.0, 16000.0 })
                        EXPECT_NEAR (clipped.magnitudeDb (f), unclipped.magnitudeDb (f), 0.1) << f << " Hz";

                    if (tone == 0.0f)
                        for (const double f : { 1000.0, 5000.0 })
                            EXPECT_NEAR (clipped.phaseDelay (f), clipped.latency, 0.25) << f << " Hz";
                }
            }
}

namespace
{
// The same chain built from its blocks with a plain clamp at the oversampled rate in place
// of the anti-aliased clip, at drive 0, tone 0, clip 100, input and output 0 dB, auto
// gain off, mix 100: band shaper, tilt, oversampler, curve, inverse tilt, clamp, back
// down, DC blocker.
juce::AudioBuffer<float> plainClampChain (const juce::AudioBuffer<float>& input, int numStages, double rate)
{
    using namespace kavex::dsp;
    BandShaper shaper;
    TiltFilter tilt;
    InverseTiltFilter inverseTilt;
    HalfBandOversampler oversampler (2, numStages);
    OutputStage output;
    shaper.prepare ((float) rate);
    tilt.prepare ((float) rate);
    inverseTilt.prepare ((float) rate, 1 << numStages);
    oversampler.prepare (kBlock);
    output.prepare ((float) rate);

    const auto curve = SaturationCurve::forDrive (0.0f);
    const auto bands = BandShaper::gainsFor (0.0f, 0.0f);
    const std::vector<float> low (kBlock, bands.low), mid (kBlock, bands.mid), high (kBlock, bands.high);
    const float threshold = kavex::dsp::AntialiasedClip::thresholdFor (1.0f);

    auto result = input;
    juce::AudioBuffer<float> dry (2, kBlock);
    dry.clear();
    for (int start = 0; start < result.getNumSamples(); start += kBlock)
    {
        const int n = juce::jmin (kBlock, result.getNumSamples() - start);
        float* const x[] = { result.getWritePointer (0) + start, result.getWritePointer (1) + start };
        shaper.process (x, 2, n, low.data(), mid.data(), high.data());
        tilt.process (x, 2, n, 1.0f, 1.0f);
        const auto up = oversampler.processSamplesUp (x, n);
        const int m = n << numStages;
        for (int ch = 0; ch < 2; ++ch)
            curve.apply (up[(size_t) ch], m);
        inverseTilt.process (up.data(), m, 1.0f, 1.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < m; ++i)
                up[(size_t) ch][i] = juce::jlimit (-threshold, threshold, up[(size_t) ch][i]);
        oversampler.processSamplesDown (x, n);
        output.process (x, 2, nullptr, kavex::dsp::OutputStage::Settled{ 1.0f, 1.0f, 0.0f }, dry.getArrayOfReadPointers(), dry.getArrayOfReadPointers(), x, n);
    }
    return result;
}

double amplitudeAt (const juce::AudioBuffer<float>& buffer, int from, int length, double frequencyHz, double rate)
{
    return 2.0 * std::abs (spectrumAt (buffer, 0, from, length, frequencyHz, rate)) / length;
}
} // namespace

// A full-scale 7 kHz sine clipped at 100: the anti-aliased clip's fundamental is the plain
// clamp's, the averaging costing it next to nothing. (A window reaching only back to the
// previous sample gave +1.13 dB at 2x, 48 kHz.)
TEST (PluginProcessorOversampledClip, ClippedSevenKilohertzFundamentalIsThePlainClampsAtTheOversampledRate)
{
    const double bounds[] = { 0.6, 0.15, 0.05 };
    for (const double rate : kRates)
        for (const int quality : { 1, 2, 3 })
        {
            Settings s{ quality, 0.0f, 100.0f, 0.0f, false, rate };
            KavexTorvaAudioProcessor processor;
            configure (processor, s);
            const auto input = makeSine (2, samplesFor (0.4, rate), rate, kToneHz, 1.0f);
            auto clipped = input;
            renderInBlocks (processor, clipped, kBlock);
            const auto clamped = plainClampChain (input, quality, rate);

            // 700 whole periods, after the crossfade from 8x and the DC blocker's settling.
            const int from = samplesFor (0.25, rate), length = samplesFor (0.1, rate);
            const auto difference = decibels (amplitudeAt (clipped, from, length, kToneHz, rate) / amplitudeAt (clamped, from, length, kToneHz, rate));
            EXPECT_LE (std::abs (difference), bounds[quality - 1]) << rate << " Hz, " << qualityName (quality);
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

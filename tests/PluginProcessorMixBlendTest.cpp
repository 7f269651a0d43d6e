/*
 * Measures the processor's frequency response with white noise and checks that mixing dry with wet
 * bends it no more than allowed. Each measurement renders fixed noise through a fresh processor,
 * divides the averaged cross-spectrum by the input's own spectrum, and reduces the bins to one dB
 * value per band. The blend test compares curves levelled at 1 kHz, while the dry test uses
 * absolute levels. Results are matched by index, which works because the band list is computed
 * identically on every call.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "support/SignalHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <string>
#include <tuple>
#include <vector>

using namespace kavex::test;

namespace
{
constexpr int kBlock = 256;
constexpr int kFftOrder = 13; // 8192-point segments, half overlapping
constexpr int kFftSize = 1 << kFftOrder;
constexpr double kLowestHz = 20.0;
constexpr double kHighestHz = 20000.0;
constexpr int kBandsPerOctave = 6;

struct Band
{
    double lowHz, highHz;
};

// Sixth-octave bands from 20 Hz, the last one ending at 20 kHz.
std::vector<Band> bands()
{
    std::vector<Band> result;
    // Clamping the upper edge to exactly 20 kHz is what ends the loop. It gives 60 bands, the last
    // a short one from about 18.2 kHz.
    for (double low = kLowestHz; low < kHighestHz;)
    {
        const auto high = std::min (kHighestHz, low * std::pow (2.0, 1.0 / kBandsPerOctave));
        result.push_back ({ low, high });
        low = high;
    }
    return result;
}

// Renders white noise at -26 dBFS RMS (different on each side) through a processor with
// drive 0, clip 0 and auto gain off; returns input and output.
std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> renderNoise (double sampleRate, float quality, float mix)
{
    KavexTorvaAudioProcessor processor;
    for (const auto& [id, value] : { std::pair{ "quality", quality }, std::pair{ "mix", mix }, std::pair{ "drive", 0.0f },
             std::pair{ "clip", 0.0f }, std::pair{ "autoGain", 0.0f } })
        setParameter (processor.valueTreeState, id, value);
    prepareLikeAHost (processor, sampleRate, kBlock);

    juce::AudioBuffer<float> input (2, samplesFor (2.5, sampleRate));
    // The fixed seed gives every render at one rate the same noise, so differences between mixes
    // come from the processor. The generator runs on from one channel to the next, which makes the
    // sides differ.
    juce::Random random (4321);
    // Uniform noise between -a and a has an RMS of a / sqrt (3), so the peak is raised by sqrt
    // (3): an RMS of about 0.050 needs a peak of about 0.087.
    const auto amplitude = juce::Decibels::decibelsToGain (-26.0f) * std::sqrt (3.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < input.getNumSamples(); ++n)
            input.setSample (ch, n, amplitude * (2.0f * random.nextFloat() - 1.0f));

    auto output = input;
    renderInBlocks (processor, output, kBlock);
    return { std::move (input), std::move (output) };
}

// The output's response to the input in dB per band: cross-spectrum over auto-spectrum
// per bin (Hann-windowed segments, the output read back by the latency), then the power
// mean of the bins in each band.
std::vector<double> transferFunctionDb (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
    int channel, int latency, double sampleRate)
{
    juce::dsp::FFT fft (kFftOrder);
    std::vector<float> window ((size_t) kFftSize);
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) kFftSize, juce::dsp::WindowingFunction<float>::hann, false);

    // The input is real, so the bins above Nyquist only mirror those below; 4097 of the 8192 are
    // kept.
    std::vector<std::complex<double>> cross ((size_t) kFftSize / 2 + 1);
    std::vector<double> autoSpectrum (cross.size());
    std::vector<std::complex<float>> x ((size_t) kFftSize), y ((size_t) kFftSize), spectrumX (x.size()), spectrumY (x.size());

    // After the first block's move away from 8x and the filters' settling.
    const auto from = samplesFor (0.3, sampleRate);
    // The latency counts towards the end of the segment because the output is read that much later
    // and must stay inside the buffer.
    for (int start = from; start + kFftSize + latency <= input.getNumSamples(); start += kFftSize / 2)
    {
        for (int n = 0; n < kFftSize; ++n)
        {
            x[(size_t) n] = window[(size_t) n] * sampleAt (input, channel, start + n);
            y[(size_t) n] = window[(size_t) n] * sampleAt (output, channel, start + n + latency);
        }
        fft.perform (x.data(), spectrumX.data(), false);
        fft.perform (y.data(), spectrumY.data(), false);

        for (size_t k = 0; k < cross.size(); ++k)
        {
            const std::complex<double> sx (spectrumX[k]), sy (spectrumY[k]);
            // Summing complex values before taking the magnitude lets output that is unrelated to
            // the input average out, where a plain power ratio would count it as gain.
            cross[k] += sy * std::conj (sx);
            autoSpectrum[k] += std::norm (sx);
        }
    }

    std::vector<double> result;
    const auto binHz = sampleRate / kFftSize;
    for (const auto& band : bands())
    {
        double power = 0.0;
        int count = 0;
        for (auto k = (size_t) std::ceil (band.lowHz / binHz); (double) k * binHz <= band.highHz; ++k, ++count)
            power += std::norm (cross[k] / autoSpectrum[k]);
        // Low bands narrower than a bin take the nearest bin.
        if (count == 0)
        {
            // At 48 kHz the bins are 5.86 Hz apart, so the band from 20 to 22.4 Hz falls between
            // those at 17.6 and 23.4 Hz. Its lower edge, 20 / 5.86 = 3.41, rounds to bin 3.
            // Without this the mean would be 0 / 0.
            const auto k = (size_t) std::lround (band.lowHz / binHz);
            power = std::norm (cross[k] / autoSpectrum[k]);
            count = 1;
        }
        result.push_back (10.0 * std::log10 (power / count));
    }
    return result;
}

std::vector<double> responseDb (double sampleRate, float quality, float mix, int channel)
{
    const auto [input, output] = renderNoise (sampleRate, quality, mix);
    // This second processor keeps its default parameters, so the alignment relies on a latency
    // that does not change with quality or mix.
    KavexTorvaAudioProcessor probe;
    prepareLikeAHost (probe, sampleRate, kBlock);
    return transferFunctionDb (input, output, channel, probe.getLatencySamples(), sampleRate);
}

// The same relative to the band that holds 1 kHz: the curve's gain differs from the dry
// copy's even at drive 0, so the blends differ in level but must not in shape.
std::vector<double> shapeDb (double sampleRate, float quality, float mix, int channel)
{
    auto response = responseDb (sampleRate, quality, mix, channel);
    const auto allBands = bands();
    size_t reference = 0;
    // Stops at the band from about 905 to 1016 Hz.
    while (allBands[reference].highHz < 1000.0)
        ++reference;
    // Taken as a copy, since the loop below also sets the reference band itself to 0 dB.
    const auto atOneKilohertz = response[reference];
    for (auto& value : response)
        value -= atOneKilohertz;
    return response;
}

using Case = std::tuple<double /*rate*/, float /*quality*/>;

class PluginProcessorMixBlend : public ::testing::TestWithParam<Case>
{
};

TEST_P (PluginProcessorMixBlend, BlendedResponseKeepsTheWetOnesShapeWithinHalfADecibelTo20kHz)
{
    const auto [rate, quality] = GetParam();
    const auto allBands = bands();

    for (int ch = 0; ch < 2; ++ch)
    {
        // Fully wet is the yardstick, rendered once per channel. A dry path out of step with the
        // wet one would partly cancel it at some frequencies and show up as a deviation here.
        const auto wet = shapeDb (rate, quality, 100.0f, ch);
        for (const auto mix : { 25.0f, 50.0f, 75.0f })
        {
            const auto blended = shapeDb (rate, quality, mix, ch);
            double worst = 0.0;
            size_t worstBand = 0;
            for (size_t b = 0; b < allBands.size(); ++b)
                if (std::abs (blended[b] - wet[b]) > worst)
                {
                    worst = std::abs (blended[b] - wet[b]);
                    worstBand = b;
                }
            EXPECT_LE (worst, 0.5) << "mix " << mix << ", channel " << ch << ", band from " << allBands[worstBand].lowHz << " Hz";
        }
    }
}

TEST_P (PluginProcessorMixBlend, MixZeroIsFlatWithinFiveHundredthsOfADecibelTo20kHz)
{
    const auto [rate, quality] = GetParam();
    const auto allBands = bands();

    for (int ch = 0; ch < 2; ++ch)
    {
        // Not levelled at 1 kHz, so an overall gain error fails as well as a tilted curve.
        const auto dry = responseDb (rate, quality, 0.0f, ch);
        for (size_t b = 0; b < allBands.size(); ++b)
            EXPECT_NEAR (dry[b], 0.0, 0.05) << "channel " << ch << ", band " << allBands[b].lowHz << " .. " << allBands[b].highHz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndFactors, PluginProcessorMixBlend,
    ::testing::Combine (::testing::Values (44100.0, 48000.0), ::testing::Values (1.0f, 2.0f, 3.0f)),
    [] (const auto& info)
    {
        const auto quality = std::get<1> (info.param);
        // Test names may hold only letters, digits and underscores, hence the cast that drops the
        // decimals: 48000.0 with quality 2 becomes 48000Hz4x.
        return std::to_string ((int) std::get<0> (info.param)) + "Hz" + (quality == 1.0f ? "2x" : quality == 2.0f ? "4x"
                                                                                                                  : "8x");
    });
} // namespace

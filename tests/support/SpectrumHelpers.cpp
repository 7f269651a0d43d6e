/*
 * Measures rendered signals in the frequency domain and locates peaks between samples.
 * worstNonHarmonicDbc() windows a stretch, transforms it, masks the bins around DC and the
 * harmonics, and compares the strongest remaining lobe with the fundamental's. spectrumAt()
 * evaluates a single frequency directly, without an FFT, and peakPosition() works on the samples
 * themselves.
 */
#include "support/SpectrumHelpers.h"

#include "support/SignalHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace kavex::test
{
namespace
{
// The window's main lobe reaches 4 bins either side of a component.
constexpr int kLobeBins = 4;

double lobePower (const std::vector<float>& spectrum, int centre)
{
    double power = 0.0;
    // Clamped to the spectrum's ends: a centre of 2 sums bins 0 to 6.
    for (int k = juce::jmax (0, centre - kLobeBins); k <= juce::jmin ((int) spectrum.size() - 1, centre + kLobeBins); ++k)
        power += (double) spectrum[(size_t) k] * (double) spectrum[(size_t) k];
    return power;
}
} // namespace

double worstNonHarmonicDbc (const juce::AudioBuffer<float>& buffer, const int channel, const int start, const double sampleRate, const double fundamentalHz)
{
    constexpr int size = 1 << kAliasFftOrder;
    checkRange (buffer, channel, start, size);

    // Twice the FFT size, because the transform works in place and needs the room for complex
    // values.
    std::vector<float> data (2 * (size_t) size, 0.0f);
    const auto* const x = buffer.getReadPointer (channel) + start;
    for (int n = 0; n < size; ++n)
    {
        const double phase = juce::MathConstants<double>::twoPi * n / size;
        const double w = 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2.0 * phase) - 0.01168 * std::cos (3.0 * phase);
        data[(size_t) n] = (float) (w * x[n]);
    }

    juce::dsp::FFT (kAliasFftOrder).performFrequencyOnlyForwardTransform (data.data(), true);
    // Keeps the bins from DC to Nyquist, 32769 of them for 65536 points; the rest of the array is
    // not part of the spectrum.
    data.resize ((size_t) size / 2 + 1);

    const double binHz = sampleRate / size;
    std::vector<bool> harmonic (data.size(), false);
    // Starting at 0 masks DC as well. fundamentalHz must be positive, as it is the loop's step. At
    // 48000 Hz a bin is about 0.73 Hz wide, so 1000 Hz centres on bin 1365 and masks 1359 to 1371,
    // two bins beyond the lobe on each side.
    for (double f = 0.0; f < sampleRate / 2.0 + binHz; f += fundamentalHz)
    {
        const auto centre = (int) std::lround (f / binHz);
        for (int k = juce::jmax (0, centre - kLobeBins - 2); k <= juce::jmin ((int) data.size() - 1, centre + kLobeBins + 2); ++k)
            harmonic[(size_t) k] = true;
    }

    int worst = -1;
    for (int k = 0; k < (int) data.size(); ++k)
        if (! harmonic[(size_t) k] && (worst < 0 || data[(size_t) k] > data[(size_t) worst]))
            worst = k;

    const auto fundamental = lobePower (data, (int) std::lround (fundamentalHz / binHz));
    // The factor is 10 because these are powers. The window's gain and the FFT's scale are in both
    // lobes and cancel.
    return 10.0 * std::log10 (lobePower (data, worst) / fundamental);
}

std::complex<double> spectrumAt (const juce::AudioBuffer<float>& buffer, const int channel, const int start, const int numSamples, const double frequencyHz, const double sampleRate)
{
    checkRange (buffer, channel, start, numSamples);
    const auto* const x = buffer.getReadPointer (channel) + start;
    const double w = juce::MathConstants<double>::twoPi * frequencyHz / sampleRate;
    std::complex<double> sum;
    // The sum is not normalised: a sine of amplitude 0.5 over 480 samples holding whole cycles
    // gives a magnitude of about 120, amplitude times half the count.
    for (int n = 0; n < numSamples; ++n)
        sum += (double) x[n] * std::polar (1.0, -w * n);
    return sum;
}

double peakPosition (const juce::AudioBuffer<float>& buffer, const int channel)
{
    const auto* const x = buffer.getReadPointer (channel);
    int peak = 0;
    for (int n = 1; n < buffer.getNumSamples(); ++n)
        if (std::abs (x[n]) > std::abs (x[peak]))
            peak = n;

    // A peak at either end lacks a neighbour for the parabola, so its whole index is returned.
    if (peak == 0 || peak == buffer.getNumSamples() - 1)
        return peak;

    const double a = std::abs (x[peak - 1]), b = std::abs (x[peak]), c = std::abs (x[peak + 1]);
    const double curvature = a - 2.0 * b + c;
    // With magnitudes 0.5, 1 and 0.75 the curvature is -0.75 and the offset about +0.17, towards
    // the larger neighbour. Three equal values give curvature 0 and would divide by zero.
    return curvature == 0.0 ? peak : peak + 0.5 * (a - c) / curvature;
}
} // namespace kavex::test

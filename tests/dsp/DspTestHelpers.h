#pragma once

#include <cmath>
#include <complex>
#include <vector>

// Reference figures from the mathematics of one-pole filters, and sine measurements, for
// the block tests.
namespace kavex::test
{
// Response at f of the one-pole low-pass state = (1 - b) x + b state with b = e^(-2 pi fc / fs).
inline std::complex<double> onePoleResponse (double cutoffHz, double frequencyHz, double sampleRate)
{
    const double b = std::exp (-2.0 * M_PI * cutoffHz / sampleRate);
    const auto z1 = std::polar (1.0, -2.0 * M_PI * frequencyHz / sampleRate);
    return (1.0 - b) / (1.0 - b * z1);
}

inline std::vector<float> sine (double frequencyHz, double sampleRate, int numSamples, float amplitude = 0.5f)
{
    std::vector<float> x ((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
        x[(size_t) n] = amplitude * (float) std::sin (2.0 * M_PI * frequencyHz * n / sampleRate);
    return x;
}

// Amplitude of the component at f over [from, end) (a whole number of periods).
inline double amplitudeAt (const std::vector<float>& x, double frequencyHz, double sampleRate, int from)
{
    double c = 0.0, s = 0.0;
    for (size_t n = (size_t) from; n < x.size(); ++n)
    {
        c += x[n] * std::cos (2.0 * M_PI * frequencyHz * (double) n / sampleRate);
        s += x[n] * std::sin (2.0 * M_PI * frequencyHz * (double) n / sampleRate);
    }
    return 2.0 * std::hypot (c, s) / (double) (x.size() - (size_t) from);
}

inline double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}
} // namespace kavex::test

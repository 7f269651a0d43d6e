#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <complex>

// Spectral figures of rendered signals for the engine's tests.
namespace kavex::test
{
// Points of the FFT the aliasing figures are read from.
constexpr int kAliasFftOrder = 16;

// The strongest component of one channel that is not a harmonic (nor DC) of fundamentalHz
// below Nyquist, in dB re the fundamental: a 4-term Blackman-Harris window over
// 2^kAliasFftOrder samples from start, each component's power summed over its main lobe so
// that where it falls between bins does not matter.
double worstNonHarmonicDbc (const juce::AudioBuffer<float>& buffer, int channel, int start, double sampleRate, double fundamentalHz);

// The discrete-time Fourier transform of one channel's [start, start + numSamples) at
// frequencyHz, sample start taken as time 0.
std::complex<double> spectrumAt (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples, double frequencyHz, double sampleRate);

// Where the largest magnitude of one channel lies, between samples: the vertex of the
// parabola through it and its two neighbours.
double peakPosition (const juce::AudioBuffer<float>& buffer, int channel);
} // namespace kavex::test

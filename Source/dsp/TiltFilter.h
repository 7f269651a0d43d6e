#pragma once

#include "ChannelPair.h"
#include "VectorMath.h"

#include <vector>

namespace kavex::dsp
{
// Tilts the spectrum about 320 Hz: the part above is multiplied by g, the part below
// divided by it. With g = 2^(1.4 t) for a tone t of -1 .. 1 the highs rise by up to 8.4 dB
// and the lows fall as much; the InverseTiltFilter after the saturator undoes it.
class TiltFilter
{
public:
    static constexpr float kPivotHz = 320.0f;
    static constexpr float kDepthOctaves = 1.4f;

    // g for each of numSamples tone values, and 1/g beside it.
    static void computeGains (const float* tone, float* gain, float* inverseGain, int numSamples) noexcept;
    static float gainFor (float tone) noexcept;

    void prepare (float sampleRate) noexcept;
    void reset() noexcept;
    // Every state is +0: silence in gives silence out and keeps it so.
    bool isAtRest() const noexcept;

    // In place on one or two channels in the same loop, so that their recursions overlap,
    // with a gain per sample.
    void process (float* const* channels, int numChannels, int numSamples, const float* gain, const float* inverseGain) noexcept;
    // The same with one gain for the whole run.
    void process (float* const* channels, int numChannels, int numSamples, float gain, float inverseGain) noexcept;

    // The filter with its state taken out, to be stepped sample by sample in a loop that
    // runs other recursions beside it, and handed back with end. Value: a float for one
    // channel, or a ChannelPair for both side by side.
    template <typename Value>
    struct Run
    {
        float b;
        Value low;

        Value next (Value y, float gain, float inverseGain) noexcept
        {
            low = (1.0f - b) * y + b * low;
            return gain * (y - low) + low * inverseGain;
        }
    };
    Run<float> begin (int channel) const noexcept { return { b, state[channel] }; }
    void end (int channel, const Run<float>& run) noexcept { state[channel] = run.low; }
    Run<ChannelPair> beginPair() const noexcept { return { b, pairOf (state[0], state[1]) }; }
    void end (const Run<ChannelPair>& run) noexcept { state[0] = run.low[0], state[1] = run.low[1]; }

private:
    float b = 0.0f;
    float state[2]{};
};

// Undoes a TiltFilter at an oversampled rate: 1 / P with P = g - (g - 1/g) H the tilt's
// response, H standing for the base rate's 320 Hz one-pole (1 - b) / (1 - b z^-1). At this
// rate H is a feedthrough of c = (1 - b) / 2 plus (1 - c) times a bilinear one-pole of the
// base-rate one-pole's analog cutoff. The exact split of that one-pole would take
// (1 - b) / (1 + b), but c matches its response across the band better: the pair undoes
// the tilt within 0.03 dB up to 16 kHz. Its only pole, the zero of P, lies at about
// 320 / g^2 Hz: 46 Hz at tone 100, 2.2 kHz at tone -100; it is stable at every g.
class InverseTiltFilter
{
public:
    // maximumBlockSize: base-rate samples a run with gains per group takes at once.
    void prepare (float baseRate, int factor, int maximumBlockSize = kMinimumHeldGroups);
    void reset() noexcept;
    bool isAtRest() const noexcept;

    // In place on both channels, with the tilt's g and 1/g for the whole run.
    void process (float* const* channels, int numSamples, float gain, float inverseGain) noexcept;
    // The same with the tilt's gains for each group of samplesPerGain samples.
    void process (float* const* channels, int numGroups, int samplesPerGain, const float* gain, const float* inverseGain) noexcept;

    // The settled run's coefficients for the tilt's g and 1/g, with the filter's states, for
    // a call that runs the recursion beside other steps.
    kavex::SettledInverseTilt settledRun (float gain, float inverseGain) noexcept;
    // The filter's pole for the tilt's g and 1/g, per sample at this rate.
    float poleFor (float gain, float inverseGain) const noexcept;

private:
    // y = pole y' + step (x - x') + fromInput x'.
    struct Coefficients
    {
        float step, fromInput, pole;
    };
    Coefficients coefficientsFor (float gain, float inverseGain) const noexcept;

    static constexpr int kMinimumHeldGroups = 64;

    double feedthrough = 0.0, bilinearPole = 0.0, bilinearGain = 0.0; // of the stand-in for H
    float previousInput[2]{}, previousOutput[2]{};
    // The coefficients for the last constant gains, and their pole's powers.
    float cachedGain = 0.0f, cachedInverseGain = 0.0f;
    Coefficients cached{};
    InverseTiltPowers cachedPowers;
    // The coefficients of a run with gains per group, held for each sample of its group.
    std::vector<float> heldStep, heldFromInput, heldPole;
    int heldGroups = 0;
};
} // namespace kavex::dsp

#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace kavex::dsp
{
// Coefficient of a one-pole low-pass, state = (1 - b) * input + b * state, for a cutoff.
inline float onePoleCoefficient (float cutoffHz, float sampleRate) noexcept
{
    return std::exp (-juce::MathConstants<float>::twoPi * cutoffHz / sampleRate);
}

// Coefficient of a one-pole that forgets with the given time constant, stepped every
// `samplesPerStep` samples.
inline float timeConstantCoefficient (float seconds, float sampleRate, float samplesPerStep = 1.0f) noexcept
{
    return std::exp (-samplesPerStep / (seconds * sampleRate));
}

// A control value gliding towards its block target, one step per sample.
class ControlSmoother
{
public:
    static constexpr float kTimeConstantSeconds = 0.015f;
    // Closer than this (-120 dB of a control's range) the value takes its target.
    static constexpr float kSettledDistance = 1.0e-6f;

    void prepare (float sampleRate) noexcept
    {
        a = timeConstantCoefficient (kTimeConstantSeconds, sampleRate);
        oneMinusA = 1.0f - a;
    }

    void reset (float startValue) noexcept { value = startValue; }

    // Near its target a one-pole step falls below half an ulp and the value would stall
    // just short of it for ever (or, towards 0, creep on for seconds); once a step is
    // that close or no longer brings it closer, the value is the target itself, so that
    // a settled bypass or mix is exact.
    float next (float target) noexcept
    {
        const float moved = a * value + oneMinusA * target;
        const float remaining = std::abs (target - moved);
        value = remaining > kSettledDistance && remaining < std::abs (target - value) ? moved : target;
        return value;
    }

    // numSamples steps of next (target), each step's value into row when one is given.
    // The check that ends a glide is kept off the recursion: each step is the one-pole's
    // until the value takes its target, and every step after that returns the target.
    void glide (float target, float* row, int numSamples) noexcept
    {
        float v = value;
        int n = 0;
        for (; n < numSamples; ++n)
        {
            const float moved = a * v + oneMinusA * target;
            const float remaining = std::abs (target - moved);
            if (! (remaining > kSettledDistance && remaining < std::abs (target - v)))
                break;
            v = moved;
            if (row != nullptr)
                row[n] = v;
        }
        if (n < numSamples)
        {
            v = target;
            if (row != nullptr)
                std::fill (row + n, row + numSamples, target);
        }
        value = v;
    }

    float getCurrentValue() const noexcept { return value; }
    // next (target) would return the target at every step from here on.
    bool isSettledAt (float target) const noexcept { return juce::exactlyEqual (value, target); }

private:
    float value = 0.0f, a = 0.0f, oneMinusA = 1.0f;
};
} // namespace kavex::dsp

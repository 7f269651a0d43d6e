#include "dsp/TiltFilter.h"
#include "dsp/DspTestHelpers.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace kavex::test;
using kavex::dsp::InverseTiltFilter;
using kavex::dsp::TiltFilter;

namespace
{
constexpr double kRate = 48000.0;

// Steady gain of the pre tilt at tone t for a sine at f (whole periods of a 1 Hz grid).
double tiltGain (float tone, double frequencyHz)
{
    TiltFilter filter;
    filter.prepare ((float) kRate);
    const auto g = TiltFilter::gainFor (tone);
    auto x = sine (frequencyHz, kRate, (int) kRate * 2);
    float* const channels[] = { x.data() };
    filter.process (channels, 1, (int) x.size(), g, 1.0f / g);
    return amplitudeAt (x, frequencyHz, kRate, (int) kRate) / 0.5;
}

struct TiltCase
{
    float tone;
    double frequencyHz;
    double expectedDb;
};
} // namespace

TEST (TiltFilter, LowsFarBelowThePivotMoveByTwoToThePowerOnePointFour)
{
    // 8.43 dB, lows cut when the tone is bright and lifted when it is dark.
    const auto full = decibels (std::pow (2.0, 1.4));
    const TiltCase table[] = { { 1.0f, 2.0, -full }, { -1.0f, 2.0, full }, { 0.5f, 2.0, -full / 2.0 }, { 0.0f, 2.0, 0.0 } };

    for (const auto& c : table)
        EXPECT_NEAR (decibels (tiltGain (c.tone, c.frequencyHz)), c.expectedDb, 0.05) << "tone " << c.tone;
}

TEST (TiltFilter, ResponseIsTheOnePoleSplitWeightedByGAndOneOverG)
{
    // H = g (1 - L) + L / g with L the 320 Hz one-pole's exact response: towards the top of
    // the band it nears g (+8.4 dB at tone 1), short of it by the digital one-pole's leak.
    for (const auto tone : { -1.0f, 0.6f, 1.0f })
        for (const auto frequency : { 10.0, 320.0, 1000.0, 15000.0 })
        {
            const double g = std::pow (2.0, 1.4 * tone);
            const auto low = onePoleResponse (320.0, frequency, kRate);
            const auto expected = std::abs (g * (1.0 - low) + low / g);
            EXPECT_NEAR (tiltGain (tone, frequency), expected, 1.0e-3 * expected) << "tone " << tone << ", " << frequency << " Hz";
        }

    EXPECT_GT (decibels (tiltGain (1.0f, 15000.0)), 7.3);
    EXPECT_LT (decibels (tiltGain (-1.0f, 15000.0)), -7.3);
}

// After the curve, at the oversampled rate, the inverse tilt undoes the base-rate tilt's
// gain P = g (1 - L) + L / g across the band: fed a sine at the level the tilt gave it, it
// brings it back to its own. (The one-pole's plain 1 / g mirror left a bump of up to
// 10.9 dB at the pivot.)
TEST (InverseTiltFilter, UndoesTheBaseRateTiltWithinThreeHundredthsOfADecibelTo16kHz)
{
    for (const double baseRate : { 44100.0, 48000.0, 96000.0 })
        for (const int factor : { 2, 4, 8 })
            for (const auto tone : { -1.0f, -0.5f, 0.5f, 1.0f })
                for (const auto frequency : { 20.0, 320.0, 1000.0, 5000.0, 12000.0, 16000.0 })
                {
                    const double g = std::pow (2.0, 1.4 * tone);
                    const auto low = onePoleResponse (320.0, frequency, baseRate);
                    const auto tilted = std::abs (g * (1.0 - low) + low / g);

                    InverseTiltFilter filter;
                    filter.prepare ((float) baseRate, factor);
                    const double rate = baseRate * factor;
                    // Whole periods of a 10 Hz grid after a second of settling (the pole
                    // lies at 46 Hz at tone 1).
                    const int settle = (int) rate, measured = (int) (rate / 10.0);
                    auto x = sine (frequency, rate, settle + measured, (float) (0.5 * tilted));
                    std::vector<float> unused (x.size());
                    float* const channels[] = { x.data(), unused.data() };
                    const auto gain = TiltFilter::gainFor (tone);
                    filter.process (channels, (int) x.size(), gain, 1.0f / gain);

                    EXPECT_NEAR (decibels (amplitudeAt (x, frequency, rate, settle) / 0.5), 0.0, 0.03)
                        << baseRate << " Hz, " << factor << "x, tone " << tone << ", " << frequency << " Hz";
                }
}

// Its pole is the zero of the tilt's response, about 320 / g^2 Hz: the slowest state the
// oversampled stage has at a bright tone. (At a dark tone the feedthrough in the stand-in
// for the one-pole moves it down by a tenth.)
TEST (InverseTiltFilter, PoleLiesAtAboutThreeHundredTwentyHertzOverGSquared)
{
    constexpr double baseRate = 48000.0;
    struct Case
    {
        float tone;
        double tolerance; // relative
    };
    for (const int factor : { 2, 8 })
        for (const auto c : { Case{ -1.0f, 0.15 }, Case{ 0.0f, 0.01 }, Case{ 1.0f, 0.03 } })
        {
            InverseTiltFilter filter;
            filter.prepare ((float) baseRate, factor);
            const auto g = TiltFilter::gainFor (c.tone);
            const double poleHz = -std::log ((double) filter.poleFor (g, 1.0f / g)) * baseRate * factor / (2.0 * M_PI);
            const double expected = 320.0 / ((double) g * g);
            EXPECT_NEAR (poleHz, expected, c.tolerance * expected) << factor << "x, tone " << c.tone;
        }
}

TEST (TiltFilter, PerSampleGainsAreTwoToThePowerOnePointFourTimesTheTone)
{
    const float tones[] = { -1.0f, -0.3f, 0.0f, 0.25f, 1.0f };
    float gains[5], inverse[5];
    TiltFilter::computeGains (tones, gains, inverse, 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (gains[i], std::pow (2.0, 1.4 * tones[i]), 1.0e-6 * gains[i]);
        EXPECT_NEAR (inverse[i] * gains[i], 1.0f, 1.0e-6f);
    }
}

// The audio thread flushes subnormals to zero; there, once the input falls silent, the
// output must reach exact zero rather than come to rest on a tiny value, which would keep
// the meters and everything after from ever resting. (At a bright tone at 8x the pole lies
// 6.5e-4 below 1; from 0.5 down to the smallest normal float takes about 135000 samples.)
TEST (InverseTiltFilter, AfterTheSignalSilenceDecaysToExactZero)
{
    const juce::ScopedNoDenormals flushToZero;
    for (const auto tone : { -1.0f, 1.0f })
    {
        InverseTiltFilter filter;
        filter.prepare (48000.0f, 8);
        auto left = sine (1000.0, 384000.0, 400000);
        std::fill (left.begin() + 4000, left.end(), 0.0f);
        auto right = left;
        float* const channels[] = { left.data(), right.data() };
        const auto gain = TiltFilter::gainFor (tone);
        filter.process (channels, (int) left.size(), gain, 1.0f / gain);

        EXPECT_TRUE (std::all_of (left.end() - 1000, left.end(), [] (float x)
            { return x == 0.0f; }))
            << "tone " << tone << ", last sample " << left.back();
    }
}

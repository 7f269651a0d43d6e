#include "dsp/TiltFilter.h"
#include "dsp/DspTestHelpers.h"

#include <gtest/gtest.h>

using namespace kavex::test;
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

TEST (TiltFilter, PostAfterPreUndoesTheTiltAwayFromThePivotAndExactlyAtToneZero)
{
    // The inverse tilt is the same filter with 1/g. Composed they leave
    // 1 + (g - 1/g)^2 L (1 - L): 1 where L is 0 or 1, and 1 everywhere at g = 1. (Near
    // the pivot a bright or dark setting keeps a bump: the one-pole is not a perfect split.)
    for (const auto tone : { -1.0f, 0.0f, 0.4f, 1.0f })
        for (const auto frequency : { 2.0, 320.0, 3000.0, 15000.0 })
        {
            TiltFilter pre, post;
            pre.prepare ((float) kRate);
            post.prepare ((float) kRate);
            const auto g = TiltFilter::gainFor (tone), g2 = TiltFilter::gainFor (-tone);
            auto x = sine (frequency, kRate, (int) kRate * 2);
            float* const channels[] = { x.data() };
            pre.process (channels, 1, (int) x.size(), g, 1.0f / g);
            post.process (channels, 1, (int) x.size(), g2, 1.0f / g2);

            const auto low = onePoleResponse (320.0, frequency, kRate);
            const auto gd = (double) g;
            const auto expected = std::abs (1.0 + (gd - 1.0 / gd) * (gd - 1.0 / gd) * low * (1.0 - low));
            EXPECT_NEAR (amplitudeAt (x, frequency, kRate, (int) kRate) / 0.5, expected, tone == 0.0f ? 1.0e-5 : 1.0e-3 * expected)
                << "tone " << tone << ", " << frequency << " Hz";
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

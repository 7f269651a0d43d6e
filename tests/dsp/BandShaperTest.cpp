/*
 * Measures the gain of the three-band shaper and compares it with the gain that two one-pole
 * low-passes at 190 and 2300 Hz give on paper. The helper turns drive and tone into three band
 * gains, fills a per-sample row with each, shapes a test signal in place and divides its level by
 * the 0.5 it went in with. Measured and expected gain both depend on kRate, so the two must share
 * it.
 */
#include "dsp/BandShaper.h"
#include "dsp/DspTestHelpers.h"

#include <gtest/gtest.h>

using namespace kavex::test;
using kavex::dsp::BandShaper;

namespace
{
constexpr double kRate = 48000.0;

double shapedGain (float drive, float tone, double frequencyHz)
{
    BandShaper shaper;
    shaper.prepare ((float) kRate);
    const auto gains = BandShaper::gainsFor (drive, tone);
    // The first second lets the filters settle. The second one is measured, and its 48000 samples
    // hold a whole number of periods at 1000 and 10000 Hz.
    const int length = (int) kRate * 2;
    std::vector<float> low ((size_t) length, gains.low), mid ((size_t) length, gains.mid), high ((size_t) length, gains.high);
    // A sine at 0 Hz would be all zeros, so a constant 0.5 takes its place.
    auto x = frequencyHz == 0.0 ? std::vector<float> ((size_t) length, 0.5f) : sine (frequencyHz, kRate, length);
    float* const channels[] = { x.data() };
    shaper.process (channels, 1, length, low.data(), mid.data(), high.data());
    return frequencyHz == 0.0 ? x.back() / 0.5 : amplitudeAt (x, frequencyHz, kRate, (int) kRate) / 0.5;
}
} // namespace

TEST (BandShaper, GainsAtDriveZeroAndOneFollowTheThreeBands)
{
    struct Case
    {
        float drive, tone;
        double frequencyHz;
        double lowGain, midGain, highGain; // the band weights the case expects
    };
    // Drive 0: every band at 1. Drive 1: low 1.95, mid 2.8, high 3.65 (4.3 with tone +1).
    const Case table[] = {
        { 0.0f, 0.0f, 0.0, 1.0, 1.0, 1.0 },
        { 0.0f, 0.0f, 1000.0, 1.0, 1.0, 1.0 },
        { 0.0f, 0.0f, 10000.0, 1.0, 1.0, 1.0 },
        { 1.0f, 0.0f, 0.0, 1.95, 2.8, 3.65 },
        { 1.0f, 0.0f, 1000.0, 1.95, 2.8, 3.65 },
        { 1.0f, 0.0f, 10000.0, 1.95, 2.8, 3.65 },
        { 1.0f, 1.0f, 10000.0, 1.95, 2.8, 4.3 },
        { 1.0f, -1.0f, 10000.0, 1.95, 2.8, 3.65 },
    };

    for (const auto& c : table)
    {
        // H = low L190 + mid (L2300 - L190) + high (1 - L2300), the one-poles' exact responses.
        const auto l190 = onePoleResponse (190.0, c.frequencyHz, kRate);
        const auto l2300 = onePoleResponse (2300.0, c.frequencyHz, kRate);
        // At 0 Hz both responses are 1, which leaves the low weight alone: 1.95 at drive 1.
        const auto expected = std::abs (c.lowGain * l190 + c.midGain * (l2300 - l190) + c.highGain * (1.0 - l2300));
        EXPECT_NEAR (shapedGain (c.drive, c.tone, c.frequencyHz), expected, 2.0e-3 * expected)
            << "drive " << c.drive << ", tone " << c.tone << ", " << c.frequencyHz << " Hz";
    }
}

/*
 * Checks the curve in two ways: its coefficients and sample values against the tanh formula, and
 * its effect on a sine through the second harmonic. Drive sets both slope and bias, and the bias
 * makes the curve asymmetric, which is what the harmonic test measures.
 */
#include "dsp/SaturationCurve.h"
#include "dsp/DspTestHelpers.h"

#include <gtest/gtest.h>

using namespace kavex::test;
using kavex::dsp::SaturationCurve;

namespace
{
constexpr double kRate = 48000.0;

// The cosine part of the second harmonic of a 0.3-peak sine through the curve.
double secondHarmonicCosine (float drive)
{
    auto x = sine (1000.0, kRate, 4800, 0.3f);
    SaturationCurve::forDrive (drive).apply (x.data(), (int) x.size());
    double c = 0.0;
    // The 4800 samples hold 200 whole periods of 2 kHz, so the constant part and the other
    // harmonics sum to zero and only the second harmonic remains.
    for (size_t n = 0; n < x.size(); ++n)
        c += x[n] * std::cos (2.0 * M_PI * 2000.0 * (double) n / kRate);
    return 2.0 * c / (double) x.size();
}
} // namespace

TEST (SaturationCurve, SlopeAndBiasRunFromOnePointFiveToEighteenPointFive)
{
    struct Case
    {
        float drive;
        float k, bias;
    };
    // The expected kBias is the product of the two columns: at drive 1, 18.5 * 0.09 = 1.665.
    const Case table[] = { { 0.0f, 1.5f, -0.09f }, { 0.5f, 10.0f, 0.0f }, { 1.0f, 18.5f, 0.09f } };

    for (const auto& c : table)
    {
        const auto curve = SaturationCurve::forDrive (c.drive);
        EXPECT_NEAR (curve.k, c.k, 1.0e-5f) << "drive " << c.drive;
        EXPECT_NEAR (curve.kBias, c.k * c.bias, 1.0e-5f) << "drive " << c.drive;
    }
}

TEST (SaturationCurve, IsTanhOfTheBiasedSignalLessItsValueAtZero)
{
    for (const auto drive : { 0.0f, 0.3f, 0.8f })
    {
        const double k = 17.0 * drive + 1.5, bias = 0.18 * (drive - 0.5);
        std::vector<float> x{ -0.7f, -0.1f, 0.0f, 0.02f, 0.4f, 1.5f };
        // The curve overwrites its buffer, so the inputs are kept for the expected values.
        const auto input = x;
        SaturationCurve::forDrive (drive).apply (x.data(), (int) x.size());
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR (x[i], std::tanh (k * (input[i] + bias)) - std::tanh (k * bias), 2.0e-6) << "drive " << drive << ", x " << input[i];
    }
}

TEST (SaturationCurve, EvenHarmonicsVanishAtHalfDriveAndTakeTheBiasesSignEitherSide)
{
    struct Case
    {
        float drive;
        int sign; // of the second harmonic's cosine part: the bias's
    };
    const Case table[] = { { 0.5f, 0 }, { 0.2f, -1 }, { 0.35f, -1 }, { 0.65f, 1 }, { 0.8f, 1 } };

    for (const auto& c : table)
    {
        const auto h2 = secondHarmonicCosine (c.drive);
        // With zero bias the curve is odd and makes no even harmonics. Elsewhere, multiplying by
        // the sign lets one bound check both direction and size.
        if (c.sign == 0)
            EXPECT_NEAR (h2, 0.0, 1.0e-5) << "drive " << c.drive;
        else
            EXPECT_GT (h2 * c.sign, 1.0e-3) << "drive " << c.drive;
    }
}

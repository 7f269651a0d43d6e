#pragma once

namespace kavex::dsp
{
// The saturator: tanh (k (x + bias)) - tanh (k bias). k grows with the drive from 1.5 to
// 18.5; the bias makes the curve asymmetric (even harmonics) except at drive 0.5, and
// taking tanh (k bias) away keeps silence at zero.
struct SaturationCurve
{
    static constexpr float kSlopePerDrive = 17.0f;
    static constexpr float kSlopeAtZeroDrive = 1.5f;
    static constexpr float kBiasPerDrive = 0.18f;
    static constexpr float kSymmetricDrive = 0.5f;

    float k, kBias; // the slope and the slope times the bias

    static SaturationCurve forDrive (float drive) noexcept
    {
        const float k = kSlopePerDrive * drive + kSlopeAtZeroDrive;
        return { k, k * kBiasPerDrive * (drive - kSymmetricDrive) };
    }

    void apply (float* data, int numSamples) const noexcept;
};
} // namespace kavex::dsp

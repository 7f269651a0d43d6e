#include <gtest/gtest.h>

#include "dsp/AutoGain.h"

#include <cmath>
#include <vector>

using kavex::dsp::AutoGain;

namespace
{
struct RatioCase
{
    const char* name;
    float inputRms, clipRms;
    float expectedFactor;
};

class AutoGainSteadyRatio : public ::testing::TestWithParam<RatioCase>
{
};
} // namespace

// A steady input and clip level: the factor settles on their RMS ratio, held within
// 0.35 .. 2.8 (a clip output ten times quieter than its input is made up by 2.8 only).
TEST_P (AutoGainSteadyRatio, FactorSettlesOnTheClampedRmsRatio)
{
    const auto& c = GetParam();
    constexpr float kRate = 48000.0f;
    constexpr int kChannels = 2;
    const int length = (int) (3.0f * kRate); // twelve of the factor's 250 ms time constants

    AutoGain autoGain;
    autoGain.prepare (kRate, 29);
    const std::vector<float> inputPower ((size_t) length, kChannels * c.inputRms * c.inputRms);
    const std::vector<float> clipPower ((size_t) length, kChannels * c.clipRms * c.clipRms);
    std::vector<float> gain ((size_t) length);

    for (int start = 0; start < length; start += 64)
        autoGain.process (inputPower.data() + start, clipPower.data() + start, gain.data() + start, 64, kChannels);

    EXPECT_NEAR (autoGain.getFactor(), c.expectedFactor, 1.0e-3f * c.expectedFactor);
    EXPECT_NEAR (gain.back(), c.expectedFactor, 1.0e-3f * c.expectedFactor);
}

INSTANTIATE_TEST_SUITE_P (QuietAndLoudClipOutputs, AutoGainSteadyRatio,
    ::testing::Values (
        RatioCase{ "ClipTenTimesQuieter", 1.0f, 0.1f, 2.8f },
        RatioCase{ "ClipTwiceAsQuiet", 0.5f, 0.25f, 2.0f },
        RatioCase{ "ClipTwiceAsLoud", 0.1f, 0.2f, 0.5f },
        RatioCase{ "ClipTenTimesLouder", 0.03f, 0.3f, 0.35f }),
    [] (const auto& info)
    { return std::string (info.param.name); });

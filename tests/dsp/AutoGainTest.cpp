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

namespace
{
class AutoGainHandOver : public ::testing::TestWithParam<float>
{
};
} // namespace

// The start-up average hands over to the plain glide once the ratios' weight is within
// 1/4096 of 1: after ln 4096 time constants, 2.1 s, past the 50 ms measurement's own
// settling. At every rate, not stalled short of it by rounding.
TEST_P (AutoGainHandOver, StartUpAverageHandsOverToTheGlideAfterAboutTwoSeconds)
{
    const float rate = GetParam();
    constexpr int kChannels = 2, kBlock = 256;
    AutoGain autoGain;
    autoGain.prepare (rate, 40);

    const std::vector<float> inputPower (kBlock, kChannels * 0.25f), clipPower (kBlock, kChannels * 0.04f);
    std::vector<float> gain (kBlock);
    const auto run = [&] (float seconds)
    {
        for (int done = 0; done < (int) (seconds * rate); done += kBlock)
            autoGain.process (inputPower.data(), clipPower.data(), gain.data(), kBlock, kChannels);
    };

    run (1.9f);
    EXPECT_FALSE (autoGain.isPrimed());
    run (0.6f);
    EXPECT_TRUE (autoGain.isPrimed());
    // At high rates the glide's last steps round away within a few hundredths of a dB.
    EXPECT_NEAR (autoGain.getFactor(), 2.5f, 5.0e-3f * 2.5f);
}

INSTANTIATE_TEST_SUITE_P (Rates, AutoGainHandOver, ::testing::Values (22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f),
    [] (const auto& info)
    { return "At" + std::to_string ((int) info.param) + "Hz"; });

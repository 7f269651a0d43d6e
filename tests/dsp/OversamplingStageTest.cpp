#include <gtest/gtest.h>

#include "dsp/OversamplingStage.h"

#include <cmath>
#include <string>
#include <vector>

using kavex::dsp::OversamplingChoice;
using kavex::dsp::OversamplingStage;
using kavex::dsp::SaturationCurve;

namespace
{
struct SwitchCase
{
    OversamplingChoice from, to;
    double sampleRate;
    int block;
    float drive, level;
};

const char* nameOf (const OversamplingChoice choice)
{
    return choice == OversamplingChoice::x2 ? "2x" : choice == OversamplingChoice::x4 ? "4x"
                                                                                      : "8x";
}

std::vector<SwitchCase> switchCases()
{
    const OversamplingChoice factors[] = { OversamplingChoice::x2, OversamplingChoice::x4, OversamplingChoice::x8 };
    std::vector<SwitchCase> cases;

    for (const auto from : factors)
        for (const auto to : factors)
            if (from != to)
                for (const auto block : { 1, 64 })
                    cases.push_back ({ from, to, 48000.0, block, 0.8f, 0.3f });

    // The other side of the bias, and a slower and a faster rate.
    cases.push_back ({ OversamplingChoice::x4, OversamplingChoice::x2, 44100.0, 64, 0.2f, -0.4f });
    cases.push_back ({ OversamplingChoice::x2, OversamplingChoice::x8, 96000.0, 64, 0.2f, -0.4f });
    return cases;
}

class OversamplingStageSwitch : public ::testing::TestWithParam<SwitchCase>
{
};
} // namespace

// Every path brings a constant through unchanged (its half-band filters pass DC with a
// gain of 1), so before, during and after a switch the output of a constant c is the
// curve's own value for it. A path that joins from reset filters starts from zero; were it
// blended in at once, that start would show as a dip.
TEST_P (OversamplingStageSwitch, ConstantComesThroughASwitchAsTheCurvesValue)
{
    const auto& c = GetParam();
    const auto curve = SaturationCurve::forDrive (c.drive);
    const double expected = std::tanh ((double) curve.k * c.level + curve.kBias) - std::tanh ((double) curve.kBias);

    OversamplingStage stage;
    stage.prepare (c.sampleRate, 64);
    juce::AudioBuffer<float> work (2, 64);

    const int switchAt = (int) (0.3 * c.sampleRate); // after the first choice's hold
    const int settledFrom = (int) (0.1 * c.sampleRate);
    const int length = switchAt + (int) (0.05 * c.sampleRate);
    double largestDeviation = 0.0;
    int largestAt = -1;

    for (int start = 0; start < length; start += c.block)
    {
        stage.choose (start < switchAt ? c.from : c.to, c.drive);
        ASSERT_EQ ((int) stage.getActiveFactor(), (int) (start < switchAt ? c.from : c.to));

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (work.getWritePointer (ch), c.level, c.block);
        stage.process (work, c.block, curve);
        stage.advanceHold (c.block);

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < c.block; ++n)
            {
                const auto deviation = std::abs (work.getSample (ch, n) - expected);
                if (start + n >= settledFrom && deviation > largestDeviation)
                {
                    largestDeviation = deviation;
                    largestAt = start + n - switchAt;
                }
            }
    }

    EXPECT_LE (largestDeviation, 1.0e-5 * std::abs (expected)) << "worst " << largestAt << " samples after the switch";
}

INSTANTIATE_TEST_SUITE_P (EveryPair, OversamplingStageSwitch, ::testing::ValuesIn (switchCases()),
    [] (const auto& info)
    {
        const auto& c = info.param;
        return std::string (nameOf (c.from)) + "To" + nameOf (c.to) + "At" + std::to_string ((int) c.sampleRate) + "HzBlock" + std::to_string (c.block);
    });

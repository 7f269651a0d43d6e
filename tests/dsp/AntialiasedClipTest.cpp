#include "dsp/AntialiasedClip.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using kavex::dsp::AntialiasedClip;

namespace
{
float clipOnce (AntialiasedClip& clip, float x, float amount)
{
    float* const channels[] = { &x };
    clip.process (channels, 1, 1, amount);
    return x;
}

// The excess over the threshold averaged along the straight line from b to a, by the
// midpoint rule in double precision.
double meanExcessAlong (double b, double a, double threshold)
{
    constexpr int steps = 200000;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i)
    {
        const double x = b + (a - b) * (i + 0.5) / steps;
        sum += x - juce::jlimit (-threshold, threshold, x);
    }
    return sum / steps;
}
} // namespace

TEST (AntialiasedClip, HeldLevelIsLimitedToTheThresholdBlendedByTheClipAmount)
{
    struct Case
    {
        float clip, in, out;
    };
    // T = 1 - 0.68 clip; z = clip * limited + (1 - clip) * x.
    const Case table[] = {
        { 1.0f, 1.0f, 0.32f },
        { 1.0f, -5.0f, -0.32f },
        { 1.0f, 0.3f, 0.3f },
        { 0.0f, 5.0f, 5.0f },
        { 0.5f, 1.0f, 0.5f * 0.66f + 0.5f },
        { 0.5f, -0.5f, -0.5f },
    };

    for (const auto& c : table)
    {
        AntialiasedClip clip;
        clipOnce (clip, c.in, c.clip);
        EXPECT_NEAR (clipOnce (clip, c.in, c.clip), c.out, 1.0e-6f) << "clip " << c.clip << ", in " << c.in;
    }
}

TEST (AntialiasedClip, SignalBelowTheThresholdPassesExactly)
{
    for (const float amount : { 0.2f, 0.5f, 1.0f })
    {
        const float threshold = 1.0f - 0.68f * amount;
        std::vector<float> left (4096), right (4096);
        juce::Random random (3);
        for (size_t n = 0; n < left.size(); ++n)
        {
            left[n] = threshold * (2.0f * random.nextFloat() - 1.0f);
            right[n] = threshold * (2.0f * random.nextFloat() - 1.0f);
        }

        auto outLeft = left, outRight = right;
        float* const channels[] = { outLeft.data(), outRight.data() };
        AntialiasedClip clip;
        clip.process (channels, 2, (int) left.size(), amount);

        EXPECT_EQ (outLeft, left) << "clip " << amount;
        EXPECT_EQ (outRight, right) << "clip " << amount;
    }
}

// Between two samples the excess is averaged along the line joining them, whichever
// regions they lie in; the signal itself is not averaged.
TEST (AntialiasedClip, ExcessIsItsMeanAlongTheLineFromThePreviousSample)
{
    struct Case
    {
        float clip, from, to;
    };
    const Case table[] = {
        { 1.0f, 0.0f, 1.0f },   // from inside to above
        { 1.0f, 1.0f, -1.0f },  // from above to below
        { 0.5f, -0.2f, -0.9f }, // from inside to below
        { 0.5f, 0.9f, 0.5f },   // from above to inside
        { 0.5f, 0.7f, 0.9f },   // above all along
        { 0.2f, 0.9f, 0.9f + 1.0e-7f },
    };

    for (const auto& c : table)
    {
        AntialiasedClip clip;
        clipOnce (clip, c.from, c.clip);
        const double threshold = 1.0 - 0.68 * c.clip;
        const double expected = c.to - c.clip * meanExcessAlong (c.from, c.to, threshold);
        EXPECT_NEAR (clipOnce (clip, c.to, c.clip), expected, 1.0e-6) << "clip " << c.clip << ", " << c.from << " to " << c.to;
    }
}

TEST (AntialiasedClip, ChannelsKeepTheirOwnPreviousSample)
{
    AntialiasedClip stereo, mono;
    float left[] = { 0.0f, 1.0f }, right[] = { 1.0f, 1.0f };
    float* const channels[] = { left, right };
    stereo.process (channels, 2, 2, 1.0f);

    float alone[] = { 0.0f, 1.0f };
    float* const monoChannels[] = { alone };
    mono.process (monoChannels, 1, 2, 1.0f);

    EXPECT_EQ (left[1], alone[1]);
    EXPECT_NEAR (right[1], 0.32f, 1.0e-6f);
}

#include "dsp/AntialiasedClip.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using kavex::dsp::AntialiasedClip;

namespace
{
// Runs the samples through a fresh clip in one run and returns its output, which is one
// sample late: out[n + 1] belongs to in[n].
std::vector<float> clipped (std::vector<float> x, float amount)
{
    AntialiasedClip clip;
    float* const channels[] = { x.data() };
    clip.process (channels, 1, (int) x.size(), amount);
    return x;
}

double excessOver (double x, double threshold)
{
    return x - juce::jlimit (-threshold, threshold, x);
}

// The excess over the threshold averaged over the window centred on x, from the midpoint
// with the sample before to the midpoint with the sample after, along the straight lines
// between them: the midpoint rule in double precision.
double meanExcessAround (double before, double x, double after, double threshold)
{
    constexpr int steps = 100000;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i)
    {
        const double t = (i + 0.5) / steps; // along each half, from its start
        const double left = 0.5 * (before + x), right = 0.5 * (x + after);
        sum += excessOver (left + (x - left) * t, threshold) + excessOver (x + (right - x) * t, threshold);
    }
    return sum / (2.0 * steps);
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
        EXPECT_NEAR (clipped (std::vector<float> (4, c.in), c.clip)[3], c.out, 1.0e-6f) << "clip " << c.clip << ", in " << c.in;
}

TEST (AntialiasedClip, SignalBelowTheThresholdPassesExactlyOneSampleLate)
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

        EXPECT_EQ (outLeft[0], 0.0f);
        EXPECT_TRUE (std::equal (left.begin(), left.end() - 1, outLeft.begin() + 1)) << "clip " << amount;
        EXPECT_TRUE (std::equal (right.begin(), right.end() - 1, outRight.begin() + 1)) << "clip " << amount;
    }
}

// The excess is averaged over the window centred on the sample, whichever regions its
// ends and the sample lie in; the signal itself is not averaged.
TEST (AntialiasedClip, ExcessIsItsMeanOverTheWindowCentredOnTheSample)
{
    struct Case
    {
        float clip, before, x, after;
    };
    const Case table[] = {
        { 1.0f, 0.0f, 1.0f, 0.0f },    // a peak over the threshold
        { 1.0f, 1.0f, -1.0f, 1.0f },   // from above to below and back
        { 1.0f, 0.0f, 0.3f, 1.0f },    // inside, crossing into the window's second half
        { 0.5f, -0.2f, -0.9f, -0.4f }, // from inside to below
        { 0.5f, 0.9f, 0.5f, 0.6f },    // from above to inside
        { 0.5f, 0.7f, 0.9f, 0.8f },    // above all along
        { 0.2f, 0.9f, 0.9f + 1.0e-7f, 0.9f },
    };

    for (const auto& c : table)
    {
        const double threshold = 1.0 - 0.68 * c.clip;
        const double expected = c.x - c.clip * meanExcessAround (c.before, c.x, c.after, threshold);
        // The clip starts from zeros: the case's samples come after two of them.
        const auto out = clipped ({ 0.0f, 0.0f, c.before, c.x, c.after }, c.clip);
        EXPECT_NEAR (out[4], expected, 1.0e-6) << "clip " << c.clip << ", " << c.before << ", " << c.x << ", " << c.after;
    }
}

TEST (AntialiasedClip, ChannelsKeepTheirOwnHistory)
{
    AntialiasedClip stereo, mono;
    float left[] = { 0.0f, 1.0f, 0.0f }, right[] = { 1.0f, 1.0f, 1.0f };
    float* const channels[] = { left, right };
    stereo.process (channels, 2, 3, 1.0f);

    float alone[] = { 0.0f, 1.0f, 0.0f };
    float* const monoChannels[] = { alone };
    mono.process (monoChannels, 1, 3, 1.0f);

    EXPECT_EQ (left[2], alone[2]);
    EXPECT_NEAR (right[2], 0.32f, 1.0e-6f);
}

namespace
{
// The input cut into runs of every length, the controls given once per run or per sample.
std::vector<float> clippedInRuns (const std::vector<float>& input, const std::vector<int>& runs, bool rows, float amount)
{
    const std::vector<float> amounts (input.size(), amount), thresholds (input.size(), AntialiasedClip::thresholdFor (amount));
    AntialiasedClip clip;
    auto x = input;
    const int length = (int) x.size();
    for (int start = 0, r = 0; start < length; ++r)
    {
        const int n = std::min (runs[(size_t) r % runs.size()], length - start);
        float* const channels[] = { x.data() + start };
        if (rows)
            clip.process (channels, 1, n, amounts.data() + start, thresholds.data() + start);
        else
            clip.process (channels, 1, n, amount);
        start += n;
    }
    return x;
}
} // namespace

// Any cut into runs comes out as one run, bit for bit: the history carries over each run's
// start, through the kernel's padded first vectors as through its full ones, and a sample
// comes out the same whatever shares its vector (runs of one sample share it with none).
// The second half is slow, so that whole vectors lie above, within and below the
// threshold. Controls per sample give the same values as one per run (to the last bit
// with GCC; clang may fuse a product in one form and not the other).
TEST (AntialiasedClip, AnyCutIntoRunsGivesTheSameOutput)
{
    constexpr int length = 1200;
    std::vector<float> input (length);
    juce::Random random (11);
    for (int n = 0; n < length; ++n)
        input[(size_t) n] = n < length / 2 ? 1.5f * (float) std::sin (0.21 * n) + 0.3f * (2.0f * random.nextFloat() - 1.0f)
                                           : 1.5f * (float) std::sin (0.013 * n) + 0.01f * (2.0f * random.nextFloat() - 1.0f);

    const std::vector<int> whole{ length }, cuts{ 1, 2, 3, 17, 1, 64, 5, 2, 129, 7, 33 }, single{ 1 };
    for (const bool rows : { false, true })
        for (const auto* runs : { &cuts, &single })
            EXPECT_EQ (clippedInRuns (input, *runs, rows, 0.8f), clippedInRuns (input, whole, rows, 0.8f)) << (rows ? "controls per sample" : "one control per run") << ", runs of " << runs->front();

    const auto once = clippedInRuns (input, whole, false, 0.8f), perSample = clippedInRuns (input, whole, true, 0.8f);
    for (int n = 0; n < length; ++n)
        EXPECT_NEAR (perSample[(size_t) n], once[(size_t) n], 2.0e-7f) << "at " << n;
}

// A full-scale sine at the oversampled rate, at clip 100, every phase against the grid:
// its clipped peaks stay within a small margin over the threshold (a window reaching only
// back to the previous sample would lean past it by 4.4 dB at 7 kHz, 44.1 kHz, 2x).
TEST (AntialiasedClip, ClippedPeaksOfASineHoldTheThreshold)
{
    struct Case
    {
        int factor;
        double upTo7kHzDb, at10kHzDb;
    };
    const Case table[] = { { 2, 0.8, 1.6 }, { 4, 0.25, 0.45 }, { 8, 0.07, 0.12 } };
    const float threshold = AntialiasedClip::thresholdFor (1.0f);

    for (const auto& c : table)
        for (const double baseRate : { 44100.0, 48000.0, 96000.0 })
            for (const double frequency : { 1000.0, 3000.0, 5000.0, 7000.0, 10000.0 })
            {
                const double rate = baseRate * c.factor;
                const double step = juce::MathConstants<double>::twoPi * frequency / rate;
                const int length = (int) std::ceil (2.0 * rate / frequency) + 2; // two periods
                float peak = 0.0f;
                constexpr int phases = 256;
                for (int p = 0; p < phases; ++p)
                {
                    std::vector<float> x ((size_t) length);
                    for (int n = 0; n < length; ++n)
                        x[(size_t) n] = (float) std::sin (step * (n + (double) p / phases));
                    const auto out = clipped (x, 1.0f);
                    for (int n = 3; n < length; ++n) // past the start from zeros
                        peak = std::max (peak, std::abs (out[(size_t) n]));
                }

                const double bound = frequency <= 7000.0 ? c.upTo7kHzDb : c.at10kHzDb;
                EXPECT_LE (20.0 * std::log10 (peak / threshold), bound) << c.factor << "x at " << baseRate << " Hz, " << frequency << " Hz";
            }
}

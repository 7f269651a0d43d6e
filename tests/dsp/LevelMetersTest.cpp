#include "dsp/LevelMeters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using kavex::dsp::LevelMeters;

namespace
{
enum class Which
{
    input,
    output,
    heat
};

// Blocks of 48 samples (1 ms at 48 kHz) reading raw 1 (or 0), from a meter at the other end.
float meterAfter (Which which, bool rising, double seconds)
{
    constexpr float rate = 48000.0f;
    constexpr int block = 48;
    LevelMeters meters;
    meters.reset();
    std::vector<float> swing (block), zeros (block, 0.0f);
    for (int n = 0; n < block; ++n)
        swing[(size_t) n] = n % 2 == 0 ? 1.0f : -1.0f;

    const auto feed = [&] (bool loud)
    {
        meters.beginBlock();
        const auto& signal = loud ? swing : zeros;
        meters.addInput (0, signal.data(), block);
        meters.addOutput (0, signal.data(), block);
        // |h - dry| of 100 lights the heat fully.
        std::vector<float> h ((size_t) block, loud ? 100.0f : 0.0f);
        meters.addHeat (h.data(), zeros.data(), 0.0f, block);
        return meters.endBlock (rate, block, 1);
    };

    LevelMeters::Values values;
    if (! rising)
        for (int i = 0; i < 2000; ++i)
            values = feed (true);

    for (int i = 0; i < (int) std::lround (seconds * rate / block); ++i)
        values = feed (rising);

    return which == Which::input ? values.input : which == Which::output ? values.output
                                                                         : values.heat;
}
} // namespace

TEST (LevelMeters, AttackAndReleaseTimes)
{
    struct Case
    {
        const char* name;
        Which which;
        bool rising;
        double seconds;
    };
    const Case table[] = {
        { "input attack 3 ms", Which::input, true, 0.003 },
        { "input release 300 ms", Which::input, false, 0.3 },
        { "output attack 3 ms", Which::output, true, 0.003 },
        { "output release 300 ms", Which::output, false, 0.3 },
        { "heat attack 6 ms", Which::heat, true, 0.006 },
        { "heat release 85 ms", Which::heat, false, 0.085 },
    };

    for (const auto& c : table)
    {
        // After one time constant a rising meter has covered 63 % of the way, a falling
        // one has 37 % left.
        const auto expected = c.rising ? 1.0 - std::exp (-1.0) : std::exp (-1.0);
        EXPECT_NEAR (meterAfter (c.which, c.rising, c.seconds), expected, 0.01) << c.name;
    }
}

TEST (LevelMeters, HeatGrowsWithTheDriveAndTheDistanceFromTheDrySignal)
{
    // raw = max (0.85 e, 1.05 e) for a constant e = 1 - exp (-|h - dry| (1.7 + 4.6 d)).
    for (const auto [difference, drive] : { std::pair{ 0.1f, 0.0f }, std::pair{ 0.1f, 1.0f }, std::pair{ 0.02f, 0.5f } })
    {
        LevelMeters meters;
        meters.reset();
        std::vector<float> h (480, difference), dry (480, 0.0f);
        LevelMeters::Values values;
        for (int i = 0; i < 400; ++i)
        {
            meters.beginBlock();
            meters.addHeat (h.data(), dry.data(), drive, 480);
            values = meters.endBlock (48000.0f, 480, 1);
        }
        const auto e = 1.0 - std::exp (-difference * (1.7 + 4.6 * drive));
        EXPECT_NEAR (values.heat, std::min (1.0, 1.05 * e), 1.0e-4) << "difference " << difference << ", drive " << drive;
    }
}

namespace
{
// Settled levels of a block of left and right samples fed as the processor feeds them.
LevelMeters::Values settledLevels (const std::vector<float>& left, const std::vector<float>* right)
{
    LevelMeters meters;
    meters.reset();
    const auto n = (int) left.size();
    LevelMeters::Values values;
    for (int i = 0; i < 2000; ++i)
    {
        meters.beginBlock();
        meters.addInput (0, left.data(), n);
        meters.addOutput (0, left.data(), n);
        if (right != nullptr)
        {
            meters.addInput (1, right->data(), n);
            meters.addOutput (1, right->data(), n);
        }
        values = meters.endBlock (48000.0f, n, right != nullptr ? 2 : 1);
    }
    return values;
}
} // namespace

TEST (LevelMeters, EachChannelHasItsOwnLevelBesideTheCombinedOne)
{
    std::vector<float> sine (96), quieter (96), silence (96, 0.0f), offset (96);
    for (size_t i = 0; i < sine.size(); ++i)
    {
        sine[i] = 0.8f * (float) std::sin (6.283185307179586 * (double) i / 48.0);
        quieter[i] = 0.5f * sine[i];
        offset[i] = 0.4f; // constant: no swing of its own
    }

    const struct
    {
        const char* name;
        const std::vector<float>* right;
        float left, rightLevel, combined;
    } cases[] = {
        { "left only", &silence, 0.8f, 0.0f, 0.8f },
        { "identical", &sine, 0.8f, 0.8f, 0.8f },
        { "right quieter", &quieter, 0.8f, 0.4f, 0.8f },
        // Combined, the two channels' peaks are taken together: half of 0.8 - (-0.8).
        { "right at a constant", &offset, 0.8f, 0.0f, 0.8f },
        { "mono", nullptr, 0.8f, 0.8f, 0.8f },
    };

    for (const auto& c : cases)
    {
        const auto v = settledLevels (sine, c.right);
        EXPECT_NEAR (v.inputLeft, c.left, 1.0e-3f) << c.name;
        EXPECT_NEAR (v.inputRight, c.rightLevel, 1.0e-3f) << c.name;
        EXPECT_NEAR (v.outputLeft, c.left, 1.0e-3f) << c.name;
        EXPECT_NEAR (v.outputRight, c.rightLevel, 1.0e-3f) << c.name;
        EXPECT_NEAR (v.input, c.combined, 1.0e-3f) << c.name;
        EXPECT_NEAR (v.output, c.combined, 1.0e-3f) << c.name;
    }

    // Left silent, right a constant 0.4 and the left a swing from 0 to 0.4 only: the
    // combined level spans both, the channels each their own.
    std::vector<float> ramp (96);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = -0.4f * (float) (i % 2);
    const auto v = settledLevels (ramp, &offset);
    EXPECT_NEAR (v.inputLeft, 0.2f, 1.0e-3f);
    EXPECT_NEAR (v.inputRight, 0.0f, 1.0e-3f);
    EXPECT_NEAR (v.input, 0.4f, 1.0e-3f);
}

// The level is half the block's swing wherever in the block its highest and lowest samples
// stand: first, in the middle or last, at lengths that end part of the way into a vector.
TEST (LevelMeters, TheSwingCountsItsExtremesWhereverTheyStand)
{
    for (const int length : { 17, 100, 511 })
        for (const int high : { 0, length / 2, length - 1 })
            for (const int low : { 0, length / 3, length - 1 })
            {
                if (low == high)
                    continue;
                std::vector<float> block ((size_t) length, 0.1f);
                block[(size_t) high] = 0.7f;
                block[(size_t) low] = -0.5f;
                const auto v = settledLevels (block, nullptr);
                EXPECT_NEAR (v.inputLeft, 0.6f, 1.0e-3f) << length << " samples, highest at " << high << ", lowest at " << low;
                EXPECT_NEAR (v.outputLeft, 0.6f, 1.0e-3f) << length << " samples, highest at " << high << ", lowest at " << low;
            }
}

// A stereo block heated on one side only, through the two-channel heat: either side heats
// alike, at every block length, short ones included. One block from rest at drive 0: each
// heated sample is e = 1 - exp (-1.7 |h - dry|), the peak weighs more than the RMS over both
// channels (0.85 e against 1.05 e / sqrt 2), and the attack takes 1 - exp (-n / (0.006 fs)).
TEST (LevelMeters, EitherChannelOfAStereoBlockHeatsAsTheFormulaSays)
{
    constexpr float rate = 48000.0f, difference = 0.5f;
    const double heated = 1.0 - std::exp (-1.7 * difference);

    for (const int block : { 1, 2, 5, 480 })
        for (const int side : { 0, 1 })
        {
            LevelMeters meters;
            meters.reset();
            std::vector<float> away ((size_t) block, difference), zeros ((size_t) block, 0.0f);
            const float* h[] = { side == 0 ? away.data() : zeros.data(), side == 1 ? away.data() : zeros.data() };
            const float* dry[] = { zeros.data(), zeros.data() };

            meters.beginBlock();
            meters.addHeat (h, dry, 2, 0.0f, block);
            const auto heat = meters.endBlock (rate, block, 2).heat;

            const double expected = (1.0 - std::exp (-block / (0.006 * rate))) * 0.85 * heated;
            EXPECT_NEAR (heat, expected, 1.0e-5 * expected) << "block " << block << ", side " << side;
        }
}

#include "dsp/RingDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
struct DelayCase
{
    int maximumDelay, maximumBlock, delay;
    bool inPlace;
};

class RingDelayCases : public ::testing::TestWithParam<DelayCase>
{
};

// Chunk lengths that cross the ring's end at every phase, including chunks longer than
// the prepared block (which go through in pieces) and single samples.
constexpr int kChunks[] = { 1, 7, 64, 3, 200, 1, 1, 33, 129, 2, 500 };

TEST_P (RingDelayCases, EachChannelIsItsInputDelayedWhateverTheChunking)
{
    const auto c = GetParam();
    kavex::dsp::RingDelay delay;
    delay.prepare (c.maximumDelay, c.maximumBlock);

    constexpr int kLength = 3000;
    std::vector<float> input[2], output[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        input[ch].resize (kLength);
        for (int n = 0; n < kLength; ++n)
            input[ch][(size_t) n] = (float) (n + 1) * (ch == 0 ? 1.0f : -0.5f);
        output[ch] = input[ch];
    }

    int start = 0;
    for (int i = 0; start < kLength; ++i)
    {
        const int n = std::min (kChunks[(size_t) i % std::size (kChunks)], kLength - start);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* in = c.inPlace ? output[ch].data() + start : input[ch].data() + start;
            delay.process (ch, in, output[ch].data() + start, n, c.delay);
        }
        start += n;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < kLength; ++n)
        {
            const float expected = n >= c.delay ? input[ch][(size_t) (n - c.delay)] : 0.0f;
            ASSERT_EQ (output[ch][(size_t) n], expected) << "channel " << ch << ", sample " << n;
        }
}

INSTANTIATE_TEST_SUITE_P (Table, RingDelayCases,
    ::testing::Values (DelayCase{ 0, 1, 0, true }, DelayCase{ 5, 1, 5, true }, DelayCase{ 5, 1, 3, false },
        DelayCase{ 24, 64, 24, true }, DelayCase{ 24, 64, 1, true }, DelayCase{ 24, 64, 0, false },
        DelayCase{ 130, 256, 130, true }, DelayCase{ 130, 256, 77, false }, DelayCase{ 1, 4096, 1, true }));

// A delay that changes between blocks (the dry path's, when the oversampler's latency
// does) reads each block's samples from the inputs that many samples back, across
// blocks that take the ring's copies and blocks that move their samples within
// themselves, in place or not.
TEST (RingDelay, EachBlockReadsItsOwnDelayBackWhenTheDelayChanges)
{
    constexpr int kMaximumDelay = 40, kMaximumBlock = 128;
    struct Block
    {
        int length, delay;
    };
    constexpr Block kBlocks[] = { { 128, 40 }, { 128, 3 }, { 17, 17 }, { 100, 40 }, { 64, 0 }, { 5, 40 }, { 128, 25 }, { 300, 40 }, { 41, 1 }, { 128, 40 },
        { 90, 12 } };

    for (const bool inPlace : { true, false })
    {
        kavex::dsp::RingDelay delay;
        delay.prepare (kMaximumDelay, kMaximumBlock);

        std::vector<float> input;
        int start = 0;
        for (const auto& block : kBlocks)
        {
            std::vector<float> in ((size_t) block.length), out ((size_t) block.length, -1.0f);
            for (int n = 0; n < block.length; ++n)
            {
                in[(size_t) n] = (float) (start + n + 1);
                input.push_back (in[(size_t) n]);
            }
            if (inPlace)
                out = in;
            delay.process (0, inPlace ? out.data() : in.data(), out.data(), block.length, block.delay);

            for (int n = 0; n < block.length; ++n)
            {
                const int from = start + n - block.delay;
                ASSERT_EQ (out[(size_t) n], from >= 0 ? input[(size_t) from] : 0.0f)
                    << (inPlace ? "in place" : "apart") << ", block at " << start << " with delay " << block.delay << ", sample " << n;
            }
            start += block.length;
        }
    }
}

// Once the longest delay's worth of zeros has gone in, whatever the ring still keeps of
// older samples is never read: the delay is silent, and its outputs are zeros.
TEST (RingDelay, IsSilentOnceTheLongestDelayOfZerosHasGoneIn)
{
    constexpr int kMaximumDelay = 30, kBlock = 64;
    for (const int block : { kBlock, 7, 1 })
    {
        kavex::dsp::RingDelay delay;
        delay.prepare (kMaximumDelay, kBlock);
        std::vector<float> signal ((size_t) kBlock, 0.5f);
        for (int i = 0; i < 3; ++i)
        {
            delay.process (0, signal.data(), signal.data(), kBlock, kMaximumDelay);
            std::fill (signal.begin(), signal.end(), 0.5f);
        }
        ASSERT_FALSE (delay.isSilent());

        int zeros = 0;
        const std::vector<float> silence ((size_t) block, 0.0f);
        std::vector<float> out ((size_t) block);
        while (zeros + block <= kMaximumDelay)
        {
            delay.process (0, silence.data(), out.data(), block, kMaximumDelay);
            zeros += block;
        }
        EXPECT_EQ (delay.isSilent(), zeros == kMaximumDelay) << block << "-sample blocks, " << zeros << " zeros in";

        // Up to the longest delay of zeros, then a little further.
        while (zeros < kMaximumDelay + kBlock)
        {
            delay.process (0, silence.data(), out.data(), block, kMaximumDelay);
            zeros += block;
            if (zeros >= kMaximumDelay)
                ASSERT_TRUE (delay.isSilent()) << block << "-sample blocks, " << zeros << " zeros in";
        }
        for (int i = 0; i < 4; ++i)
        {
            std::vector<float> more ((size_t) kBlock, 0.0f);
            delay.process (0, more.data(), more.data(), kBlock, i == 0 ? kMaximumDelay : 5 * i);
            for (const float x : more)
                ASSERT_EQ (x, 0.0f);
        }

        // One sample in makes it sound again until the longest delay has passed, wherever
        // the held samples stand in the ring.
        for (int phase = 0; phase < kMaximumDelay + kBlock + 1; ++phase)
        {
            float one = 1.0f, outOne = 0.0f;
            delay.process (0, &one, &outOne, 1, kMaximumDelay);
            ASSERT_FALSE (delay.isSilent()) << "phase " << phase;
            std::vector<float> zerosOut ((size_t) kMaximumDelay);
            const std::vector<float> zerosIn ((size_t) kMaximumDelay, 0.0f);
            delay.process (0, zerosIn.data(), zerosOut.data(), kMaximumDelay, kMaximumDelay);
            ASSERT_TRUE (delay.isSilent()) << "phase " << phase;
        }
    }
}

TEST (RingDelay, ResetForgetsTheHistory)
{
    kavex::dsp::RingDelay delay;
    delay.prepare (4, 8);
    float block[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    delay.process (0, block, block, 8, 4);
    delay.reset();

    float next[8] = { 9, 9, 9, 9, 9, 9, 9, 9 };
    delay.process (0, next, next, 8, 4);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ (next[n], 0.0f);
    EXPECT_EQ (next[4], 9.0f);
}
} // namespace

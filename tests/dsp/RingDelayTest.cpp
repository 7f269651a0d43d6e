#include "dsp/RingDelay.h"

#include <gtest/gtest.h>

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

#pragma once

namespace kavex::dsp
{
// Both channels' samples side by side in one vector of two floats, each lane rounding as a
// float alone does: a stereo recursion steps both channels in the same instructions, with
// the same results as one channel after the other.
#if defined(__GNUC__) || defined(__clang__)
using ChannelPair = float __attribute__ ((vector_size (8)));
#else
struct ChannelPair
{
    float lane[2];
    float operator[] (int i) const noexcept { return lane[i]; }
    friend ChannelPair operator+ (ChannelPair a, ChannelPair b) noexcept { return { { a.lane[0] + b.lane[0], a.lane[1] + b.lane[1] } }; }
    friend ChannelPair operator- (ChannelPair a, ChannelPair b) noexcept { return { { a.lane[0] - b.lane[0], a.lane[1] - b.lane[1] } }; }
    friend ChannelPair operator* (ChannelPair a, ChannelPair b) noexcept { return { { a.lane[0] * b.lane[0], a.lane[1] * b.lane[1] } }; }
    friend ChannelPair operator* (float a, ChannelPair b) noexcept { return { { a * b.lane[0], a * b.lane[1] } }; }
    friend ChannelPair operator* (ChannelPair a, float b) noexcept { return { { a.lane[0] * b, a.lane[1] * b } }; }
};
#endif

inline ChannelPair loadPair (const float* const* channels, int n) noexcept
{
    return ChannelPair{ channels[0][n], channels[1][n] };
}

inline ChannelPair pairOf (float left, float right) noexcept
{
    return ChannelPair{ left, right };
}

inline void storePair (float* const* channels, int n, ChannelPair value) noexcept
{
    channels[0][n] = value[0];
    channels[1][n] = value[1];
}
} // namespace kavex::dsp

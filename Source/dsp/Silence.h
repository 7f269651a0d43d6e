#pragma once

#include <cstdint>
#include <cstring>

namespace kavex::dsp
{
// Whether every value is +0, bit for bit. A chain whose every state and input is +0 gives
// +0 out and keeps its states at +0: each of its sums has a +0 term, and +0 plus a zero
// of either sign is +0. -0 is left out: a sum of two of them is -0.
inline bool isPositiveZero (const float* data, int numSamples) noexcept
{
    std::uint32_t bits = 0;
    for (int n = 0; n < numSamples; ++n)
    {
        std::uint32_t word;
        std::memcpy (&word, data + n, sizeof (word));
        bits |= word;
    }
    return bits == 0;
}

template <typename... Values>
inline bool arePositiveZero (Values... values) noexcept
{
    const float all[] = { values... };
    return isPositiveZero (all, (int) sizeof...(values));
}
} // namespace kavex::dsp

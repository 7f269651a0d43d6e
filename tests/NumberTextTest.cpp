/*
 * Checks two readers that turn a juce::var into a number, with tables of text whose exponent or
 * digits overflow an int and must end at a bound instead of wrapping round.
 */
#include <gtest/gtest.h>

#include "NumberText.h"

#include <cmath>
#include <limits>

namespace
{
struct DoubleCase
{
    const char* text;
    double expected;
};

struct IntCase
{
    juce::var value;
    int expected;
};
} // namespace

TEST (NumberText, DoubleIsJucesReadingWithExponentsBeyondAnIntBounded)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const DoubleCase table[] = {
        { "12.5", 12.5 },
        { "  -3e2", -300.0 },
        { "1e4294967297", inf }, // JUCE's int would wrap this exponent round to 1
        { "-2.5E+0000000000000000000000009999999999", -inf },
        { "7e-99999999999", 0.0 },
        { "12abc", 12.0 },
        { "abc", 0.0 },
    };

    // Compared exactly: infinity equals itself, whereas a tolerance would subtract two infinities
    // and get NaN.
    for (const auto& c : table)
        EXPECT_EQ (kavex::toDoubleBounded (juce::var (c.text)), c.expected) << c.text;

    EXPECT_EQ (kavex::toDoubleBounded (juce::var (0.25)), 0.25);
}

TEST (NumberText, IntIsReadSixtyFourBitsWideAndClamped)
{
    const IntCase table[] = {
        { "74", 74 },
        { "4294967370", 127 }, // 2^32 + 74, which a 32-bit read takes for 74
        { "-4294967370", -1 },
        { "300", 127 },
        { "-7", -1 },
        { "x", 0 },
        { 64, 64 },
        { (juce::int64) 1 << 40, 127 },
    };

    // With -1 and 127 as bounds, 300 gives 127 and -7 gives -1; text without a number gives 0, not
    // a bound.
    for (const auto& c : table)
        EXPECT_EQ (kavex::toIntClamped (c.value, -1, 127), c.expected) << c.value.toString();
}

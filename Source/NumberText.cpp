/*
 * Turns stored values into numbers through JUCE's conversions, shortening oversized exponents in
 * text beforehand and clamping integers at 64 bits before they narrow.
 */
#include "NumberText.h"

#include <algorithm>

namespace kavex
{
namespace
{
juce::String withBoundedExponent (const juce::String& text)
{
    constexpr int kMaxExponentDigits = 9;
    auto character = text.getCharPointer().findEndOfWhitespace();

    if (*character == '-' || *character == '+')
        ++character;

    for (bool pointSeen = false; character.isDigit() || (! pointSeen && *character == '.'); ++character)
        pointSeen = pointSeen || *character == '.';

    if (*character != 'e' && *character != 'E')
        return text;

    ++character;

    if (*character == '-' || *character == '+')
        ++character;

    // Leading zeros add nothing to the exponent, so "1e0000000005" counts one digit and passes
    // unchanged.
    while (*character == '0')
        ++character;

    const auto digits = character;
    int numDigits = 0;

    for (; character.isDigit(); ++character)
        ++numDigits;

    if (numDigits <= kMaxExponentDigits)
        return text;

    // Nine digits reach at most 999999999, which fits an int: "1e-1234567890" becomes
    // "1e-123456789", with any trailing text kept.
    return juce::String (text.getCharPointer(), digits + kMaxExponentDigits) + juce::String (character);
}
} // namespace

double toDoubleBounded (const juce::var& value)
{
    return value.isString() ? withBoundedExponent (value.toString()).getDoubleValue() : (double) value;
}

int toIntClamped (const juce::var& value, const int minimum, const int maximum)
{
    // std::clamp needs minimum <= maximum.
    return (int) std::clamp<juce::int64> ((juce::int64) value, minimum, maximum);
}
} // namespace kavex

#pragma once

#include <juce_core/juce_core.h>

namespace kavex
{
// JUCE's own conversions of a stored value (a number or its text, as read from XML) to a
// number, with the two inputs that overflow them inside JUCE kept out: an exponent with
// more digits than JUCE's int holds, and an integer wider than 32 bits. Otherwise the
// result is JUCE's, text that is not a number included (it reads as 0).

// As (double) value; an exponent that long means zero or infinity whatever its exact
// digits, so the extra ones are dropped before JUCE reads the text.
double toDoubleBounded (const juce::var& value);

// As (int) value, but read 64 bits wide and clamped to [minimum, maximum]: as a 32-bit int,
// a long digit string like "4294967370" would wrap round into a small valid number (74).
int toIntClamped (const juce::var& value, int minimum, int maximum);
} // namespace kavex

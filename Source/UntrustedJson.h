#pragma once

#include <juce_core/juce_core.h>

// The framework's JSON parser trusts its input: it recurses once per nesting level and
// reads long numbers without overflow checks. Text from outside the program (a
// hand-edited file, a network answer) goes through these guards before it is parsed.
namespace kavex
{
// Deeper nesting than this is refused: 64 KiB of '[' would exhaust a thread's stack.
constexpr int kMaxJsonNesting = 64;

// True when no array or object in the text is nested deeper than kMaxJsonNesting.
bool isJsonNestedWithinLimit (const juce::String& text);

// The text with every number rewritten into a form the parser reads safely.
juce::String withParserSafeNumbers (const juce::String& text);

// Parses text from outside the program; false, with result void, when it is not JSON
// or nested too deeply.
bool parseUntrustedJson (const juce::String& text, juce::var& result);
} // namespace kavex

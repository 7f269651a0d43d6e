#include "UntrustedJson.h"

#include <algorithm>
#include <string>

namespace kavex
{
// Strings are skipped as the parser skips them (either quote, backslash escapes).
bool isJsonNestedWithinLimit (const juce::String& text)
{
    int depth = 0;
    char quote = 0;

    for (auto* c = text.toRawUTF8(); *c != 0; ++c)
    {
        if (quote != 0)
        {
            if (*c == '\\' && c[1] != 0)
                ++c;
            else if (*c == quote)
                quote = 0;
        }
        else if (*c == '"' || *c == '\'')
        {
            quote = *c;
        }
        else if (*c == '[' || *c == '{')
        {
            if (++depth > kMaxJsonNesting)
                return false;
        }
        else if ((*c == ']' || *c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return true;
}

// The framework's JSON parser reads a number's integer digits into a 64-bit integer and
// its exponent into an int, both without an overflow check, and after a '-' it takes the
// next character as the first digit whatever it is. So a hand-edited value such as
// 100000000000000000000, 1e2000000000 or "-x1000..." is undefined behaviour there. Before
// parsing, such a number is rewritten: a long one into a form of the same value that the
// parser reads safely (one leading digit, the rest as fraction digits, the exponent
// clamped far beyond any float), a '-' before a non-digit into "-0", which the parser then
// rejects as the syntax error it is. Valid numbers of ordinary length pass unchanged.
juce::String withParserSafeNumbers (const juce::String& text)
{
    constexpr size_t kMaxIntegerDigits = 18;
    constexpr size_t kMaxExponentDigits = 9;
    constexpr long long kExponentLimit = 100000;

    const std::u32string in (reinterpret_cast<const char32_t*> (text.toUTF32().getAddress()));
    const auto isDigit = [] (char32_t c)
    { return c >= U'0' && c <= U'9'; };
    const auto digitsFrom = [&] (size_t i)
    {
        while (i < in.size() && isDigit (in[i]))
            ++i;
        return i;
    };

    std::u32string out;
    out.reserve (in.size());
    char32_t quote = 0;

    for (size_t i = 0; i < in.size();)
    {
        const auto c = in[i];

        if (quote != 0)
        {
            out += c;
            if (c == U'\\' && i + 1 < in.size())
                out += in[++i];
            else if (c == quote)
                quote = 0;
            ++i;
            continue;
        }

        if (c == U'-')
        {
            out += c;
            ++i;
            while (i < in.size() && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) in[i]))
                out += in[i++];
            if (i >= in.size() || ! isDigit (in[i]))
                out += U'0';
            continue;
        }

        if (! isDigit (c))
        {
            if (c == U'"' || c == U'\'')
                quote = c;
            out += c;
            ++i;
            continue;
        }

        const auto intEnd = digitsFrom (i);
        auto end = intEnd;
        std::u32string fraction;

        if (end < in.size() && in[end] == U'.')
        {
            const auto fractionEnd = digitsFrom (end + 1);
            fraction = in.substr (end + 1, fractionEnd - end - 1);
            end = fractionEnd;
        }

        long long exponent = 0;
        size_t exponentDigits = 0;

        if (end < in.size() && (in[end] == U'e' || in[end] == U'E'))
        {
            auto j = end + 1;
            const bool negative = j < in.size() && in[j] == U'-';
            if (j < in.size() && (in[j] == U'-' || in[j] == U'+'))
                ++j;
            const auto exponentEnd = digitsFrom (j);
            exponentDigits = exponentEnd - j;

            for (auto k = j; k < exponentEnd; ++k)
                exponent = std::min (exponent * 10 + (long long) (in[k] - U'0'), kExponentLimit);

            exponent = negative ? -exponent : exponent;
            end = exponentEnd;
        }

        const auto integerDigits = intEnd - i;

        if (integerDigits <= kMaxIntegerDigits && exponentDigits <= kMaxExponentDigits)
        {
            out.append (in, i, end - i);
        }
        else
        {
            const auto scaled = std::clamp (exponent + (long long) integerDigits - 1, -kExponentLimit, kExponentLimit);
            out += in[i];
            out += U'.';
            out.append (in, i + 1, integerDigits - 1);
            out += fraction;
            out += U'0'; // at least one fraction digit, so the parser takes the floating-point path
            out += U'e';
            for (const auto digit : std::to_string (scaled))
                out += (char32_t) digit;
        }

        i = end;
    }

    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (out.c_str())));
}

bool parseUntrustedJson (const juce::String& text, juce::var& result)
{
    result = juce::var();

    if (! isJsonNestedWithinLimit (text) || juce::JSON::parse (withParserSafeNumbers (text), result).failed())
    {
        result = juce::var();
        return false;
    }

    return true;
}
} // namespace kavex

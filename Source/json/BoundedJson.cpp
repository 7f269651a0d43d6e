/*
 * Reads JSON text into a value under a byte and a nesting limit, and converts scalars to the
 * framework's variant. parseJsonBounded runs nlohmann's SAX parser over a copy of the text with a
 * fresh BoundedBuilder, whose events fill root. When the parser stops at a number too large for a
 * double, the function records that number's index and sign, writes 0 over it and parses again.
 * Other failures end the attempt with nothing.
 */
#include "BoundedJson.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace kavex
{
namespace
{
constexpr int kNumberOverflowErrorId = 406;

// Builds the document from the parser's events with an explicit stack, refusing anything
// nested deeper than the limit. Numbers are counted so that one the parser reported as an
// overflow can be given back as an infinity on the next pass.
class BoundedBuilder : public nlohmann::json_sax<Json>
{
public:
    // Keeps a reference to the list, so the caller's vector must outlive the builder and stay
    // unchanged during the parse.
    BoundedBuilder (int maxDepthToUse, const std::vector<std::pair<std::size_t, bool>>& infinitiesToUse)
        : maxDepth (maxDepthToUse), infinities (infinitiesToUse)
    {
    }

    bool null() override { return add (nullptr); }
    bool boolean (bool value) override { return add (value); }
    bool number_integer (number_integer_t value) override { return addNumber (value); }
    bool number_unsigned (number_unsigned_t value) override { return addNumber (value); }
    bool number_float (number_float_t value, const string_t&) override { return addNumber (value); }
    bool string (string_t& value) override { return add (std::move (value)); }
    bool binary (binary_t&) override { return false; }

    bool start_object (std::size_t) override { return openContainer (Json::object()); }
    bool start_array (std::size_t) override { return openContainer (Json::array()); }
    bool end_object() override { return closeContainer(); }
    bool end_array() override { return closeContainer(); }

    bool key (string_t& name) override
    {
        // operator[] adds a null member or finds the one already there, so in {"a":1,"a":2} the
        // second value overwrites the first. The value event that follows uses the pointer before
        // another key can move the members.
        pendingValue = &(*openContainers.back())[name];
        return true;
    }

    bool parse_error (std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& error) override
    {
        // An overflow arrives here instead of as a number event, so numbersRead still equals that
        // number's index.
        if (error.id == kNumberOverflowErrorId)
            overflow = Overflow{ position, lastToken };

        return false;
    }

    struct Overflow
    {
        std::size_t endPosition = 0;
        std::string token;
    };

    Json root;
    std::optional<Overflow> overflow;
    std::size_t numbersRead = 0;

private:
    template <typename Value>
    bool addNumber (Value value)
    {
        // Counts replaced zeros too, which keeps the indexes the same from pass to pass.
        const auto index = numbersRead++;
        const auto infinity = std::find_if (infinities.begin(), infinities.end(), [index] (const auto& entry)
            { return entry.first == index; });

        if (infinity != infinities.end())
            return add (infinity->second ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());

        return add (value);
    }

    template <typename Value>
    Json* place (Value&& value)
    {
        if (openContainers.empty())
        {
            root = Json (std::forward<Value> (value));
            return &root;
        }

        if (openContainers.back()->is_array())
        {
            openContainers.back()->push_back (Json (std::forward<Value> (value)));
            return &openContainers.back()->back();
        }

        *pendingValue = Json (std::forward<Value> (value));
        return pendingValue;
    }

    template <typename Value>
    bool add (Value&& value)
    {
        place (std::forward<Value> (value));
        return true;
    }

    bool openContainer (Json&& container)
    {
        // The size is the depth before this container: with maxDepth 1, [1] is read and [[1]]
        // refused, while 0 allows just a bare scalar.
        if ((int) openContainers.size() >= maxDepth)
            return false;

        openContainers.push_back (place (std::move (container)));
        return true;
    }

    bool closeContainer()
    {
        openContainers.pop_back();
        return true;
    }

    const int maxDepth;
    const std::vector<std::pair<std::size_t, bool>>& infinities;
    // Points into root's own tree. A parent gets no new element while its child is open, so the
    // pointers hold until popped.
    std::vector<Json*> openContainers;
    Json* pendingValue = nullptr;
};

// Each number beyond a double's range costs one more pass; past this many the text is
// refused rather than parsed over and over.
constexpr int kMaxOverflowingNumbers = 16;
} // namespace

std::optional<Json> parseJsonBounded (std::string_view utf8Text, JsonLimits limits)
{
    if (utf8Text.size() > limits.maxBytes)
        return std::nullopt;

    std::string text (utf8Text);
    std::vector<std::pair<std::size_t, bool>> infinities; // number index, negative

    // Up to 17 passes: 16 replacements and a last one that reads the result.
    for (int pass = 0; pass <= kMaxOverflowingNumbers; ++pass)
    {
        BoundedBuilder builder (limits.maxDepth, infinities);

        if (Json::sax_parse (text.begin(), text.end(), &builder))
            return std::move (builder.root);

        // No overflow means bad JSON or too deep nesting, which another pass would not change.
        if (! builder.overflow.has_value())
            return std::nullopt;

        // The parser stops at the token; it is replaced by a plain 0 so the next pass gets
        // past it, and the builder puts the infinity in its place.
        const auto& [end, token] = *builder.overflow;

        // end is the offset just past the token: in [1e999] it is 6 and the token has 5
        // characters, so the replacement starts at 1. The size is compared first because the
        // subtraction could wrap.
        if (token.empty() || end < token.size() || text.compare (end - token.size(), token.size(), token) != 0)
            return std::nullopt;

        // The index is stored, not the offset, as the replacement shifts what follows. For
        // [1,1e999,-1e999] the passes record (1, false), then (2, true), and the third returns 1
        // and both infinities.
        infinities.emplace_back (builder.numbersRead, token.front() == '-');
        text.replace (end - token.size(), token.size(), "0");
    }

    return std::nullopt;
}
juce::var toVar (const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();

    // Tested before is_number_integer, which is true for unsigned values as well.
    if (value.is_number_unsigned())
    {
        const auto number = value.get<std::uint64_t>();
        // Above 9223372036854775807 a cast to int64 would turn negative, so the value becomes a
        // double and may lose its low digits.
        return number <= (std::uint64_t) std::numeric_limits<juce::int64>::max() ? juce::var ((juce::int64) number) : juce::var ((double) number);
    }

    if (value.is_number_integer())
        return (juce::int64) value.get<std::int64_t>();

    if (value.is_number_float())
        return value.get<double>();

    if (value.is_string())
    {
        const auto& text = value.get_ref<const std::string&>();
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    return {};
}
} // namespace kavex

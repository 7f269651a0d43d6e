#pragma once

#include <juce_core/juce_core.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace kavex
{
// Objects keep their keys in the order they were read or inserted, so a file written from
// one comes out in the order the program wrote it.
using Json = nlohmann::ordered_json;

struct JsonLimits
{
    std::size_t maxBytes = 0;
    int maxDepth = 0; // nested arrays and objects, the outermost one counted as 1
};

// Parses text from outside the program (a file, a server's answer) as strict UTF-8 JSON.
// Text larger than maxBytes, nested deeper than maxDepth, not valid UTF-8 or not JSON gives
// nothing. A number beyond a double's range reads as the infinity it rounds to, as
// strtod gives it, instead of failing the whole text.
std::optional<Json> parseJsonBounded (std::string_view utf8Text, JsonLimits limits);

// A scalar as the framework's variant holds it, so that it converts to a number, a boolean
// or text as the variant does; null, arrays and objects read as void.
juce::var toVar (const Json& value);
} // namespace kavex

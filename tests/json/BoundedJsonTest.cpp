/*
 * Feeds kavex::parseJsonBounded texts that sit on or just past a bound and checks whether the
 * result holds a value. Tests share kLimits, a byte limit followed by a depth limit, unless they
 * need limits of their own. Where parsing succeeds, the number and key tests go on to read the
 * parsed values.
 */
#include <gtest/gtest.h>

#include "json/BoundedJson.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{
constexpr kavex::JsonLimits kLimits{ 1 << 20, 8 };

std::string nested (int depth)
{
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}
} // namespace

TEST (BoundedJson, NestingUpToTheLimitParsesAndOneLevelMoreDoesNot)
{
    EXPECT_TRUE (kavex::parseJsonBounded (nested (8), kLimits).has_value());
    EXPECT_FALSE (kavex::parseJsonBounded (nested (9), kLimits).has_value());
    // Objects and arrays count alike: two objects, one array between them and five inner arrays
    // make 8 levels, and the next line has 9.
    EXPECT_TRUE (kavex::parseJsonBounded ("{\"a\":[{\"b\":[[[[[1]]]]]}]}", kLimits).has_value());
    EXPECT_FALSE (kavex::parseJsonBounded ("{\"a\":[{\"b\":[[[[[[1]]]]]]}]}", kLimits).has_value());
}

TEST (BoundedJson, HugeNestingIsRefusedWithoutExhaustingTheStack)
{
    // At 500000 bytes the text is under the size limit, and this first depth limit is far above it
    // too, so neither bound given by the caller stops the descent.
    EXPECT_FALSE (kavex::parseJsonBounded (std::string (500000, '['), { 1 << 20, 1 << 30 }).has_value());
    EXPECT_FALSE (kavex::parseJsonBounded (std::string (500000, '['), kLimits).has_value());
}

TEST (BoundedJson, TextLargerThanTheLimitIsRefused)
{
    // The text is 104 bytes, so a limit of 104 takes it and 103 does not.
    const std::string text = "[\"" + std::string (100, 'x') + "\"]";
    EXPECT_TRUE (kavex::parseJsonBounded (text, { text.size(), 8 }).has_value());
    EXPECT_FALSE (kavex::parseJsonBounded (text, { text.size() - 1, 8 }).has_value());
}

TEST (BoundedJson, RefusesWhatIsNotStrictUtf8Json)
{
    const char* const invalid[] = {
        "[\"Se\xf1or\"]",     // Latin-1
        "[\"\xc0\xaf\"]",     // overlong '/'
        "[\"\xed\xa0\x80\"]", // a surrogate
        "['single']",
        "[1,]",
        "[1] [2]",
        "",
        "[-x5]",
    };

    for (const auto* text : invalid)
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (kavex::parseJsonBounded (text, kLimits).has_value());
    }
}

TEST (BoundedJson, NumbersBeyondADoubleReadAsSignedInfinitiesInTheirPlaces)
{
    const auto parsed = kavex::parseJsonBounded ("{\"a\":[1, -1e2000000000, 2.5, 1e400, 12345678901234567890123, -7],\"b\":-1E+99999}", kLimits);
    ASSERT_TRUE (parsed.has_value());

    const auto& a = (*parsed)["a"];
    ASSERT_EQ (a.size(), 6u);
    EXPECT_EQ (a[0].get<double>(), 1.0);
    EXPECT_EQ (a[1].get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ (a[2].get<double>(), 2.5);
    EXPECT_EQ (a[3].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ (a[4].get<double>(), 1.2345678901234567890123e22);
    EXPECT_EQ (a[5].get<int>(), -7);
    EXPECT_EQ ((*parsed)["b"].get<double>(), -std::numeric_limits<double>::infinity());
}

TEST (BoundedJson, ManyOverflowingNumbersAreRefusedRatherThanReparsedWithoutEnd)
{
    std::string text = "[";

    // Valid JSON of 601 bytes and depth 1, so only the number of overflowing values can be the
    // ground for refusal; the three in the test above are accepted.
    for (int i = 0; i < 100; ++i)
        text += (i > 0 ? ",1e999" : "1e999");

    EXPECT_FALSE (kavex::parseJsonBounded (text + "]", kLimits).has_value());
}

TEST (BoundedJson, KeysKeepTheirOrderAndTheLastOfTwoEqualKeysWins)
{
    const auto parsed = kavex::parseJsonBounded ("{\"z\":1,\"a\":2,\"m\":3,\"a\":4}", kLimits);
    ASSERT_TRUE (parsed.has_value());
    // The second "a" replaces the value 2 with 4 but keeps the place of the first.
    EXPECT_EQ (parsed->dump(), "{\"z\":1,\"a\":4,\"m\":3}");
}

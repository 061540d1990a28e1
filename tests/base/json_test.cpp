/*
 * Pins down the nesting limit and the error texts of the JSON reader and writer. Texts built to an
 * exact depth go through parse_json and parse_ordered_json on either side of kMaxJsonDepth, and a
 * value at the limit is written back with to_compact_json. Failures are compared by message, so
 * the wording, line and column are part of what callers can rely on.
 */
#include "base/json.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace skerryclient_lib;

namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

// The innermost 1 adds no level: depth 2 gives {"a":{"a":1}}, which is two levels deep.
std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
    text += "1";
    text += std::string(depth, '}');
    return text;
}

TEST(ParseJson, NestingUpToTheLimitParsesAndOneMoreIsRefused) {
    EXPECT_TRUE(parse_json(nested(kMaxJsonDepth)));
    EXPECT_TRUE(parse_ordered_json(nested_objects(kMaxJsonDepth)));
    for (const std::string& text : {nested(kMaxJsonDepth + 1), nested_objects(kMaxJsonDepth + 1), nested(100000)}) {
        auto parsed = parse_json(text);
        ASSERT_FALSE(parsed);
        // rfind with position 0 can match only at the start, so this is a prefix check. The column
        // is left out because it differs between the array and the object texts.
        EXPECT_EQ(parsed.error().message().rfind("JSON nesting is deeper than 256 levels at line 1 column ", 0), 0u)
            << parsed.error().message();
        EXPECT_FALSE(parse_ordered_json(text));
    }
}

TEST(ParseJson, OnlyBracketsOutsideStringsCount) {
    // Decoded, the string holds 1000 + 1 + 1000 = 2001 characters, since the escaped quote counts
    // once.
    const std::string deep_text = "\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"";
    auto parsed = parse_json("[" + deep_text + "]");
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ((*parsed)[0].get<std::string>().size(), 2001u);
    // A quote escaped inside a string does not end it.
    EXPECT_TRUE(parse_json(R"(["\"[[[[", {"k\\": [1]}])"));
}

TEST(ParseJson, AValueAtTheLimitCopiesAndSerialises) {
    auto parsed = parse_json(nested(kMaxJsonDepth));
    ASSERT_TRUE(parsed);
    Json copy = *parsed;
    OrderedJson ordered = parse_ordered_json(to_compact_json(copy).value()).value();
    EXPECT_EQ(to_compact_json(ordered).value(), nested(kMaxJsonDepth));
}

TEST(ParseJson, ErrorsAreOurOwnWordsWithThePosition) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "invalid JSON at line 1 column 1"},
        {"{\"a\": 1,\n  x}", "invalid JSON at line 2 column 3"},
        {"[1] 2", "invalid JSON at line 1 column 5"},
        {"\"\xff\"", "invalid JSON at line 1 column 2"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_json(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error().message(), c.message);
        EXPECT_EQ(parsed.error().message().find("json.exception"), std::string::npos) << parsed.error().message();
        EXPECT_EQ(parsed.error().message().find("last read"), std::string::npos) << parsed.error().message();
    }
}

TEST(ParseJson, AnEnvelopeMayAllowItsOwnLevels) {
    // The outer object is a level of its own, so args at the limit brings the whole text to
    // kMaxJsonDepth + 1.
    const std::string wrapped = R"({"cmd":"x","args":)" + nested(kMaxJsonDepth) + "}";
    EXPECT_FALSE(parse_json(wrapped));
    EXPECT_TRUE(parse_json(wrapped, kMaxJsonDepth + 1));
}

TEST(ToJson, TextThatIsNotUtf8IsRefusedInOurOwnWords) {
    auto written = to_compact_json(Json("\xff"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "JSON text contains a string that is not valid UTF-8");
}

}  // namespace

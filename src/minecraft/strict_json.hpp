#pragma once
// A JSON tree that keeps what the version-document readers must see and nlohmann::json hides:
// repeated keys in one object, and whether a number was written as an unsigned, a negative or a
// fractional value.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::minecraft::strict_json {

struct Node {
    enum class Kind { Null, Boolean, Unsigned, Negative, Fraction, String, Array, Object };
    Kind kind{Kind::Null};
    bool boolean{false};
    std::uint64_t unsigned_value{0};
    std::int64_t negative_value{0};
    double fraction_value{0};
    std::string text;                                   // String
    std::vector<Node> items;                            // Array
    std::vector<std::pair<std::string, Node>> members;  // Object, in document order, repeats kept
};

// Parses exactly one JSON value; white space around it is allowed, anything else fails with the
// reader's line and column.
Result<Node> parse(std::string_view text);

// The same tree from an already parsed value (no repeated keys can be seen there).
Node from_json(const Json& value);
// Back to an untyped value; a repeated key keeps the later value.
Json to_json(const Node& node);

// "null", "boolean `true`", "integer `5`", "string \"x\"", "sequence", "map": for type errors.
std::string describe(const Node& node);

}  // namespace skerryclient_lib::minecraft::strict_json

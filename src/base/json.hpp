#pragma once
// JSON conventions: `Json` (keys kept in byte order) for objects built member by member, and
// `OrderedJson` for records whose members keep their declared order.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Two-space indented text without a final line feed. Fails on text that is not valid UTF-8.
Result<std::string> to_pretty_json(const Json& value);
Result<std::string> to_pretty_json(const OrderedJson& value);
// Compact text, as sent to the page and to services.
Result<std::string> to_compact_json(const Json& value);
Result<std::string> to_compact_json(const OrderedJson& value);

// Deepest nesting of arrays and objects any outside document may have. Far above every real
// document of the game, the loaders and the services; it keeps every recursive walk over a parsed
// value (copying, serialising, destroying) within the stack.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Parses exactly one JSON value; surrounding white space is allowed, anything else is an error.
// Nesting deeper than kMaxJsonDepth is refused before any value is built. Errors are this
// program's own text ("invalid JSON at line L column C"), never the library's.
Result<Json> parse_json(std::string_view text);
Result<OrderedJson> parse_ordered_json(std::string_view text);
// For envelopes that wrap an outside value in a few levels of their own.
Result<Json> parse_json(std::string_view text, std::size_t max_depth);

// Fails when arrays and objects in `text` nest deeper than `max_depth`. Only brackets outside
// strings count; text that is not JSON at all may pass and is left to the parser to refuse.
Result<void> check_json_depth(std::string_view text, std::size_t max_depth = kMaxJsonDepth);
// The text of `value[key]`, or null when `value` is no object or the member is missing or not a string.
inline const std::string* text_member(const Json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it != value.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// "line L column C" of the byte at `offset` (both counted from 1), for parse errors.
std::string json_position(std::string_view text, std::size_t offset);

}  // namespace skerryclient_lib

#pragma once
// JSON conventions: `Json` (keys kept in byte order) for objects built member by member, and
// `OrderedJson` for records whose members keep their declared order.
#include <nlohmann/json.hpp>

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

// Parses exactly one JSON value; surrounding white space is allowed, anything else is an error.
Result<Json> parse_json(std::string_view text);
Result<OrderedJson> parse_ordered_json(std::string_view text);

}  // namespace skerryclient_lib

#pragma once
// Strict decoding of JSON values into typed values, with the reader's error texts:
// "invalid type: <found>, expected <expected>" and "invalid value: <found>, expected <expected>".
// Command arguments and stored records both decode through here so their errors read alike.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::json_decode {

// How an error text names a value: `string "x"`, "integer `5`", "floating point `5.0`",
// "boolean `true`", "null", "map", "sequence".
std::string describe(const Json& value);

Error invalid_type(const Json& found, std::string_view expected);
Error invalid_value(const Json& found, std::string_view expected);
// "missing field `<key>`", for records.
Error missing_field(std::string_view key);

Result<std::string> string(const Json& value);
Result<bool> boolean(const Json& value);
// Integers only: a number written with a fraction or an exponent (5.0, 1e3) is rejected,
// as are negatives and values above the type's range.
Result<std::uint16_t> u16(const Json& value);
Result<std::uint32_t> u32(const Json& value);
Result<std::uint64_t> u64(const Json& value);
Result<std::int64_t> i64(const Json& value);
Result<double> f64(const Json& value);
// An object or an array, checked for its type only.
Result<const Json*> object(const Json& value);
Result<const Json*> array(const Json& value);

// Record members: `required` fails on a missing key, `optional` treats missing and null as absent.
template <typename Decode>
auto required(const Json& object, std::string_view key, Decode decode) -> decltype(decode(object)) {
    auto it = object.find(key);
    if (it == object.end()) return fail(missing_field(key));
    return decode(*it);
}

template <typename Decode>
auto optional(const Json& object, std::string_view key, Decode decode)
    -> Result<std::optional<typename decltype(decode(object))::value_type>> {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    auto value = decode(*it);
    if (!value) return fail(std::move(value.error()));
    return std::optional(std::move(*value));
}

}  // namespace skerryclient_lib::json_decode

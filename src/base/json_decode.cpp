#include "base/json_decode.hpp"

#include <limits>

namespace skerryclient_lib::json_decode {

namespace {

std::string number_text(const Json& value) {
    // The writer's shortest round-trip form ("5.0", "1000.0") is how the reader names floats.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <typename T>
Result<T> unsigned_int(const Json& value, std::string_view name) {
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > std::numeric_limits<T>::max()) return fail(invalid_value(value, name));
        return static_cast<T>(n);
    }
    if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<T>::max())
            return fail(invalid_value(value, name));
        return static_cast<T>(n);
    }
    return fail(invalid_type(value, name));
}

}  // namespace

std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return "string " + Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer `" + number_text(value) + "`";
        case Json::value_t::number_float:
            return "floating point `" + number_text(value) + "`";
        case Json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "map";
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::binary:
            return "byte array";
        case Json::value_t::discarded:
            break;
    }
    return "unit value";
}

Error invalid_type(const Json& found, std::string_view expected) {
    return Error("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

Error invalid_value(const Json& found, std::string_view expected) {
    return Error("invalid value: " + describe(found) + ", expected " + std::string(expected));
}

Error missing_field(std::string_view key) { return Error("missing field `" + std::string(key) + "`"); }

Result<std::string> string(const Json& value) {
    if (!value.is_string()) return fail(invalid_type(value, "a string"));
    return value.get<std::string>();
}

Result<bool> boolean(const Json& value) {
    if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

Result<std::uint16_t> u16(const Json& value) { return unsigned_int<std::uint16_t>(value, "u16"); }
Result<std::uint32_t> u32(const Json& value) { return unsigned_int<std::uint32_t>(value, "u32"); }
Result<std::uint64_t> u64(const Json& value) { return unsigned_int<std::uint64_t>(value, "u64"); }

Result<std::int64_t> i64(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail(invalid_value(value, "i64"));
        return static_cast<std::int64_t>(n);
    }
    return fail(invalid_type(value, "i64"));
}

Result<double> f64(const Json& value) {
    if (!value.is_number()) return fail(invalid_type(value, "f64"));
    return value.get<double>();
}

Result<const Json*> object(const Json& value) {
    if (!value.is_object()) return fail(invalid_type(value, "a map"));
    return &value;
}

Result<const Json*> array(const Json& value) {
    if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
    return &value;
}

}  // namespace skerryclient_lib::json_decode

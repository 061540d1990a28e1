#include "base/json.hpp"

namespace skerryclient_lib {

namespace {

template <typename J>
Result<std::string> dump(const J& value, int indent) {
    try {
        return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what());
    }
}

template <typename J>
Result<J> parse(std::string_view text) {
    try {
        return J::parse(text.begin(), text.end(), nullptr, true, false);
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what());
    }
}

}  // namespace

Result<std::string> to_pretty_json(const Json& value) { return dump(value, 2); }
Result<std::string> to_pretty_json(const OrderedJson& value) { return dump(value, 2); }
Result<std::string> to_compact_json(const Json& value) { return dump(value, -1); }
Result<std::string> to_compact_json(const OrderedJson& value) { return dump(value, -1); }
Result<Json> parse_json(std::string_view text) { return parse<Json>(text); }
Result<OrderedJson> parse_ordered_json(std::string_view text) { return parse<OrderedJson>(text); }

}  // namespace skerryclient_lib

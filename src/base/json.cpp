#include "base/json.hpp"

#include <algorithm>

namespace skerryclient_lib {

namespace {

template <typename J>
Result<std::string> dump(const J& value, int indent) {
    try {
        return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error&) {
        return fail("JSON text contains a string that is not valid UTF-8");
    } catch (const nlohmann::json::exception&) {
        return fail("JSON value could not be written");
    }
}

template <typename J>
Result<J> parse(std::string_view text, std::size_t max_depth) {
    SKERRY_CHECK(check_json_depth(text, max_depth));
    try {
        return J::parse(text.begin(), text.end(), nullptr, true, false);
    } catch (const nlohmann::json::parse_error& e) {
        const std::size_t at = e.byte == 0 ? 0 : e.byte - 1;
        return fail("invalid JSON at " + json_position(text, at));
    } catch (const nlohmann::json::exception&) {
        return fail("invalid JSON");
    }
}

}  // namespace

Result<std::string> to_pretty_json(const Json& value) { return dump(value, 2); }
Result<std::string> to_pretty_json(const OrderedJson& value) { return dump(value, 2); }
Result<std::string> to_compact_json(const Json& value) { return dump(value, -1); }
Result<std::string> to_compact_json(const OrderedJson& value) { return dump(value, -1); }
Result<Json> parse_json(std::string_view text) { return parse<Json>(text, kMaxJsonDepth); }
Result<OrderedJson> parse_ordered_json(std::string_view text) { return parse<OrderedJson>(text, kMaxJsonDepth); }
Result<Json> parse_json(std::string_view text, std::size_t max_depth) { return parse<Json>(text, max_depth); }

Result<void> check_json_depth(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > max_depth)
                    return fail("JSON nesting is deeper than " + std::to_string(max_depth) + " levels at " +
                                json_position(text, i));
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return {};
}

std::string json_position(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return "line " + std::to_string(line) + " column " + std::to_string(offset - line_start + 1);
}

}  // namespace skerryclient_lib

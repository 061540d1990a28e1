#include "minecraft/strict_json.hpp"

#include <fmt/format.h>

namespace skerryclient_lib::minecraft::strict_json {

namespace {

// Builds the tree from nlohmann's SAX events, which report every key, repeats included.
class TreeBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return put(Node{}); }
    bool boolean(bool v) {
        Node n;
        n.kind = Node::Kind::Boolean;
        n.boolean = v;
        return put(std::move(n));
    }
    bool number_integer(number_integer_t v) {
        Node n;
        if (v >= 0) {
            n.kind = Node::Kind::Unsigned;
            n.unsigned_value = static_cast<std::uint64_t>(v);
        } else {
            n.kind = Node::Kind::Negative;
            n.negative_value = v;
        }
        return put(std::move(n));
    }
    bool number_unsigned(number_unsigned_t v) {
        Node n;
        n.kind = Node::Kind::Unsigned;
        n.unsigned_value = v;
        return put(std::move(n));
    }
    bool number_float(number_float_t v, const string_t&) {
        Node n;
        n.kind = Node::Kind::Fraction;
        n.fraction_value = v;
        return put(std::move(n));
    }
    bool string(string_t& v) {
        Node n;
        n.kind = Node::Kind::String;
        n.text = std::move(v);
        return put(std::move(n));
    }
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t) {
        Node n;
        n.kind = Node::Kind::Object;
        stack_.push_back(std::move(n));
        return true;
    }
    bool key(string_t& k) {
        keys_.push_back(std::move(k));
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) {
        Node n;
        n.kind = Node::Kind::Array;
        stack_.push_back(std::move(n));
        return true;
    }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        error_position_ = position == 0 ? 0 : position - 1;
        failed_ = true;
        return false;
    }

    Node root;
    bool failed_ = false;
    std::size_t error_position_ = 0;

private:
    bool close() {
        Node done = std::move(stack_.back());
        stack_.pop_back();
        return put(std::move(done));
    }
    bool put(Node n) {
        if (stack_.empty()) {
            root = std::move(n);
            return true;
        }
        Node& parent = stack_.back();
        if (parent.kind == Node::Kind::Array) {
            parent.items.push_back(std::move(n));
        } else {
            parent.members.emplace_back(std::move(keys_.back()), std::move(n));
            keys_.pop_back();
        }
        return true;
    }

    std::vector<Node> stack_;
    std::vector<std::string> keys_;
};

}  // namespace

Result<Node> parse(std::string_view text) {
    // The tree's destructor and every reader recurse, so depth is bounded before anything is built.
    SKERRY_CHECK(check_json_depth(text));
    TreeBuilder builder;
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        if (builder.failed_) return fail("invalid JSON at " + json_position(text, builder.error_position_));
        return fail("invalid JSON");
    }
    return std::move(builder.root);
}

Node from_json(const Json& value) {
    Node n;
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            break;
        case Json::value_t::boolean:
            n.kind = Node::Kind::Boolean;
            n.boolean = value.get<bool>();
            break;
        case Json::value_t::number_unsigned:
            n.kind = Node::Kind::Unsigned;
            n.unsigned_value = value.get<std::uint64_t>();
            break;
        case Json::value_t::number_integer: {
            auto v = value.get<std::int64_t>();
            if (v >= 0) {
                n.kind = Node::Kind::Unsigned;
                n.unsigned_value = static_cast<std::uint64_t>(v);
            } else {
                n.kind = Node::Kind::Negative;
                n.negative_value = v;
            }
            break;
        }
        case Json::value_t::number_float:
            n.kind = Node::Kind::Fraction;
            n.fraction_value = value.get<double>();
            break;
        case Json::value_t::string:
            n.kind = Node::Kind::String;
            n.text = value.get<std::string>();
            break;
        case Json::value_t::array:
        case Json::value_t::binary:
            n.kind = Node::Kind::Array;
            if (value.is_array())
                for (const auto& item : value) n.items.push_back(from_json(item));
            break;
        case Json::value_t::object:
            n.kind = Node::Kind::Object;
            for (const auto& [k, v] : value.items()) n.members.emplace_back(k, from_json(v));
            break;
    }
    return n;
}

Json to_json(const Node& node) {
    switch (node.kind) {
        case Node::Kind::Null: return nullptr;
        case Node::Kind::Boolean: return node.boolean;
        case Node::Kind::Unsigned: return node.unsigned_value;
        case Node::Kind::Negative: return node.negative_value;
        case Node::Kind::Fraction: return node.fraction_value;
        case Node::Kind::String: return node.text;
        case Node::Kind::Array: {
            Json out = Json::array();
            for (const auto& item : node.items) out.push_back(to_json(item));
            return out;
        }
        case Node::Kind::Object: {
            Json out = Json::object();
            for (const auto& [k, v] : node.members) out[k] = to_json(v);
            return out;
        }
    }
    return nullptr;
}

std::string describe(const Node& node) {
    switch (node.kind) {
        case Node::Kind::Null: return "null";
        case Node::Kind::Boolean: return fmt::format("boolean `{}`", node.boolean);
        case Node::Kind::Unsigned: return fmt::format("integer `{}`", node.unsigned_value);
        case Node::Kind::Negative: return fmt::format("integer `{}`", node.negative_value);
        case Node::Kind::Fraction: return fmt::format("floating point `{}`", node.fraction_value);
        case Node::Kind::String: return fmt::format("string \"{}\"", node.text);
        case Node::Kind::Array: return "sequence";
        case Node::Kind::Object: return "map";
    }
    return "value";
}

}  // namespace skerryclient_lib::minecraft::strict_json

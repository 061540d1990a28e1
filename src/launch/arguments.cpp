#include "launch/arguments.hpp"

#include "base/text.hpp"
#include "minecraft/rules.hpp"
#include "minecraft/version_json.hpp"

namespace skerryclient_lib::launch {

std::vector<std::string> expand_argument_list(const std::vector<Json>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) {
        if (entry.is_string()) {
            out.push_back(entry.get<std::string>());
            continue;
        }
        if (!entry.is_object() || entry.empty()) continue;
        if (auto rules = entry.find("rules"); rules != entry.end() && rules->is_array() && !rules->empty()) {
            std::vector<minecraft::Rule> parsed;
            bool readable = true;
            for (const auto& r : *rules) {
                auto rule = minecraft::rule_from_json(r);
                if (!rule) {
                    readable = false;
                    break;
                }
                parsed.push_back(std::move(*rule));
            }
            if (!readable || !minecraft::rules_allow(parsed)) continue;
        }
        auto value = entry.find("value");
        if (value == entry.end()) continue;
        if (value->is_string()) {
            out.push_back(value->get<std::string>());
        } else if (value->is_array()) {
            for (const auto& v : *value)
                if (v.is_string()) out.push_back(v.get<std::string>());
        }
    }
    return out;
}

std::vector<std::string> split_argument_text(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    bool quoted = false;
    bool escape = false;
    std::size_t pos = 0;
    while (auto cp = text::next_code_point(text, pos)) {
        if (escape) {
            text::append_utf8(current, *cp);
            escape = false;
        } else if (*cp == U'"') {
            quoted = !quoted;
        } else if (*cp == U'\\' && quoted) {
            escape = true;
        } else if (text::is_unicode_whitespace(*cp)) {
            if (quoted) {
                text::append_utf8(current, *cp);
            } else if (!current.empty()) {
                out.push_back(std::move(current));
                current.clear();
            }
        } else {
            text::append_utf8(current, *cp);
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

}  // namespace skerryclient_lib::launch

namespace skerryclient_lib::minecraft {

std::string substitute_placeholders(std::string_view text, const PlaceholderTable& table) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text[i] == '$') {
            for (const auto& [key, value] : table) {
                if (text.substr(i, key.size()) == key) {
                    out += value;
                    i += key.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out.push_back(text[i++]);
    }
    return out;
}

bool keep_jvm_argument(std::string_view argument) {
    for (std::string_view prefix :
         {"-Xmx", "-Xms",
          "-Djava.library.path=", "-Djna.tmpdir=", "-Dorg.lwjgl.system.SharedLibraryExtractPath=",
          "-Dio.netty.native.workdir=", "-Dminecraft.launcher.brand=", "-Dminecraft.launcher.version="})
        if (argument.starts_with(prefix)) return false;
    return true;
}

}  // namespace skerryclient_lib::minecraft

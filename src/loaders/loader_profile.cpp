#include "loaders/loader_profile.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "base/text.hpp"
#include "base/file_read.hpp"
#include "minecraft/rules.hpp"
#include "minecraft/strict_json.hpp"

namespace skerryclient_lib::minecraft {

namespace {

namespace stdfs = std::filesystem;
using strict_json::Node;

Result<void> read_text(const Node& node, std::string_view key, std::string& out) {
    if (node.kind != Node::Kind::String)
        return fail("invalid type: " + strict_json::describe(node) + ", expected a string for \"" +
                    std::string(key) + "\"");
    out = node.text;
    return {};
}

Result<void> read_member(std::string_view key, const Node& value, InstalledLoaderProfile& out) {
    if (key == "inheritsFrom") return read_text(value, key, out.inherits_from);
    if (key == "mainClass") return read_text(value, key, out.main_class);
    if (key == "minecraftArguments") return read_text(value, key, out.minecraft_arguments);
    if (key == "libraries") {
        SKERRY_TRY(libraries, libraries_from_json(strict_json::to_json(value)));
        out.libraries = std::move(libraries);
        return {};
    }
    if (key == "arguments") {
        SKERRY_TRY(arguments, arguments_from_json(strict_json::to_json(value)));
        out.arguments = std::move(arguments);
        return {};
    }
    return {};
}

// The rule test over argument entries: an unreadable rule counts as absent.
bool rules_value_allows(const Json& rules) {
    std::vector<Rule> parsed;
    for (const auto& r : rules)
        if (auto rule = rule_from_json(r)) parsed.push_back(std::move(*rule));
    // A non-empty list in which nothing could be read still starts, and ends, at "not allowed".
    if (parsed.empty()) return false;
    return rules_allow(parsed);
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

Result<InstalledLoaderProfile> parse_installed_loader_profile(std::string_view bytes) {
    SKERRY_TRY(root, strict_json::parse(bytes));
    InstalledLoaderProfile out;
    if (root.kind == Node::Kind::Object) {
        std::set<std::string_view> seen;
        for (const auto& [key, value] : root.members) {
            if (!seen.insert(key).second) return fail("duplicate field `" + key + "`");
            SKERRY_CHECK(read_member(key, value, out));
        }
        return out;
    }
    if (root.kind == Node::Kind::Array) {
        static constexpr std::string_view kOrder[] = {"inheritsFrom", "mainClass", "libraries", "arguments",
                                                      "minecraftArguments"};
        if (root.items.size() > std::size(kOrder))
            return fail("invalid length " + std::to_string(root.items.size()) + ", expected 5 elements");
        for (std::size_t i = 0; i < root.items.size(); ++i)
            SKERRY_CHECK(read_member(kOrder[i], root.items[i], out));
        return out;
    }
    return fail("invalid type: " + strict_json::describe(root) + ", expected struct InstalledLoaderProfile");
}

Result<InstalledLoaderProfile> find_loader_profile(const stdfs::path& game_dir,
                                                   std::string_view minecraft_version,
                                                   std::string_view loader_word,
                                                   const std::optional<std::string>& loader_version) {
    const stdfs::path versions = game_dir / "versions";
    const std::string word(loader_word);
    std::error_code ec;
    stdfs::directory_iterator it(versions, ec);
    if (ec) return fail(word + " is not installed", Error::os(ec));

    const bool filter = loader_version && !loader_version->empty() && *loader_version != "latest";
    const std::string wanted = filter ? text::ascii_lower(*loader_version) : std::string();
    struct Found {
        std::optional<stdfs::file_time_type> modified;
        InstalledLoaderProfile profile;
    };
    std::vector<Found> found;
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(Error::os(ec));
        std::error_code type_ec;
        const auto type = it->symlink_status(type_ec).type();
        if (type_ec) return fail(Error::os(type_ec));
        if (type != stdfs::file_type::directory) continue;

        const std::string raw = it->path().filename().native();
        const std::string lower = text::ascii_lower(text::from_utf8_lossy(raw));
        if (!contains(lower, word)) continue;
        // A Forge launch must not pick up NeoForge's profile, whose folder name contains "forge" too.
        if (word == "forge" && contains(lower, "neoforge")) continue;
        if (filter && !contains(lower, wanted)) continue;

        auto bytes = read_whole_file(versions / raw / (raw + ".json"));
        if (!bytes) continue;
        auto profile = parse_installed_loader_profile(*bytes);
        if (!profile) continue;
        if (!profile->inherits_from.empty() && profile->inherits_from != minecraft_version) continue;

        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) return fail(Error::os(errno));
        std::error_code time_ec;
        auto modified = stdfs::last_write_time(it->path(), time_ec);
        found.push_back({time_ec ? std::nullopt : std::optional(modified), std::move(*profile)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.modified && b.modified) return *a.modified > *b.modified;
        return a.modified.has_value() && !b.modified.has_value();
    });
    if (found.empty())
        return fail(word + " is not installed for Minecraft " + std::string(minecraft_version));
    return std::move(found.front().profile);
}

std::vector<std::string> expand_arguments(const std::vector<Json>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) {
        if (entry.is_string()) {
            out.push_back(entry.get<std::string>());
            continue;
        }
        if (!entry.is_object()) continue;
        if (auto rules = entry.find("rules"); rules != entry.end() && rules->is_array() && !rules->empty())
            if (!rules_value_allows(*rules)) continue;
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

std::vector<std::string> split_legacy_arguments(std::string_view input) {
    std::vector<std::string> out;
    std::string current;
    bool quoted = false;
    bool escape = false;
    std::size_t pos = 0;
    while (auto c = text::next_code_point(input, pos)) {
        if (escape) {
            text::append_utf8(current, *c);
            escape = false;
        } else if (*c == U'"') {
            quoted = !quoted;
        } else if (*c == U'\\' && quoted) {
            escape = true;
        } else if (text::is_unicode_whitespace(*c)) {
            if (quoted) {
                text::append_utf8(current, *c);
            } else if (!current.empty()) {
                out.push_back(std::move(current));
                current.clear();
            }
        } else {
            text::append_utf8(current, *c);
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

std::optional<std::string> library_identity(std::string_view coordinate) {
    std::string extension = "jar";
    if (auto at = coordinate.rfind('@'); at != std::string_view::npos) {
        extension = std::string(coordinate.substr(at + 1));
        coordinate = coordinate.substr(0, at);
    }
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        auto colon = coordinate.find(':', start);
        parts.push_back(
            text::trim(coordinate.substr(start, colon == std::string_view::npos ? colon : colon - start)));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (parts.size() < 3 || parts.size() > 4) return std::nullopt;
    if (parts[0].empty() || parts[1].empty() || parts[2].empty()) return std::nullopt;
    const std::string_view classifier = parts.size() == 4 ? parts[3] : std::string_view();
    return std::string(parts[0]) + ":" + std::string(parts[1]) + ":" + std::string(classifier) + "@" +
           extension;
}

std::vector<Library> dedupe_libraries(const std::vector<Library>& libraries) {
    auto denied = [](const Library& l) { return !l.rules.empty() && !library_allowed(l); };
    std::unordered_map<std::string, std::size_t> last;
    std::vector<std::optional<std::string>> identities(libraries.size());
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        if (denied(libraries[i])) continue;
        identities[i] = library_identity(libraries[i].name);
        if (identities[i]) last[*identities[i]] = i;
    }
    std::vector<Library> out;
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        if (denied(libraries[i]) || !identities[i] || last[*identities[i]] == i) out.push_back(libraries[i]);
    }
    return out;
}

}  // namespace skerryclient_lib::minecraft

/*
 * Maps content types to folders of a game directory and decides which stored entries belong to the
 * same installation. content_folder and the name checks build the paths, and relative_path turns a
 * path back into a "/" separated string. Two matching rules exist: entry_matches compares one
 * entry with another, while entry_of_project compares an entry with an identifier.
 * same_installation and earlier_installations wrap them as predicates for the profile's records,
 * and record_installed_content commits an entry using the first.
 */
#include "content/record.hpp"

#include <vector>

#include "base/text.hpp"
#include "content/client.hpp"
#include "core/profiles.hpp"
#include "core/storage.hpp"

namespace skerryclient_lib::content {

stdfs::path game_directory(const paths::AppPaths& paths, std::string_view profile_id) {
    return profiles::game_dir(paths, profile_id);
}

// A name that passes stays one level below the folder it is joined to. A backslash is allowed,
// being an ordinary character here.
bool is_single_component(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// "mods/a.jar" gives "a.jar"; "mods/" and "mods/.." give nullopt.
std::optional<std::string> plain_last_component(std::string_view name) {
    const auto slash = name.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (!is_single_component(last)) return std::nullopt;
    return std::string(last);
}

Result<stdfs::path> content_folder(const stdfs::path& game_dir, std::string_view type,
                                   const std::optional<std::string>& world) {
    if (type == "mod") return game_dir / "mods";
    if (type == "resourcepack") return game_dir / "resourcepacks";
    if (type == "shader") return game_dir / "shaderpacks";
    if (type == "world") return game_dir / "saves";
    if (type == "modpack") return game_dir;
    if (type == "datapack") {
        if (!world) return fail("Choose a world first");
        // The world becomes a path component, so it is checked before the join: ".." would lead
        // out of "saves".
        if (!is_single_component(*world)) return fail("Invalid folder name");
        return game_dir / "saves" / *world / "datapacks";
    }
    return fail("Unsupported content type: " + std::string(type));
}

// Compares components as text, without resolving links or "..". From base "/g/p",
// "/g/p/mods/a.jar" gives "mods/a.jar", while a path outside the base comes back whole. A base
// ending in "/" has an empty last component, which keeps longer paths from matching, so pass it
// without one.
std::string relative_path(const stdfs::path& base, const stdfs::path& path) {
    auto b = base.begin();
    auto p = path.begin();
    while (b != base.end() && p != path.end() && *b == *p) {
        ++b;
        ++p;
    }
    std::string out;
    if (b == base.end()) {
        for (; p != path.end(); ++p) {
            // A trailing "/" in the path yields an empty component; skipping it keeps the result
            // from ending in "/".
            if (p->empty()) continue;
            if (!out.empty()) out += "/";
            out += p->native();
        }
    } else {
        out = path.native();
    }
    // A backslash is part of a name here, not a separator: turned into "/" it would name another file.
    return text::from_utf8_lossy(out);
}

// Fields missing on both sides compare equal. The world counts only for datapacks and is compared
// as raw JSON, so a missing "world_name" differs from a null one.
bool entry_matches(const std::optional<std::string>& slug, const std::optional<std::string>& type,
                   const std::optional<Json>& world, const Json& stored) {
    if (string_at(stored, "slug") != slug) return false;
    if (string_at(stored, "content_type") != type) return false;
    if (type == "datapack") {
        std::optional<Json> stored_world;
        if (stored.is_object()) {
            auto it = stored.find("world_name");
            if (it != stored.end()) stored_world = *it;
        }
        if (stored_world != world) return false;
    }
    return true;
}

mods::EntryTest same_installation(const Json& entry) {
    const auto slug = string_at(entry, "slug");
    const auto type = string_at(entry, "content_type");
    std::optional<Json> world;
    if (entry.is_object()) {
        auto it = entry.find("world_name");
        if (it != entry.end()) world = *it;
    }
    // Captures copies, so the predicate stays valid after `entry` is gone.
    return [slug, type, world](const Json& stored) { return entry_matches(slug, type, world, stored); };
}

Result<void> record_installed_content(const stdfs::path& game_dir, const Json& entry) {
    auto files = mods::ProfileFiles::open(game_dir);
    files.put_content(same_installation(entry), entry);
    SKERRY_CHECK(files.commit());
    return {};
}

// Accepts the identifier as either project id or slug, since an entry may have been requested by
// either. Without a world, entries of every world match.
bool entry_of_project(const Json& e, std::string_view identifier, std::string_view type,
                      const std::optional<std::string>& world) {
    if (!e.is_object()) return false;
    const bool belongs = string_at(e, "project_id") == std::string(identifier) ||
                         string_at(e, "slug") == std::string(identifier);
    if (!belongs || string_at(e, "content_type") != std::string(type)) return false;
    return !world || string_at(e, "world_name") == world;
}

mods::Leaving earlier_installations(std::string_view identifier, std::string_view type,
                                    const std::optional<std::string>& world) {
    // The views are copied into owned strings because the predicate can outlive the text they
    // point to.
    return {.content = [identifier = std::string(identifier), type = std::string(type),
                        world](const Json& e) { return entry_of_project(e, identifier, type, world); },
            .managed = nullptr};
}

}  // namespace skerryclient_lib::content

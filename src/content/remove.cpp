#include <algorithm>

#include "base/text.hpp"
#include "content/client.hpp"
#include "content/manage.hpp"
#include "content/record.hpp"
#include "core/storage.hpp"
#include "mods/mod_folder.hpp"
#include "mods/profile_files.hpp"

namespace skerryclient_lib::content {

bool removal_matches(const Json& entry, const RemovalRequest& r) {
    if (!entry.is_object()) return false;
    if (string_at(entry, "slug") != r.slug || string_at(entry, "content_type") != r.kind ||
        string_at(entry, "provider") != r.provider)
        return false;
    return !r.world || string_at(entry, "world_name") == r.world;
}

Result<Json> remove(const paths::AppPaths& paths, std::string_view profile_id, const RemovalRequest& r) {
    const auto game_dir = game_directory(paths, profile_id);
    const bool modrinth_mod = r.kind == "mod" && r.provider == "modrinth";
    std::string local_name;
    std::filesystem::path local_path;
    std::string local_relative;
    if (r.provider == "local" && r.slug.size() >= 6 && r.slug.starts_with("local:")) {
        local_name = r.slug.substr(6);
        if (!is_single_component(local_name)) return fail("Invalid local filename");
        SKERRY_TRY(folder, content_folder(game_dir, r.kind, r.world));
        local_path = folder / local_name;
        local_relative = relative_path(game_dir, local_path);
        // The keeper would read x\y.jar as mods/x/y.jar and take that file instead.
        if (!mods::names_itself(local_relative)) return fail(mods::not_acted_on("remove", local_relative));
    }
    auto files = mods::ProfileFiles::open(game_dir);
    // A Modrinth mod leaves with its managed-mods lines too (a dependency has nothing else).
    const mods::Leaving leaving{
        .content = [&r](const Json& e) { return removal_matches(e, r); },
        .managed = modrinth_mod ? mods::EntryTest([&r](const Json& line) {
            return line.is_object() && mods::of_project(line, r.slug);
        })
                                : nullptr,
    };
    SKERRY_TRY(planned, files.release(leaving));

    // The listing's "Local file in this profile": the player asked for this file to go, so it goes
    // whoever else lists it, and they stop listing it.
    std::string local;
    if (!local_name.empty() && planned.removed.empty()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(local_path, ec))) {
            mods::Released taken = files.take_away({local_relative});
            if (taken.removed.empty()) return fail("Could not remove " + local_relative);
            local = taken.removed.front();
        }
    }
    SKERRY_TRY(out, files.commit());
    if (!local.empty() && std::find(out.removed.begin(), out.removed.end(), local) == out.removed.end())
        return fail("Could not remove " + local);
    return Json{{"preserved_files", out.preserved}, {"removed_files", out.removed}};
}

}  // namespace skerryclient_lib::content

#include "base/text.hpp"
#include "content/client.hpp"
#include "content/manage.hpp"
#include "content/mod_bridge.hpp"
#include "content/record.hpp"
#include "core/storage.hpp"
#include "mods/file_owners.hpp"

namespace skerryclient_lib::content {

bool removal_matches(const Json& entry, const RemovalRequest& r) {
    if (!entry.is_object()) return false;
    if (string_at(entry, "slug") != r.slug || string_at(entry, "content_type") != r.kind ||
        string_at(entry, "provider") != r.provider)
        return false;
    return !r.world || string_at(entry, "world_name") == r.world;
}

bool remove_entry_files(const Json& entry, const RemovalRequest& r, const std::filesystem::path& game_dir,
                        const CarriedElsewhere& carried_elsewhere, std::vector<std::string>& removed,
                        std::vector<std::string>& preserved) {
    if (!removal_matches(entry, r)) return true;
    const Json files = value_or(entry, "installed_files", nullptr);
    if (!files.is_array()) return false;
    for (const Json& f : files) {
        if (!f.is_string()) continue;
        const std::string rel = f.get<std::string>();
        auto target = safe_join(game_dir, rel);
        if (!target) {
            preserved.push_back(rel);
            continue;
        }
        // Still another item's: it stays, and nothing failed.
        if (carried_elsewhere(rel)) continue;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*target, ec)) continue;
        if (std::filesystem::remove(*target, ec) && !ec) {
            removed.push_back(rel);
        } else {
            preserved.push_back(rel);
        }
    }
    return false;
}

Result<Json> remove(const paths::AppPaths& paths, std::string_view profile_id, const RemovalRequest& r) {
    const auto game_dir = game_directory(paths, profile_id);
    // Held over both records, so that no install adds an owner between the decision and the deletion.
    auto lock = lock_records(game_dir);
    const auto file = game_dir / kRecordFile;
    const bool modrinth_mod = r.kind == "mod" && r.provider == "modrinth";
    // A Modrinth mod leaves with its managed-mods lines too.
    const auto owners = mods::FileOwners::read(game_dir);
    const mods::FileOwners::Leaving leaving{
        .content = [&r](const Json& e) { return removal_matches(e, r); },
        .managed = modrinth_mod ? std::function([&r](const Json& line) { return mods::of_project(line, r.slug); })
                                : nullptr,
    };
    const CarriedElsewhere carried = [&](std::string_view rel) { return owners.carried_by_others(rel, leaving); };
    std::vector<std::string> removed, preserved;
    std::vector<Json> kept;
    for (const Json& e : owners.content_entries())
        if (remove_entry_files(e, r, game_dir, carried, removed, preserved)) kept.push_back(e);

    if (r.provider == "local" && removed.empty() && r.slug.size() >= 6 && r.slug.starts_with("local:")) {
        const std::string name = r.slug.substr(6);
        if (!is_single_component(name)) return fail("Invalid local filename");
        SKERRY_TRY(folder, content_folder(game_dir, r.kind, r.world));
        const auto target = folder / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(target, ec)) {
            std::filesystem::remove(target, ec);
            if (ec) return fail(Error::os(ec));
            removed.push_back(relative_path(game_dir, target));
        }
    }
    SKERRY_CHECK(fs::write_json_atomic(file, kept));
    if (modrinth_mod) SKERRY_CHECK(remove_managed_mod(paths, profile_id, r.slug));
    return Json{{"preserved_files", preserved}, {"removed_files", removed}};
}

}  // namespace skerryclient_lib::content

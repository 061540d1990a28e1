#include "mods/managed_record.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/profiles.hpp"
#include "core/storage.hpp"
#include "mods/file_owners.hpp"
#include "mods/mod_paths.hpp"

namespace skerryclient_lib::mods {

namespace {

std::optional<std::string> slug_key(const Json& entry) {
    if (entry.is_object()) {
        auto it = entry.find("slug");
        if (it != entry.end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace

std::unique_lock<std::recursive_mutex> lock_records(const stdfs::path& game_dir) {
    static std::mutex table_lock;
    static std::map<std::string, std::unique_ptr<std::recursive_mutex>> locks;
    std::error_code ec;
    stdfs::path key = stdfs::absolute(game_dir, ec).lexically_normal();
    if (ec) key = game_dir.lexically_normal();
    std::recursive_mutex* mutex = nullptr;
    {
        std::lock_guard guard(table_lock);
        auto& slot = locks[key.string()];
        if (!slot) slot = std::make_unique<std::recursive_mutex>();
        mutex = slot.get();
    }
    return std::unique_lock(*mutex);
}

Json custom_mods(const paths::AppPaths& paths, std::string_view profile_id) {
    return fs::read_json(managed_record_path(game_dir(paths, profile_id)), Json::array());
}

std::vector<Json> read_managed_list(const stdfs::path& game_dir) {
    return fs::read_json(managed_record_path(game_dir), std::vector<Json>{});
}

Result<void> merge_managed_entries(const stdfs::path& game_dir, const std::vector<Json>& entries) {
    auto lock = lock_records(game_dir);
    std::vector<Json> list = read_managed_list(game_dir);
    for (const Json& entry : entries) {
        const auto key = slug_key(entry);
        std::erase_if(list, [&](const Json& stored) { return slug_key(stored) == key; });
        list.push_back(entry);
    }
    return fs::write_json_atomic(managed_record_path(game_dir), list);
}

bool remove_managed_entry(const Json& entry, std::string_view key, std::vector<std::string>& doomed_files) {
    if (!entry.is_object()) return true;
    if (!of_project(entry, key)) return true;
    auto it = entry.find("filename");
    if (it != entry.end() && it->is_string()) doomed_files.push_back(it->get<std::string>());
    return false;
}

Result<void> remove(const paths::AppPaths& paths, std::string_view profile_id, std::string_view key) {
    const stdfs::path game = game_dir(paths, profile_id);
    auto lock = lock_records(game);
    const FileOwners owners = FileOwners::read(game);
    std::vector<Json> kept;
    std::vector<std::string> doomed;
    for (const Json& entry : owners.managed_lines())
        if (remove_managed_entry(entry, key, doomed)) kept.push_back(entry);

    // Every name is checked before anything is deleted, so a bad entry cannot leave the record
    // naming files that are already gone.
    std::vector<std::string> names;
    for (const auto& file : doomed) {
        auto name = last_plain_component(file);
        if (!name) return fail("Invalid mod filename");
        names.push_back(std::move(*name));
    }
    // The mod leaves with its lines and its own content entry (the same mod in the other record).
    const FileOwners::Leaving leaving{
        .content =
            [key](const Json& entry) {
                const auto* type = text_member(entry, "content_type");
                return type && *type == "mod" && of_project(entry, key);
            },
        .managed = [key](const Json& line) { return of_project(line, key); },
    };
    const stdfs::path mods = mods_dir_of(game);
    for (const auto& name : names) {
        if (owners.carried_by_others("mods/" + name, leaving)) continue;
        std::error_code ec;
        const stdfs::path target = mods / name;
        if (stdfs::is_regular_file(stdfs::symlink_status(target, ec)) ||
            stdfs::is_symlink(stdfs::symlink_status(target, ec)))
            stdfs::remove(target, ec);
    }
    return fs::write_json_atomic(managed_record_path(game), kept);
}

Result<Json> all_installed(const paths::AppPaths& paths) {
    SKERRY_TRY(list, profiles::list(paths));
    Json out = Json::array();
    for (const auto& profile : list) {
        Json value = custom_mods(paths, profile.id);
        if (!value.is_array()) continue;
        for (Json& entry : value) {
            if (!entry.is_object()) continue;
            entry["profileId"] = profile.id;
            out.push_back(std::move(entry));
        }
    }
    return out;
}

Result<void> clear_profile(const paths::AppPaths& paths, std::string_view profile_id) {
    const stdfs::path mods = mods_dir_of(game_dir(paths, profile_id));
    std::error_code ec;
    const auto link_status = stdfs::symlink_status(mods, ec);
    if (stdfs::is_symlink(link_status)) {
        // A "mods" link is removed itself; the folder it points at is not ours to empty.
        if (stdfs::is_directory(stdfs::status(mods, ec))) {
            stdfs::remove(mods, ec);
            if (ec) return fail(Error::os(ec));
        }
    } else if (stdfs::is_directory(link_status)) {
        stdfs::remove_all(mods, ec);
        if (ec) return fail(Error::os(ec));
    }
    if (!create_folder(mods, ec)) return fail(Error::os(ec));
    return {};
}

Result<void> clear_all(const paths::AppPaths& paths) {
    SKERRY_TRY(list, profiles::list(paths));
    for (const auto& profile : list) SKERRY_CHECK(clear_profile(paths, profile.id));
    return {};
}

}  // namespace skerryclient_lib::mods

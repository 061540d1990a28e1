/*
 * Reads and changes the list of managed mods in a profile's game folder, and hands out the lock
 * that writers of that folder share. Changes to the record go through ProfileFiles: they are
 * described on the opened object and commit ends them. Plain reads go straight to the file, and
 * clearing a profile touches the mods folder alone.
 */
#include "mods/managed_record.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/profiles.hpp"
#include "core/storage.hpp"
#include "mods/mod_paths.hpp"

namespace skerryclient_lib::mods {

std::string records_key(const stdfs::path& game_dir) {
    std::error_code ec;
    // Normalised so that "p/x/../game" and "p/game" share one key and therefore one lock.
    stdfs::path key = stdfs::absolute(game_dir, ec).lexically_normal();
    if (ec) key = game_dir.lexically_normal();
    return key.string();
}

std::unique_lock<std::recursive_mutex> lock_records(const stdfs::path& game_dir) {
    static std::mutex table_lock;
    static std::map<std::string, std::unique_ptr<std::recursive_mutex>> locks;
    std::recursive_mutex* mutex = nullptr;
    {
        // The table is locked just for the lookup, so waiting for one profile's mutex does not
        // hold up callers of another. The mutex pointer outlives this guard because slots are not
        // erased and the unique_ptr keeps the mutex at one address while the map grows.
        std::lock_guard guard(table_lock);
        auto& slot = locks[records_key(game_dir)];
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
    auto files = ProfileFiles::open(game_dir);
    files.put_managed(entries);
    SKERRY_CHECK(files.commit());
    return {};
}

Result<Released> remove(const paths::AppPaths& paths, std::string_view profile_id, std::string_view key,
                        bool forced) {
    const stdfs::path game = game_dir(paths, profile_id);
    auto files = ProfileFiles::open(game);
    // A content entry leaves only when its type is "mod", so a pack that shares the slug or id
    // stays an owner of its files.
    const Leaving leaving{
        .content =
            [key](const Json& entry) {
                const auto* type = text_member(entry, "content_type");
                return type && *type == "mod" && of_project(entry, key);
            },
        .managed = [key](const Json& line) { return line.is_object() && of_project(line, key); },
    };
    SKERRY_CHECK(files.release(leaving, {}, forced));
    files.put_managed({});  // the record is written even when it had nothing to drop
    return files.commit();
}

Result<Json> all_installed(const paths::AppPaths& paths) {
    SKERRY_TRY(list, profiles::list(paths));
    Json out = Json::array();
    for (const auto& profile : list) {
        Json value = custom_mods(paths, profile.id);
        if (!value.is_array()) continue;
        for (Json& entry : value) {
            if (!entry.is_object()) continue;
            // Added to the copy just read; the record on disk does not gain this member.
            entry["profileId"] = profile.id;
            out.push_back(std::move(entry));
        }
    }
    return out;
}

Result<void> clear_profile(const paths::AppPaths& paths, std::string_view profile_id) {
    const stdfs::path mods = mods_dir_of(game_dir(paths, profile_id));
    std::error_code ec;
    // symlink_status looks at the link itself, where a plain status would report its target and
    // send a linked folder into remove_all.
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

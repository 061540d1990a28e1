#pragma once
// The managed mods record: ".skerryclient-managed-mods.json" in a profile's game directory, a JSON
// array of the mods the launcher installed from Modrinth, oldest first. Entries are generic JSON
// objects read by key (keys in byte order): "file_size", "filename", "hashes", "icon_url", "name",
// "project_id", "provider", "slug", "source", "version", "version_id".
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"
#include "mods/profile_files.hpp"

namespace skerryclient_lib::mods {

namespace stdfs = std::filesystem;

// The record file's content as stored (an object stays an object); [] when missing or unreadable.
Json custom_mods(const paths::AppPaths& paths, std::string_view profile_id);
// The record as a list; anything but an array reads as empty.
std::vector<Json> read_managed_list(const stdfs::path& game_dir);

// Replaces stored entries of each new entry's slug and appends the new entries, in one write.
Result<void> merge_managed_entries(const stdfs::path& game_dir, const std::vector<Json>& entries);

// The mod named by `key` (its "slug" or "project_id", exact bytes) leaves: its lines and its own
// "mod" content entry go, and so do their jars unless another owner still carries one. `forced`:
// the jars go even then, and the owners that stay stop naming them. A dropped line without a plain
// file name fails with "Invalid mod filename" before any file is deleted or a record written.
Result<Released> remove(const paths::AppPaths& paths, std::string_view profile_id, std::string_view key,
                        bool forced = false);

// Every profile's entries in profile order, each with "profileId"; elements that are not
// objects are left out.
Result<Json> all_installed(const paths::AppPaths& paths);

// Empties and recreates one profile's mods folder (the record stays as it is).
Result<void> clear_profile(const paths::AppPaths& paths, std::string_view profile_id);
Result<void> clear_all(const paths::AppPaths& paths);

// Writers of one game directory's records (managed mods, content, pending imports) take turns
// within the process, so that two commands changing one profile cannot drop each other's entries
// between read and write, nor decide who carries a file while the other adds an owner. Recursive:
// one removal holds it across both records.
std::unique_lock<std::recursive_mutex> lock_records(const stdfs::path& game_dir);
// The one name of a game directory for the tables kept per profile (its lock, its files' claims).
std::string records_key(const stdfs::path& game_dir);

}  // namespace skerryclient_lib::mods

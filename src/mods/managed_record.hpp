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

namespace skerryclient_lib::mods {

namespace stdfs = std::filesystem;

// The record file's content as stored (an object stays an object); [] when missing or unreadable.
Json custom_mods(const paths::AppPaths& paths, std::string_view profile_id);
// The record as a list; anything but an array reads as empty.
std::vector<Json> read_managed_list(const stdfs::path& game_dir);

// Replaces stored entries of each new entry's slug and appends the new entries, in one write.
Result<void> merge_managed_entries(const stdfs::path& game_dir, const std::vector<Json>& entries);

// Drops the entries whose "slug" or "project_id" equals `key` (exact bytes) and deletes their
// jars, except a jar another owner still carries (a pack's entry, another mod's line). A dropped
// entry without a plain file name fails with "Invalid mod filename" before any file is deleted or
// the record is written.
Result<void> remove(const paths::AppPaths& paths, std::string_view profile_id, std::string_view key);
// Whether `remove` keeps an entry; a dropped entry's "filename" is added to `doomed_files`.
bool remove_managed_entry(const Json& entry, std::string_view key, std::vector<std::string>& doomed_files);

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

}  // namespace skerryclient_lib::mods

#pragma once
// Where each kind of content lives in a profile's game directory, the path rules that keep
// content inside it, and the per-profile content record ".skerryclient-content.json".
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"
#include "mods/profile_files.hpp"
#include "mods/managed_record.hpp"
#include "mods/mod_paths.hpp"

namespace skerryclient_lib::content {

namespace stdfs = std::filesystem;

inline constexpr std::string_view kRecordFile = mods::kContentRecordName;
inline constexpr std::string_view kManagedModsFile = mods::kManagedRecordName;

// The profile's game directory (the profile itself is not looked up).
stdfs::path game_directory(const paths::AppPaths& paths, std::string_view profile_id);

// The folder of a content type; computes only, creates nothing.
Result<stdfs::path> content_folder(const stdfs::path& game_dir, std::string_view content_type,
                                   const std::optional<std::string>& world_name);

using mods::safe_join;

// `path` relative to `base` with "/" separators (the whole path when it lies elsewhere).
std::string relative_path(const stdfs::path& base, const stdfs::path& path);

// A file name reduced to its last component, when that is a plain name.
std::optional<std::string> plain_last_component(std::string_view name);
// The name is exactly one plain path component.
bool is_single_component(std::string_view name);

// Holds the writers of one profile's records (content, managed mods, pending imports) apart.
using mods::lock_records;

bool entry_matches(const std::optional<std::string>& slug, const std::optional<std::string>& content_type,
                   const std::optional<Json>& world_name, const Json& stored);

// Accepts the stored entries that are the same installation as `entry` (slug, type and world).
mods::EntryTest same_installation(const Json& entry);
// Replaces the entry of the same installation, or appends. Takes the record lock.
Result<void> record_installed_content(const stdfs::path& game_dir, const Json& entry);

// Whether a stored entry is an installation of the project (by id or slug) of this type, and of
// the world when one is given.
bool entry_of_project(const Json& stored, std::string_view identifier, std::string_view content_type,
                      const std::optional<std::string>& world_name);

// The project's earlier installations of this type (and world), as owners that leave.
mods::Leaving earlier_installations(std::string_view identifier, std::string_view content_type,
                                   const std::optional<std::string>& world_name);

}  // namespace skerryclient_lib::content

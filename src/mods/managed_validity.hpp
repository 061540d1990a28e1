#pragma once
// Are the mods the launcher manages for a profile present and intact? Digests go through the
// process-wide stamp cache, so an unchanged jar is not hashed again.
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::mods {

namespace stdfs = std::filesystem;

// The entry's file in game_dir/mods has the recorded digest (SHA-512, or SHA-1 only when no
// "sha512" key exists) and, when recorded, size.
bool managed_file_valid(const stdfs::path& game_dir, const Json& entry);
// The record is not empty and every entry's file is intact.
bool managed_mods_ready(const paths::AppPaths& paths, std::string_view profile_id);
// Every "modrinth" entry is intact and every required pack mod is satisfied.
bool installation_valid(const stdfs::path& game_dir, const Json& pack, const std::vector<Json>& entries);
bool required_mods_present(const Json& pack_mods, const std::vector<Json>& entries,
                           const stdfs::path& game_dir);

}  // namespace skerryclient_lib::mods

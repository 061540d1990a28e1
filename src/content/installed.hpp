#pragma once
// What a profile has installed of one kind: recorded content, managed mods the record lacks, and
// loose files in the kind's folder; and the profile's worlds.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::content {

bool is_same_item(const Json& stored, const Json& other, const std::optional<std::string>& filename);
std::string managed_mod_path(std::string_view filename);

// Record entries of the kind (and world), then for mods the managed mods not already listed.
std::vector<Json> recorded_items(const std::filesystem::path& game_dir, std::string_view kind,
                                 const std::optional<std::string>& world);

// Loose files of the kind's folder that the tracked paths do not cover.
Result<std::vector<Json>> local_content_items(const std::filesystem::path& game_dir, std::string_view kind,
                                              const std::optional<std::string>& world,
                                              const std::set<std::string>& tracked);

Result<Json> installed(const paths::AppPaths& paths, std::string_view profile_id, std::string_view kind,
                       const std::optional<std::string>& world);
Json worlds(const paths::AppPaths& paths, std::string_view profile_id);

// Display name of a loose file: without ".disabled" and without its last extension.
std::string local_display_name(std::string_view filename);

}  // namespace skerryclient_lib::content

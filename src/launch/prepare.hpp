#pragma once
// Launch-time preparation: the version and its loader complete on disk, then the game started.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/process.hpp"
#include "base/result.hpp"
#include "launch/launch_records.hpp"
#include "minecraft/version_json.hpp"

namespace skerryclient_lib::minecraft {

// The loader version of the newest cached Fabric profile for a game version, if any.
std::optional<std::string> cached_fabric_loader(const std::filesystem::path& game_dir,
                                                std::string_view game_version);

Result<process::Child> prepare_and_spawn_version(const launch::LaunchRequest& request);

}  // namespace skerryclient_lib::minecraft

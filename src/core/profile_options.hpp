#pragma once
// The game's own option files inside a profile's game directory, handled as lines of text.
#include <filesystem>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::profiles {

// Copies options and server lists from the standard game directory into the profile:
// {"copied": [...], "skipped": [...]}.
Result<OrderedJson> copy_vanilla_settings(const paths::AppPaths& paths, std::string_view profile_id);

// Writes a pack's vsync, frame limit and interface scale into options.txt once per pack key.
// False when the pack's marker shows it was done before.
Result<bool> apply_optimization_pack_settings(const paths::AppPaths& paths, std::string_view profile_id,
                                              std::string_view pack_key, const Json& settings);

// The marker file name of a pack key.
std::string optimization_marker_name(std::string_view pack_key);

// A new profile's defaults: adds "enableVsync:false" and "maxFps:260" where missing.
Result<void> add_default_options(const std::filesystem::path& game_dir);

}  // namespace skerryclient_lib::profiles

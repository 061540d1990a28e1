#pragma once
// The still image the companion shows while the game loads, put into the launch snapshot folder.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::minecraft {

// A PNG header of sensible size: 24 bytes to 5,000,000 bytes, 16 to 8192 pixels each way.
bool is_preview_png(std::string_view bytes);

Result<void> write_loading_preview(const std::filesystem::path& folder, std::string_view bytes);

// Cached face 0, else the installed panorama_0 asset, else the one inside the client JAR.
Result<void> prepare_panorama_preview(const std::filesystem::path& game_dir,
                                      const std::string& asset_index_id, const std::string& version,
                                      const std::filesystem::path& snapshot_dir);

}  // namespace skerryclient_lib::minecraft

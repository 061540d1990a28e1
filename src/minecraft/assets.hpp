#pragma once
// The asset objects a version needs: one per distinct hash, and those whose file is not in place.
#include <filesystem>
#include <vector>

#include "base/result.hpp"
#include "minecraft/version_json.hpp"

namespace skerryclient_lib::minecraft {

// Object hashes name files and URLs, so an index whose hashes are not 40 hex digits is refused.
Result<void> check_asset_hashes(const AssetIndex& index);

// One object per distinct hash (names sharing an object collapse), the index consumed.
std::vector<AssetObject> distinct_objects(AssetIndex&& index);

// The objects whose file is absent or fails the file test against its hash and size.
std::vector<AssetObject> collect_missing_assets(const std::filesystem::path& game_dir,
                                                std::vector<AssetObject> objects);

}  // namespace skerryclient_lib::minecraft

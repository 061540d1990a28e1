#pragma once
// Which panorama a launch hands the game, fixed in a snapshot folder, and the cache kept fresh.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"
#include "launch/panorama_cache.hpp"

namespace skerryclient_lib::panorama {

struct CachedFace {
    std::string hash;
    int index = 0;
    std::string image;
};

struct CachedPanorama {
    Json manifest;
    std::vector<CachedFace> faces;  // six, by index
};

// The cache's panorama when it is complete and every face passes its tests.
Result<std::optional<CachedPanorama>> read_cached_panorama(const std::filesystem::path& cache);

// Replaces hud-cache/panorama-launch with the panorama's files, or with an empty folder.
Result<std::filesystem::path> stage_panorama_launch(const std::filesystem::path& hud_cache,
                                                    std::optional<CachedPanorama> panorama);

// The six faces the service's home document names, or none.
Result<std::vector<PreloadAsset>> panorama_assets_from_home(const std::string& base_url);

struct LaunchPanorama {
    std::filesystem::path snapshot;
    std::string mode;  // "cached-custom", "custom-first-run" or "vanilla"
};

Result<LaunchPanorama> prepare_launch_panorama(const paths::AppPaths& paths,
                                               const std::optional<std::string>& base_url);

// A detached thread that refreshes (or clears) the cache from the home document.
void refresh_panorama_cache_background(std::string base_url, paths::AppPaths paths);

}  // namespace skerryclient_lib::panorama

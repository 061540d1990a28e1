#pragma once
// The local cache of the custom title-screen panorama's six faces, each stored under its SHA-256.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "base/url.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::panorama {

struct PreloadAsset {
    std::uint8_t index = 0;
    std::string hash;
    std::string url;
};

// Each element an object {"index","hash","url"} or an array of the three in that order.
Result<std::vector<PreloadAsset>> assets_from_json(const Json& value);

// https anywhere; plain http only for localhost, 127.0.0.1 and [::1].
bool is_https_or_local(const url::Url& url);

std::filesystem::path cache_dir(const paths::AppPaths& paths);

// Fills the cache with six faces (an empty list clears it); answers {"count","directory"}.
Result<Json> preload_panorama_assets_inner(const paths::AppPaths& paths, std::vector<PreloadAsset> assets);

}  // namespace skerryclient_lib::panorama

#pragma once
// Answers the window's page requests from the embedded asset table.
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/asset_table.hpp"

namespace skerryclient_lib::shell {

struct ServedAsset {
    std::string path;  // the entry served
    std::string mime;
    std::string body;  // decompressed
};

const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path);

// "" and "/" mean "/index.html"; a missing path tries path + ".html", then path + "/index.html",
// then falls back to "/index.html" (the screens live in the URL fragment). Fails only when the
// table has no start page or an entry does not decompress.
Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view path);

// Brotli stream -> bytes.
Result<std::string> brotli_decompress(const std::uint8_t* data, std::size_t size);

// Content type by extension, for the "asset" scheme's local files.
std::string mime_for_path(std::string_view path);

}  // namespace skerryclient_lib::shell

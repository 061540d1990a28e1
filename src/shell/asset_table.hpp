#pragma once
// The front-end files compiled into the program: URL path -> Brotli stream and content type,
// sorted by path, plus the content-security-policy script hashes of the pages and the window icon.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace skerryclient_lib::shell {

struct EmbeddedAsset {
    std::string_view path;  // with its leading "/"
    std::string_view mime;
    const std::uint8_t* data;  // Brotli-compressed
    std::size_t size;
};

struct CspHash {
    std::string_view kind;  // "script"
    std::string_view value;  // "'sha256-<base64>'"
};

// The window's icon, decoded from the front-end's app icon at build time: 8-bit RGBA rows, top
// to bottom. Empty when the build has no icon.
struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba;
};

struct AssetTable {
    std::span<const EmbeddedAsset> entries;  // sorted by path
    std::span<const CspHash> csp_hashes;
    WindowIcon window_icon;
};

// The table generated from the front-end build; defined only in the programs that embed it.
const AssetTable& embedded_asset_table();

}  // namespace skerryclient_lib::shell

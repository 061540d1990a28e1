#pragma once
// PNG images for skins and heads, over libpng. The header is read before anything is decoded, so a
// small file that claims huge dimensions is refused without allocating for them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace skerryclient_lib::png {

inline constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};

bool has_signature(std::string_view bytes);

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The dimensions in the IHDR chunk, which a valid PNG has right after its signature.
std::optional<Size> header_size(std::string_view bytes);

// 8-bit RGBA pixels, rows top to bottom.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    static Image blank(std::uint32_t width, std::uint32_t height);
    std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) { return &rgba[(std::size_t{y} * width + x) * 4]; }
    const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
        return &rgba[(std::size_t{y} * width + x) * 4];
    }
};

// Decodes any PNG colour type to RGBA. Refused before decoding: a header wider or taller than
// the limits.
Result<Image> decode_rgba(std::string_view bytes, std::uint32_t max_width, std::uint32_t max_height);

// RGBA as PNG, fast compression with adaptive row filters.
Result<std::string> encode_rgba(const Image& image);

}  // namespace skerryclient_lib::png

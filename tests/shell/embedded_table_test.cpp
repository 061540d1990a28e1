// The table built from this checkout's front-end: every file the page and the shell rely on is
// in it, and the window icon is the app icon's pixels.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/asset_server.hpp"
#include "shell/asset_table.hpp"

namespace {

using namespace skerryclient_lib;

const shell::AssetTable& table() {
    return shell::embedded_asset_table();
}

// A build without the front-end embeds the one-page placeholder.
bool built_from_the_front_end() {
    // The tests below skip themselves when this is false, since the placeholder has none of their
    // files.
    return table().entries.size() > 1;
}

// Returns the unpacked body, or an empty string when the entry is absent or does not unpack.
// decode_png and webp_size turn that into a 0 by 0 size, so the size checks fail on it.
std::string served(std::string_view path) {
    const shell::EmbeddedAsset* entry = shell::find_asset(table(), path);
    if (!entry) return {};
    auto body = shell::brotli_decompress(entry->data, entry->size);
    return body ? *body : std::string();
}

// Four bytes a pixel, row after row; width and height stay 0 when decoding failed.
struct Pixels {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

Pixels decode_png(const std::string& bytes) {
    Pixels out;
    png_image image{};
    // libpng refuses the image unless the version is set before the first read.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 64 by 32 in RGBA takes 8192 bytes.
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding. A failure returns a fresh value, not the
    // half-filled buffer.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return {};
    out.width = image.width;
    out.height = image.height;
    return out;
}

// Width and height from a WebP's header: lossy, lossless or extended.
std::pair<std::uint32_t, std::uint32_t> webp_size(const std::string& b) {
    // Goes through unsigned char because a plain char may be signed, and a byte such as 0x80 would
    // then set all the high bits.
    auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])); };
    // 30 bytes cover the highest index read below, 29.
    if (b.size() < 30 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WEBP") != 0) return {0, 0};
    const std::string chunk = b.substr(12, 4);
    // Lossy: 14-bit sizes stored as they are, low byte first; the mask drops the two scaling bits
    // above them. A width of 1536 is stored as 00 06.
    if (chunk == "VP8 ") return {(u(26) | u(27) << 8) & 0x3fff, (u(28) | u(29) << 8) & 0x3fff};
    if (chunk == "VP8L") {
        // Lossless: width and height, each less one, packed as 14 bits apiece. 1200 by 400 is
        // stored as 1199 and 399.
        const std::uint32_t bits = u(21) | u(22) << 8 | u(23) << 16 | u(24) << 24;
        return {(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1};
    }
    // Extended: 24-bit canvas sizes, each less one, low byte first. A height of 801 is stored as
    // 800, bytes 20 03 00.
    if (chunk == "VP8X")
        return {(u(24) | u(25) << 8 | u(26) << 16) + 1, (u(27) | u(28) << 8 | u(29) << 16) + 1};
    return {0, 0};
}

TEST(EmbeddedTable, HoldsEveryFileThePageAndTheShellNameWithItsSize) {
    if (!built_from_the_front_end()) GTEST_SKIP() << "built without the front-end";
    struct Picture {
        const char* path;
        const char* mime;
        std::uint32_t width, height;  // 0: any
    };
    for (const Picture& p : std::vector<Picture>{
             {"/index.html", "text/html", 0, 0},
             {"/skerryclient-config.js", "text/javascript", 0, 0},
             {"/app-icon.png", "image/png", 256, 256},
             {"/wordmark.png", "image/png", 0, 0},
             {"/launcher-background.webp", "image/webp", 1536, 801},
             {"/partner-banner.webp", "image/webp", 1536, 1152},
             {"/discord-banner.webp", "image/webp", 1200, 400},
             {"/steve.png", "image/png", 64, 64},
             {"/steve-head.png", "image/png", 128, 128},
             {"/default-skin.png", "image/png", 64, 64},
             {"/transparent-cape.png", "image/png", 64, 32},
         }) {
        SCOPED_TRACE(p.path);
        const shell::EmbeddedAsset* entry = shell::find_asset(table(), p.path);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->mime, p.mime);
        // Rows without a size check only that the entry is there and has the right type.
        if (!p.width) continue;
        const std::string bytes = served(p.path);
        std::pair<std::uint32_t, std::uint32_t> size{0, 0};
        if (entry->mime == "image/png") {
            Pixels pixels = decode_png(bytes);
            size = {pixels.width, pixels.height};
        } else {
            size = webp_size(bytes);
        }
        EXPECT_EQ(size, std::make_pair(p.width, p.height));
    }
}

TEST(EmbeddedTable, HoldsTheMainModuleTheStyleSheetAndEveryScreenChunk) {
    if (!built_from_the_front_end()) GTEST_SKIP() << "built without the front-end";
    // Chunk names carry an 8-character content hash after the module's name: "/assets/Home-<hash>.js".
    auto has = [](const std::string& stem, const std::string& extension) {
        const std::string prefix = "/assets/" + stem + "-";
        for (const auto& e : table().entries) {
            const std::string_view path = e.path;
            // The exact length stops a longer name with the same start from matching:
            // "/assets/Home-" is 13 characters, so the whole path must have 13 + 8 + 3 = 24. The
            // first match decides, and a wrong type makes it false.
            if (path.starts_with(prefix) && path.ends_with(extension) &&
                path.size() == prefix.size() + 8 + extension.size())
                return e.mime == (extension == ".js" ? "text/javascript" : "text/css");
        }
        return false;
    };
    EXPECT_TRUE(has("index", ".js"));
    EXPECT_TRUE(has("index", ".css"));
    // The loader badges ride in the main module: profile creation, which lives there, shows them too.
    for (const char* chunk :
         {"Home", "Profiles", "Accounts", "Partners", "PartnerLogo", "Settings", "ProfileContentManager",
          "SkinManagerModal", "SkinBodyThumbnail", "MinecraftSkinViewer", "FeatureErrorBoundary"})
        EXPECT_TRUE(has(chunk, ".js")) << chunk;
}

TEST(EmbeddedTable, TheCapeTextureIsFullyTransparent) {
    if (!built_from_the_front_end()) GTEST_SKIP() << "built without the front-end";
    Pixels cape = decode_png(served("/transparent-cape.png"));
    // Without this, a failed decode would leave nothing to loop over and the test would pass.
    ASSERT_EQ(cape.rgba.size(), 64u * 32 * 4);
    // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4.
    for (std::size_t i = 3; i < cape.rgba.size(); i += 4) ASSERT_EQ(cape.rgba[i], 0) << "pixel " << i / 4;
}

TEST(EmbeddedTable, TheWindowIconIsTheAppIconsPixels) {
    if (!built_from_the_front_end()) GTEST_SKIP() << "built without the front-end";
    const shell::WindowIcon& icon = table().window_icon;
    ASSERT_EQ(icon.width, 256u);
    ASSERT_EQ(icon.height, 256u);
    // 256 * 256 pixels of 4 bytes.
    ASSERT_EQ(icon.rgba.size(), 262144u);
    Pixels app = decode_png(served("/app-icon.png"));
    ASSERT_EQ(app.width, 256u);
    ASSERT_EQ(app.height, 256u);
    // Reads as many icon bytes as the app icon has, so the size checks above must come first.
    EXPECT_TRUE(std::equal(app.rgba.begin(), app.rgba.end(), icon.rgba.begin()));
    // A picture, not an empty square.
    std::size_t opaque = 0;
    for (std::size_t i = 3; i < icon.rgba.size(); i += 4) opaque += icon.rgba[i] == 255;
    // More than an eighth of the pixels, 8192, must be fully opaque.
    EXPECT_GT(opaque, 256u * 256 / 8);
}

}  // namespace

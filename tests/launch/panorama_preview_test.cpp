/*
 * Tests how the loading preview is chosen and written. Three sources are tried in turn: face 0 of
 * the snapshot's manifest, the installed asset found through the asset index, and the client JAR.
 * The main test sets up all three with different bytes and then takes them away one by one, so the
 * content of loading-preview.png tells which was used. Its steps therefore depend on their order.
 */
#include "launch/panorama_preview.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "support/scratch_dir.hpp"
#include "test_game.hpp"

using namespace skerryclient_lib;

namespace {

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// A PNG header of the given size; `total` pads the file to that many bytes.
std::string png(std::uint32_t w, std::uint32_t h, std::size_t total = 64, char fill = 'p') {
    // The fields add up to 24 bytes. The check on `total` matters because the subtraction is
    // unsigned and would wrap for a smaller one; such a call gets the bare header.
    std::string s = std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h);
    if (total > s.size()) s += std::string(total - s.size(), fill);
    return s;
}

// A JAR is a ZIP file, so Python's zipfile can write one with a single entry. Mode "w" replaces a
// file already there, which lets Failures turn its broken JAR into a readable one.
void make_jar(const std::filesystem::path& jar, const std::string& entry,
              const std::filesystem::path& content) {
    std::filesystem::create_directories(jar.parent_path());
    auto cmd =
        "python3 -c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1],\"w\"); z.write(sys.argv[3], "
        "sys.argv[2]); z.close()' '" +
        jar.string() + "' '" + entry + "' '" + content.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace

TEST(PanoramaPreview, PngTest) {
    EXPECT_TRUE(minecraft::is_preview_png(png(16, 16, 24)));
    // 24 bytes just hold the header up to the height; at 23 the last byte of the height is gone.
    EXPECT_FALSE(minecraft::is_preview_png(png(16, 16, 24).substr(0, 23)));
    EXPECT_TRUE(minecraft::is_preview_png(png(2048, 2048, 5'000'000)));
    EXPECT_FALSE(minecraft::is_preview_png(png(2048, 2048, 5'000'001)));
    EXPECT_FALSE(minecraft::is_preview_png(png(15, 100)));
    EXPECT_FALSE(minecraft::is_preview_png(png(100, 8193)));
    EXPECT_FALSE(minecraft::is_preview_png(png(10000, 10000)));
    auto bad = png(64, 64);
    bad[12] = 'X';
    EXPECT_FALSE(minecraft::is_preview_png(bad));
}

TEST(PanoramaPreview, SourcesInOrder) {
    skerry_test::ScratchDir dir;
    auto game = dir / "game";
    auto snap = dir / "snap";
    // Asset object and JAR entry both present.
    auto asset = png(256, 256, 100, 'a');
    // Asset objects are stored under their SHA-1, in a folder named by its first two digits, and
    // the index maps the asset's name to that hash.
    auto hash = digest::sha1_hex(asset);
    skerry_test::write_file(
        game / "assets/indexes/19.json",
        R"({"objects":{"minecraft/textures/gui/title/background/panorama_0.png":{"hash":")" + hash +
            R"(","size":100}}})");
    skerry_test::write_file(game / "assets/objects" / hash.substr(0, 2) / hash, asset);
    skerry_test::write_file(dir / "jar-image.png", png(128, 128, 90, 'j'));
    make_jar(game / "versions/1.21.4/1.21.4.jar",
             "assets/minecraft/textures/gui/title/background/panorama_0.PNG", dir / "jar-image.png");

    // Face 0 first; faces of other indexes are passed over.
    auto face = png(2048, 2048, 80, 'f');
    skerry_test::write_file(snap / "abc123.png", face);
    // "abc123" is no digest of the file, so the preview goes by the name and does not compare the
    // content with it.
    skerry_test::write_file(snap / "manifest.json",
                            R"({"faces":[{"index":1,"hash":"abc123"},{"index":0,"hash":"abc123"}]})");
    ASSERT_TRUE(minecraft::prepare_panorama_preview(game, "19", "1.21.4", snap));
    EXPECT_EQ(skerry_test::read_file(snap / "loading-preview.png"), face);
    EXPECT_FALSE(std::filesystem::exists(snap / "loading-preview.tmp"));

    // A face too large to be a preview: the installed asset.
    skerry_test::write_file(snap / "abc123.png", png(10000, 10000));
    ASSERT_TRUE(minecraft::prepare_panorama_preview(game, "19", "1.21.4", snap));
    EXPECT_EQ(skerry_test::read_file(snap / "loading-preview.png"), asset);

    // A face hash that would leave the folder is not followed.
    skerry_test::write_file(dir / "outside.png", png(64, 64, 70, 'o'));
    // With ".png" added, this path leads to outside.png, a valid preview that was put there on
    // purpose. Were it followed, the result would hold o filler instead of the asset.
    skerry_test::write_file(snap / "manifest.json", R"({"faces":[{"index":0,"hash":"../outside"}]})");
    ASSERT_TRUE(minecraft::prepare_panorama_preview(game, "19", "1.21.4", snap));
    EXPECT_EQ(skerry_test::read_file(snap / "loading-preview.png"), asset);

    // No asset index: the JAR's upper-case entry.
    std::filesystem::remove(game / "assets/indexes/19.json");
    ASSERT_TRUE(minecraft::prepare_panorama_preview(game, "19", "1.21.4", snap));
    EXPECT_EQ(skerry_test::read_file(snap / "loading-preview.png"), png(128, 128, 90, 'j'));
}

TEST(PanoramaPreview, Failures) {
    skerry_test::ScratchDir dir;
    // The JAR is the last source, so its error is the one returned. The three steps get one stage
    // further each time: no file, a file that is no ZIP, and a ZIP without the entry.
    auto r = minecraft::prepare_panorama_preview(dir / "game", "19", "1.21.4", dir / "snap");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Could not open Minecraft client JAR for panorama preview");
    skerry_test::write_file(dir / "game/versions/1.21.4/1.21.4.jar", "not a zip");
    r = minecraft::prepare_panorama_preview(dir / "game", "19", "1.21.4", dir / "snap");
    EXPECT_EQ(r.error().message(), "Could not read Minecraft client JAR for panorama preview");
    skerry_test::write_file(dir / "x.txt", "x");
    make_jar(dir / "game/versions/1.21.4/1.21.4.jar", "other.txt", dir / "x.txt");
    r = minecraft::prepare_panorama_preview(dir / "game", "19", "1.21.4", dir / "snap");
    EXPECT_EQ(r.error().message(), "Minecraft panorama preview asset was not found");
    EXPECT_EQ(minecraft::write_loading_preview(dir / "snap", "nope").error().message(),
              "Loading panorama preview is not a valid PNG");
}

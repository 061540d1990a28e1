// Offline skins: storing a data URL as a normalised PNG, the default skin where none is usable,
// and staging the active skin into a game directory.
#include <gtest/gtest.h>

#include "accounts/builtin_skins.hpp"
#include "accounts/offline_skin.hpp"
#include "accounts/png_image.hpp"
#include "accounts/skin_check.hpp"
#include "accounts_support.hpp"
#include "base/digest.hpp"
#include "base/json.hpp"

namespace {

using namespace accounts_test;
using skerryclient_lib::Json;
namespace skin = skerryclient_lib::skin;
namespace png = skerryclient_lib::png;
namespace digest = skerryclient_lib::digest;
namespace stdfs = std::filesystem;
using skerry_test::read_file;

class OfflineSkin : public ::testing::Test {
protected:
    std::string saved_error(const std::string& data_url, const char* variant = "classic") {
        auto r = skin::save_offline_skin(home.paths, "offline-1", data_url, std::string(variant));
        return r ? "ok" : r.error().message();
    }
    stdfs::path skin_file(const std::string& id = "offline-1") {
        return skin::offline_skin_path(home.paths.offline_skins_dir, id);
    }
    Json read_json(const stdfs::path& p) { return *skerryclient_lib::parse_json(read_file(p)); }
    LauncherHome home;
    skerry_test::ScratchDir game;
};

TEST_F(OfflineSkin, StoresTheReencodedPixelsAndReportsTheirDigest) {
    const std::string big = fixture("skin_64x64_100k.png");
    auto saved = skin::save_offline_skin(home.paths, "offline-1", skin::png_data_url(big), std::string("ALEX"));
    ASSERT_TRUE(saved) << saved.error().message();
    const std::string stored = read_file(skin_file());
    EXPECT_LT(stored.size(), 65'536u) << "the large ancillary chunk is not kept";
    EXPECT_EQ(*saved, (Json{{"saved", true},
                            {"sha256", digest::sha256_hex(stored)},
                            {"size", stored.size()},
                            {"variant", "slim"}}));
    auto original = png::decode_rgba(big, 64, 64);
    auto kept = png::decode_rgba(stored, 64, 64);
    ASSERT_TRUE(original && kept);
    EXPECT_EQ(kept->rgba, original->rgba);
}

TEST_F(OfflineSkin, RefusesBadDataUrls) {
    const std::string good = skin::png_data_url(fixture("skin_64x64.png"));
    std::string unpadded = good;
    while (unpadded.back() == '=') unpadded.pop_back();
    if (unpadded.size() == good.size()) unpadded.pop_back();
    EXPECT_EQ(saved_error("data:image/PNG;base64," + good.substr(22)), "Offline skin data must be a PNG data URL");
    EXPECT_EQ(saved_error(unpadded), "Offline skin PNG data is invalid");
    EXPECT_EQ(saved_error(skin::png_data_url(fixture("skin_64x32.png"))), "Use a standard 64×64 Minecraft Java skin PNG");
    EXPECT_EQ(saved_error(skin::png_data_url(fixture("huge_header.png"))), "Use a standard 64×64 Minecraft Java skin PNG");
    EXPECT_FALSE(stdfs::exists(skin_file()));
}

TEST_F(OfflineSkin, AMissingOrWrongSizedSkinFileGetsTheDefault) {
    auto path = skin::ensure_offline_skin_file(home.paths.offline_skins_dir, "offline-2");
    ASSERT_TRUE(path);
    EXPECT_EQ(read_file(*path), skin::default_offline_skin_png());

    skerry_test::ScratchDir unused;
    std::filesystem::copy_file(std::filesystem::path(SKERRY_FIXTURES_DIR) / "accounts/skin_64x32.png", *path,
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(skin::ensure_offline_skin_file(home.paths.offline_skins_dir, "offline-2"));
    EXPECT_EQ(read_file(*path), skin::default_offline_skin_png());
}

TEST_F(OfflineSkin, StagingWritesTheSkinAndItsDescription) {
    ASSERT_TRUE(skin::save_offline_skin(home.paths, "offline-1", skin::png_data_url(fixture("skin_64x64.png")),
                                        std::string("classic")));
    const std::string stored = read_file(skin_file());
    skin::StagingRequest request{.game_dir = game.path(),
                                 .account_id = "offline-1",
                                 .username = "Steve",
                                 .variant = "slim",
                                 .use_local_skin_on_multiplayer = true};
    auto staged = skin::prepare_offline_skin_for_game(home.paths, request);
    ASSERT_TRUE(staged) << staged.error().message();
    const Json expected{{"accountId", "offline-1"}, {"enabled", true},   {"png", "active-skin.png"},
                        {"protocol", 2},            {"sha256", digest::sha256_hex(stored)},
                        {"useLocalSkinOnMultiplayer", true}, {"username", "Steve"}, {"variant", "slim"}};
    EXPECT_EQ(*staged, expected);
    EXPECT_EQ(read_file(game / "skerryclient/active-skin.png"), stored);
    const std::string description = read_file(game / "skerryclient/skin.json");
    EXPECT_EQ(read_json(game / "skerryclient/skin.json"), expected);
    EXPECT_EQ(description.back(), '}') << "no line end after the closing brace";
    EXPECT_FALSE(stdfs::exists(game / "CustomSkinLoader/.skerryclient-local-skin.json"));
}

TEST_F(OfflineSkin, StagingForCustomSkinLoaderAndClearingItAgain) {
    skin::StagingRequest request{.game_dir = game.path(), .account_id = "offline-1", .variant = "slim",
                                 .stage_for_custom_skin_loader = true};
    ASSERT_TRUE(skin::prepare_offline_skin_for_game(home.paths, request));
    const auto root = game / "CustomSkinLoader";
    EXPECT_EQ(read_file(root / "SkerryClient/slim/skins/Player.png"), skin::default_offline_skin_png());
    EXPECT_EQ(read_file(root / "SkerryClient/slim/capes/Player.png"), skin::no_cape_guard_png());
    const Json profile = read_json(root / "ExtraList/SkerryClientLocalSkin.json");
    EXPECT_EQ(profile, (Json{{"cape", "SkerryClient/slim/capes/{USERNAME}.png"},
                             {"checkPNG", true},
                             {"model", "slim"},
                             {"name", "SkerryClientLocalSkin-slim"},
                             {"skin", "SkerryClient/slim/skins/{USERNAME}.png"},
                             {"type", "Legacy"}}));
    EXPECT_EQ(read_json(root / ".skerryclient-local-skin.json")["filename"], "Player.png");

    // A staging without an account removes what the last one left.
    auto cleared = skin::prepare_offline_skin_for_game(home.paths, {.game_dir = game.path(), .account_id = "  "});
    ASSERT_TRUE(cleared);
    EXPECT_EQ(*cleared, (Json{{"enabled", false}}));
    for (const char* left : {"skerryclient/active-skin.png", "skerryclient/skin.json",
                             "CustomSkinLoader/SkerryClient/slim/skins/Player.png",
                             "CustomSkinLoader/SkerryClient/slim/capes/Player.png",
                             "CustomSkinLoader/ExtraList/SkerryClientLocalSkin.json",
                             "CustomSkinLoader/.skerryclient-local-skin.json"})
        EXPECT_FALSE(stdfs::exists(game / left)) << left;
}

TEST_F(OfflineSkin, ANameWithoutLettersFailsAfterClearingAndStagingTheSkin) {
    skin::StagingRequest request{.game_dir = game.path(), .account_id = "offline-1", .username = "!!",
                                 .stage_for_custom_skin_loader = true};
    auto staged = skin::prepare_offline_skin_for_game(home.paths, request);
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().message(), "Offline account username is missing");
    EXPECT_TRUE(stdfs::exists(game / "skerryclient/active-skin.png"));
    EXPECT_FALSE(stdfs::exists(game / "skerryclient/skin.json"));
}

TEST_F(OfflineSkin, AStagedSkinAbove64KiBIsRefused) {
    const auto path = skin_file();
    stdfs::create_directories(path.parent_path());
    std::filesystem::copy_file(std::filesystem::path(SKERRY_FIXTURES_DIR) / "accounts/skin_64x64_100k.png", path);
    auto staged = skin::prepare_offline_skin_for_game(home.paths, {.game_dir = game.path(), .account_id = "offline-1"});
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().message(), "Saved offline skin is too large for SkerryClient companion sync");
}

TEST_F(OfflineSkin, AMarkerCannotReachOutsideTheModsFolders) {
    const auto outside = game.write("x.png", "keep");
    const auto inside = game.write("CustomSkinLoader/SkerryClient/classic/skins/x.png", "stale");
    game.write("CustomSkinLoader/.skerryclient-local-skin.json", R"({"filename": "../x.png"})");
    skin::clear_custom_skin_loader_staging(game.path(), std::nullopt);
    EXPECT_TRUE(stdfs::exists(outside));
    EXPECT_FALSE(stdfs::exists(inside));
}

}  // namespace

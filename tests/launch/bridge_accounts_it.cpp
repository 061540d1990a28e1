#include "launch/bridge_accounts.hpp"

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "fakes/fake_server.hpp"
#include "support/scratch_dir.hpp"
#include "test_game.hpp"

using namespace skerryclient_lib;
using account_bridge::Rgba;
using nlohmann::json;

namespace {

// A 64×H skin whose face is red and whose hat covers the face's top-left pixel in blue.
std::string skin_png(std::uint32_t height = 64, bool hat = true) {
    Rgba img{64, height, std::string(64 * height * 4, '\0')};
    auto set = [&](std::uint32_t x, std::uint32_t y, unsigned char r, unsigned char g, unsigned char b,
                   unsigned char a) {
        auto* p = &img.pixels[(y * 64 + x) * 4];
        p[0] = static_cast<char>(r), p[1] = static_cast<char>(g), p[2] = static_cast<char>(b),
        p[3] = static_cast<char>(a);
    };
    for (std::uint32_t y = 8; y < 16; ++y)
        for (std::uint32_t x = 8; x < 16; ++x) set(x, y, 255, 0, 0, 255);
    if (hat) set(40, 8, 0, 0, 255, 255);
    auto png = account_bridge::encode_png(img);
    // Pad so that it counts as a cached skin (at least 128 bytes); trailing bytes after IEND are ignored.
    if (png->size() < 200) *png += std::string(200 - png->size(), '\0');
    return *png;
}

std::string header_only(std::uint32_t w, std::uint32_t h, std::size_t total) {
    auto be = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    std::string s = std::string("\x89PNG\r\n\x1a\n", 8) + be(13) + "IHDR" + be(w) + be(h);
    return s + std::string(total - s.size(), 'x');
}

std::string data_url(const std::string& bytes) {
    return "data:image/png;base64," + base64::encode(bytes);
}

class BridgeAccounts : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(paths.ensure()); }
    account_bridge::AccountSources sources() {
        return {.load_accounts = [this](const paths::AppPaths&) { return document; },
                .default_skin = [this] { return default_skin; }};
    }
    skerry_test::ScratchDir home;
    paths::AppPaths paths = paths::AppPaths::for_root(home / "root");
    json document;
    std::string default_skin = skin_png();
};

}  // namespace

TEST_F(BridgeAccounts, HeadIsTheHatOverTheFaceEnlarged) {
    auto head = account_bridge::render_head_png(skin_png());
    ASSERT_TRUE(head);
    auto img = account_bridge::decode_png(*head);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 64u);
    EXPECT_EQ(img->height, 64u);
    auto at = [&](std::uint32_t x, std::uint32_t y) { return img->pixels.substr((y * 64 + x) * 4, 4); };
    EXPECT_EQ(at(0, 0), std::string("\x00\x00\xff\xff", 4));  // the hat pixel, 8×8 block
    EXPECT_EQ(at(7, 7), std::string("\x00\x00\xff\xff", 4));
    EXPECT_EQ(at(8, 0), std::string("\xff\x00\x00\xff", 4));  // the face beside it
    EXPECT_TRUE(account_bridge::render_head_png(skin_png(32)));
    EXPECT_FALSE(account_bridge::render_head_png(header_only(32, 32, 300)));
    EXPECT_FALSE(account_bridge::render_head_png(std::string(2'097'153, 'x')));
}

TEST_F(BridgeAccounts, ViewsCarryNoTokensAndTheDefaultSkinForOffline) {
    document = json::parse(R"({"activeAccountId":"o1","accounts":[
        {"id":"o1","type":"OFFLINE","profile":{"username":"Off","uuid":"u1"},"tokens":{"accessToken":"T1"}},
        {"id":"m1","type":"MICROSOFT","profile":{"username":"Ms","uuid":"u2","skinUrl":"","capeUrl":"https://c/x"},
         "tokens":{"accessToken":"T2"},"secureTokens":{"a":"b"},"authState":"s"}]})");
    for (const auto& a : document["accounts"]) account_bridge::cache_account_skin(paths, a, sources());
    auto list = account_bridge::public_accounts(paths, sources());
    EXPECT_EQ(list.dump().find("T1"), std::string::npos);
    EXPECT_EQ(list.dump().find("T2"), std::string::npos);
    EXPECT_EQ(list.dump().find("secureTokens"), std::string::npos);
    EXPECT_EQ(list["activeAccountId"], "o1");
    EXPECT_EQ(list["handled"], true);
    auto off = list["accounts"][0];
    EXPECT_EQ(off["accountType"], "Offline");
    EXPECT_EQ(off["active"], true);
    EXPECT_EQ(off["skin"], data_url(default_skin));
    EXPECT_EQ(off["skinCached"], true);
    EXPECT_TRUE(off["avatar"].is_string());
    EXPECT_EQ(off["variant"], "classic");
    EXPECT_EQ(off["capeUrl"], nullptr);
    EXPECT_FALSE(std::filesystem::exists(paths.cache_dir / "account-skins/o1.json"));
    auto ms = list["accounts"][1];
    EXPECT_EQ(ms["accountType"], "Microsoft");
    EXPECT_EQ(ms["active"], false);
    EXPECT_EQ(ms["avatar"], nullptr);
    EXPECT_EQ(ms["skin"], nullptr);
    EXPECT_EQ(ms["capeUrl"], "https://c/x");
}

TEST_F(BridgeAccounts, MicrosoftSkinIsDownloadedOnceFromTheTextureHost) {
    skerry_test::FakeServer textures;
    skerry_test::EndpointsOverride over{{{"textures", textures.base_url()}}};
    auto skin = skin_png();
    textures.serve_text("/texture/abc", skin, "image/png");
    document = json::parse(R"({"activeAccountId":"m1","accounts":[
        {"id":"m1","type":"MICROSOFT","profile":{"username":"Ms","uuid":"u","activeSkinUrl":" http://textures.minecraft.net/texture/abc "}},
        {"id":"m2","type":"MICROSOFT","profile":{"username":"Other","uuid":"u","skinUrl":"https://evil.example/texture/abc"}},
        {"id":"m3","type":"MICROSOFT","profile":{"username":"Null","uuid":"u","activeSkinUrl":null,"skinUrl":"https://textures.minecraft.net/texture/abc"}}]})");
    EXPECT_EQ(account_bridge::account_skin_url(document["accounts"][0]),
              "https://textures.minecraft.net/texture/abc");
    EXPECT_EQ(account_bridge::account_skin_url(document["accounts"][2]), "");
    for (const auto& a : document["accounts"]) account_bridge::cache_account_skin(paths, a, sources());
    EXPECT_EQ(textures.count("/texture/abc"), 1u);
    auto req = textures.requests().at(0);
    EXPECT_EQ(req.header("cache-control"), "no-cache, no-store, max-age=0");
    EXPECT_EQ(skerry_test::read_file(paths.cache_dir / "account-skins/m1.json"),
              R"({"source":"https://textures.minecraft.net/texture/abc"})");
    account_bridge::cache_account_skin(paths, document["accounts"][0], sources());
    EXPECT_EQ(textures.count("/texture/abc"), 1u);  // reused
    auto list = account_bridge::public_accounts(paths, sources());
    EXPECT_EQ(list["accounts"][0]["skin"], data_url(skin));
    EXPECT_TRUE(list["accounts"][0]["avatar"].is_string());
    EXPECT_EQ(list["accounts"][1]["skin"], nullptr);
}

TEST_F(BridgeAccounts, ReplyCarriesAtMostTwoMebibytesOfSkins) {
    json accounts = json::array();
    for (int i = 0; i < 20; ++i)
        accounts.push_back(
            {{"id", "a" + std::to_string(i)},
             {"type", "OFFLINE"},
             {"profile",
              {{"username", "n"}, {"uuid", "u"}, {"skinUrl", data_url(header_only(64, 64, 150'000))}}}});
    document = {{"accounts", accounts}};
    auto list = account_bridge::public_accounts(paths, sources());
    int carried = 0;
    for (const auto& v : list["accounts"]) carried += v["skinCached"].get<bool>();
    EXPECT_EQ(carried, 13);
    EXPECT_EQ(list["accounts"][13]["skin"], nullptr);
    EXPECT_EQ(list["activeAccountId"], nullptr);
}

TEST_F(BridgeAccounts, OldEightPixelHeadsAreEnlarged) {
    document =
        json::parse(R"({"accounts":[{"id":"o","type":"OFFLINE","profile":{"username":"n","uuid":"u"}}]})");
    Rgba small{8, 8, std::string(8 * 8 * 4, '\x7f')};
    skerry_test::write_file(paths.cache_dir / "account-heads/o.png", *account_bridge::encode_png(small));
    auto avatar =
        account_bridge::public_accounts(paths, sources())["accounts"][0]["avatar"].get<std::string>();
    auto bytes = base64::decode(avatar.substr(22));
    ASSERT_TRUE(bytes);
    auto img = account_bridge::decode_png(*bytes);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 64u);
}

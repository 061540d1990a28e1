// A Minecraft profile reply copied onto an account's "profile".
#include <gtest/gtest.h>

#include "accounts/minecraft_profile.hpp"
#include "accounts/skin_upload.hpp"

namespace {

using skerryclient_lib::Json;
using skerryclient_lib::commands::apply_minecraft_profile;

Json applied(Json account, const Json& reply) {
    apply_minecraft_profile(account, reply);
    return account;
}

TEST(ApplyMinecraftProfile, TakesTheActiveSkinAndCapeWithUpgradedUrls) {
    const Json reply{{"id", "0123"},
                     {"name", "Steve"},
                     {"skins",
                      {{{"state", "INACTIVE"}, {"url", "https://t/first"}, {"variant", "CLASSIC"}},
                       {{"state", "ACTIVE"}, {"url", "http://textures.minecraft.net/texture/s"}, {"variant", "SLIM"}}}},
                     {"capes",
                      {{{"id", "a"}, {"state", "active"}, {"url", "http://textures.minecraft.net/texture/a"}},
                       {{"id", "b"}, {"state", "ACTIVE"}, {"url", "http://elsewhere.example/b"}},
                       "not a cape"}}};
    const Json account = applied({{"id", "microsoft-0123"}, {"tokens", {{"accessToken", "t"}}}, {"profile", {{"offlineSkinEnabled", false}}}},
                                 reply);
    const Json& p = account["profile"];
    EXPECT_EQ(p["skinUrl"], "https://textures.minecraft.net/texture/s");
    EXPECT_EQ(p["activeSkinUrl"], "https://textures.minecraft.net/texture/s");
    EXPECT_EQ(p["skinVariant"], "slim");
    EXPECT_EQ(p["username"], "Steve");
    EXPECT_EQ(p["uuid"], "0123");
    EXPECT_EQ(p["capeUrl"], "http://elsewhere.example/b") << "lower-case \"active\" is not active; other hosts stay";
    EXPECT_EQ(p["availableCapes"][0]["url"], "https://textures.minecraft.net/texture/a");
    EXPECT_EQ(p["availableCapes"][2], "not a cape");
    EXPECT_EQ(p["offlineSkinEnabled"], false);
    EXPECT_EQ(account["tokens"]["accessToken"], "t");
}

TEST(ApplyMinecraftProfile, MissingPartsChangeOnlyWhatTheRulesSay) {
    const Json before{{"profile", {{"skinUrl", "keep"}, {"skinVariant", "slim"}, {"capeUrl", "old"}, {"availableCapes", {1}}}}};
    // No "ACTIVE" skin: the first; no "variant": the stored one stays; no "capes": cleared.
    const Json a = applied(before, {{"skins", {{{"state", "X"}, {"url", "https://t/1"}}, {{"state", "Y"}, {"url", "https://t/2"}}}}});
    EXPECT_EQ(a["profile"]["skinUrl"], "https://t/1");
    EXPECT_EQ(a["profile"]["skinVariant"], "slim");
    EXPECT_EQ(a["profile"]["capeUrl"], nullptr);
    EXPECT_EQ(a["profile"]["availableCapes"], Json::array());

    const Json b = applied(before, {{"skins", Json::array()}, {"capes", "odd"}});
    EXPECT_EQ(b["profile"]["skinUrl"], "keep");
    EXPECT_EQ(b["profile"]["availableCapes"], "odd");
    EXPECT_EQ(b["profile"]["capeUrl"], nullptr);

    const Json c = applied({{"profile", "not an object"}}, "not an object");
    EXPECT_EQ(c["profile"], (Json{{"availableCapes", Json::array()}, {"capeUrl", nullptr}}));

    const Json d = applied({}, {{"skins", {{{"state", "ACTIVE"}, {"url", "u"}, {"variant", "wide"}}}}});
    EXPECT_EQ(d["profile"]["skinVariant"], "classic");
}

TEST(ActiveTextureUrl, PrefersTheActiveEntryAndSkipsNonObjects) {
    using skerryclient_lib::skin::active_texture_url;
    EXPECT_EQ(active_texture_url({{"skins", {1, {{"state", "ACTIVE"}, {"url", "a"}}}}}), "a");
    EXPECT_EQ(active_texture_url({{"skins", {{{"url", "first"}}, {{"url", "second"}}}}}), "first");
    EXPECT_EQ(active_texture_url({{"skins", {1, {{"url", "x"}}}}}), std::nullopt) << "the first entry is not an object";
    EXPECT_EQ(active_texture_url({{"skins", Json::array()}}), std::nullopt);
    using skerryclient_lib::skin::api_error_message;
    EXPECT_EQ(api_error_message({{"errorMessage", 5}, {"error", "e"}}), std::nullopt);
    EXPECT_EQ(api_error_message({{"error", "e"}}), "e");
}

}  // namespace

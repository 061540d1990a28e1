#include "launch/bridge_prepare.hpp"

#include <gtest/gtest.h>

#include "support/scratch_dir.hpp"

using namespace skerryclient_lib;
using nlohmann::json;

namespace {

constexpr std::int64_t kNow = 1'700'000'000;

class Prepare : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(paths.ensure());
        s.sources.load_accounts = [this](const paths::AppPaths&) { return document; };
        s.save_accounts = [this](const paths::AppPaths&, const json& doc) -> Result<void> {
            document = doc;
            ++saves;
            return {};
        };
        s.now_seconds = [] { return kNow; };
        s.refresh = [this](const std::string& rt) -> Result<json> {
            calls.push_back("refresh:" + rt);
            return ms_reply;
        };
        s.xbox_live = [this](const std::string& t) -> Result<json> {
            calls.push_back("xbl:" + t);
            return json{{"Token", "xbl-token"}};
        };
        s.xsts = [this](const std::string& t) -> Result<json> {
            calls.push_back("xsts:" + t);
            return xsts_reply;
        };
        s.minecraft = [this](const std::string& t, const std::string& uhs) -> Result<json> {
            calls.push_back("mc:" + t + ":" + uhs);
            return mc_reply;
        };
        s.minecraft_profile = [this](const std::string& t) -> Result<json> {
            calls.push_back("profile:" + t);
            return profile_reply;
        };
    }
    void microsoft(json expires_at, std::string uuid = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee") {
        document = {{"activeAccountId", "m"},
                    {"accounts", json::array({{{"id", "m"},
                                               {"type", "MICROSOFT"},
                                               {"profile", {{"username", "Old"}, {"uuid", uuid}}},
                                               {"tokens",
                                                {{"accessToken", "old-access"},
                                                 {"refreshToken", "old-refresh"},
                                                 {"expiresAt", expires_at},
                                                 {"xuid", "x0"}}}},
                                              {{"id", "other"}, {"type", "OFFLINE"}}})}};
    }
    json account(const std::string& id) {
        for (const auto& a : document["accounts"])
            if (a["id"] == id) return a;
        return nullptr;
    }

    skerry_test::ScratchDir home;
    paths::AppPaths paths = paths::AppPaths::for_root(home / "root");
    account_bridge::SessionServices s;
    json document;
    std::vector<std::string> calls;
    int saves = 0;
    json ms_reply = {{"access_token", "ms-access"}, {"refresh_token", "new-refresh"}};
    json xsts_reply = {{"Token", "xsts-token"},
                       {"DisplayClaims", {{"xui", json::array({{{"uhs", "hash"}, {"xid", "x1"}}})}}}};
    json mc_reply = {{"access_token", "mc-access"}, {"expires_in", 86400}};
    json profile_reply = {
        {"id", "aaaaaaaabbbbccccddddeeeeeeeeeeee"},
        {"name", "NewName"},
        {"skins", json::array({{{"state", "INACTIVE"}, {"url", "https://t/1"}, {"variant", "slim"}},
                               {{"state", "ACTIVE"}, {"url", "https://t/2"}, {"variant", "SLIM"}}})},
        {"capes", json::array({{{"state", "INACTIVE"}, {"url", "https://c/1"}}})}};
};

}  // namespace

TEST_F(Prepare, OfflineAnswersFromStoredDataAlone) {
    document = json::parse(
        R"({"accounts":[{"id":"o","type":"OFFLINE","profile":{"username":"Off","uuid":"u","skinVariant":"slim"}}]})");
    auto r = account_bridge::prepare(paths, "o", s);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["accessToken"], "0");
    EXPECT_EQ((*r)["online"], false);
    EXPECT_EQ((*r)["name"], "Off");
    EXPECT_EQ((*r)["variant"], "slim");
    EXPECT_EQ((*r)["xuid"], nullptr);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(account_bridge::prepare(paths, "gone", s).error().message(), "Account no longer exists");
}

TEST_F(Prepare, ValidTokensReadTheProfileAndSave) {
    microsoft(kNow + 301);
    auto r = account_bridge::prepare(paths, "m", s);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(calls, std::vector<std::string>{"profile:old-access"});
    EXPECT_EQ((*r)["accessToken"], "old-access");
    EXPECT_EQ((*r)["online"], true);
    EXPECT_EQ((*r)["name"], "NewName");
    EXPECT_EQ((*r)["xuid"], "x0");
    EXPECT_EQ(saves, 1);
    auto saved = account("m");
    EXPECT_EQ(saved["profile"]["activeSkinUrl"], "https://t/2");
    EXPECT_EQ(saved["profile"]["skinVariant"], "classic");  // "slim" only when exactly so
    EXPECT_EQ(saved["profile"]["capeUrl"], nullptr);
    EXPECT_EQ(saved["authState"], "authenticated");
    EXPECT_EQ(account("other")["type"], "OFFLINE");
}

TEST_F(Prepare, RenewalWithinFiveMinutes) {
    for (json expiry : {json(kNow + 300), json("soon"), json()}) {
        SCOPED_TRACE(expiry.dump());
        calls.clear();
        microsoft(expiry);
        mc_reply.erase("expires_in");
        ms_reply.erase("refresh_token");
        auto r = account_bridge::prepare(paths, "m", s);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(calls, (std::vector<std::string>{"refresh:old-refresh", "xbl:ms-access", "xsts:xbl-token",
                                                   "mc:xsts-token:hash", "profile:mc-access"}));
        auto tokens = account("m")["tokens"];
        EXPECT_EQ(tokens, (json{{"accessToken", "mc-access"},
                                {"refreshToken", "old-refresh"},
                                {"expiresAt", kNow + 3600},
                                {"xuid", "x1"}}));
        EXPECT_EQ((*r)["xuid"], "x1");
    }
}

TEST_F(Prepare, FailuresLeaveTheFileAsItWas) {
    microsoft(0);
    auto before = document;
    xsts_reply.erase("Token");
    EXPECT_EQ(account_bridge::prepare(paths, "m", s).error().message(), "Xbox authorization failed");
    EXPECT_EQ(document, before);
    xsts_reply["Token"] = "t";
    xsts_reply["DisplayClaims"] = json::object();
    EXPECT_EQ(account_bridge::prepare(paths, "m", s).error().message(), "Xbox identity missing");

    microsoft(kNow + 1000, "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    EXPECT_EQ(account_bridge::prepare(paths, "m", s).error().message(), "Account identity mismatch");
    EXPECT_EQ(saves, 0);

    microsoft(kNow + 1000, "");
    ASSERT_TRUE(account_bridge::prepare(paths, "m", s));
    EXPECT_EQ(account("m")["profile"]["uuid"], "aaaaaaaabbbbccccddddeeeeeeeeeeee");

    microsoft(0);
    document["accounts"][0]["tokens"].erase("refreshToken");
    EXPECT_EQ(account_bridge::prepare(paths, "m", s).error().message(), "Reconnect this account");
}

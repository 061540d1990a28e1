// A new player through the development host: an account added as the page adds it, a profile
// created, and "launch_game" starting the tests' own game, offline and with Microsoft.
#include <gtest/gtest.h>

#include <fstream>

#include "core/paths.hpp"
#include "fakes/fake_server.hpp"
#include "support/devhost_process.hpp"
#include "support/secret_service.hpp"
#include "test_game.hpp"

namespace {

using skerryclient_lib::Json;

std::string arg_after(const skerry_test::GameRecord& rec, const std::string& flag) {
    auto at = std::find(rec.args.begin(), rec.args.end(), flag);
    return at == rec.args.end() || at + 1 == rec.args.end() ? "" : *(at + 1);
}

class LaunchDevhost : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::SecretService::start());  // the devhost inherits its bus
        const std::string base = server.base_url();
        const auto endpoints = home.path() / "endpoints.json";
        std::ofstream(endpoints) << Json{
            {"microsoftLogin", base},
            {"xboxUserAuth", base + "/xbl"},
            {"xboxXsts", base + "/xsts"},
            {"minecraftServices", base + "/mc"},
            {"textures", base}}.dump();
        answer("POST", "/oauth20_token.srf",
               R"({"access_token":"ms-a","refresh_token":"dh-refresh","expires_in":3600})");
        answer("POST", "/xbl/user/authenticate", R"({"Token":"xbl","DisplayClaims":{"xui":[{"uhs":"h"}]}})");
        answer("POST", "/xsts/xsts/authorize",
               R"({"Token":"xsts","DisplayClaims":{"xui":[{"uhs":"h","xid":"1"}]}})");
        answer("POST", "/mc/authentication/login_with_xbox",
               R"({"access_token":"dh-minecraft-token","expires_in":86400})");
        answer("GET", "/mc/minecraft/profile",
               R"({"id":"0123456789abcdef0123456789abcdef","name":"Walker","skins":[],"capes":[]})");
        // The version is already installed: its client is the test game.
        skerry_test::install_test_version(paths().default_game_dir, "1.21.4");
        auto started = devhost.start(home.path(), {{"SKERRYCLIENT_ENDPOINTS", endpoints.string()},
                                                   {"SKERRYCLIENT_CA_FILE", skerry_test::test_ca_file()}});
        ASSERT_TRUE(started) << started.error().message();
    }
    void TearDown() override { (void)devhost.invoke("kill_game", "{}"); }

    skerryclient_lib::paths::AppPaths paths() const {
        return skerryclient_lib::paths::AppPaths::for_root(home.path() / "data/SkerryClient");
    }
    void answer(const std::string& method, const std::string& path, std::string body) {
        server.route(method, path, [body](const skerry_test::RecordedRequest&) {
            return skerry_test::reply(200, body, "application/json");
        });
    }
    Json ok(const std::string& command, const Json& args = Json::object()) {
        Json reply = devhost.invoke(command, args.dump());
        EXPECT_EQ(reply["ok"], true) << command << ": " << reply.dump();
        return reply["result"];
    }
    // Creates a profile and launches it; the game's record.
    skerry_test::GameRecord play(const std::string& name) {
        const Json profile =
            ok("create_profile",
               {{"name", name}, {"version", "1.21.4"}, {"javaPath", "java"}, {"memory", 2048}});
        const std::string id = profile["id"].get<std::string>();
        const auto folder = paths().profiles_dir / id / "game";
        skerry_test::write_file(folder / "testgame-mode.txt", "exit 0");
        EXPECT_EQ(ok("launch_game",
                     {{"profileId", id}, {"version", "1.21.4"}, {"javaPath", "java"}, {"memory", 2048}}),
                  nullptr);
        return skerry_test::read_game_record(folder);
    }

    skerry_test::ScratchDir home;
    skerry_test::FakeServer server;
    testing_support::DevhostProcess devhost;
};

TEST_F(LaunchDevhost, ANewPlayerPlaysOffline) {
    const std::string uuid = ok("get_offline_uuid", {{"username", "Walker"}}).get<std::string>();
    const std::string id = "offline-" + uuid;
    EXPECT_EQ(ok("save_accounts", {{"accountsData",
                                    {{"activeAccountId", id},
                                     {"accounts",
                                      {{{"id", id},
                                        {"type", "OFFLINE"},
                                        {"authState", "offline"},
                                        {"profile", {{"username", "Walker"}, {"uuid", uuid}}}}}}}}}),
              nullptr);

    auto rec = play("Offline Pack");
    ASSERT_TRUE(rec.found) << skerry_test::read_file(home.path() / "devhost.err");
    EXPECT_EQ(arg_after(rec, "--username"), "Walker");
    EXPECT_EQ(arg_after(rec, "--accessToken"), "0");
    EXPECT_EQ(arg_after(rec, "--userType"), "legacy");
    std::string undashed = uuid;
    std::erase(undashed, '-');
    EXPECT_EQ(arg_after(rec, "--uuid"), undashed);
}

TEST_F(LaunchDevhost, ANewPlayerSignsInWithMicrosoftAndPlays) {
    const Json request = ok("generate_oauth_url");
    const Json tokens =
        ok("exchange_code_for_tokens", {{"authCode", "code"}, {"codeVerifier", request["code_verifier"]}});
    const Json xbl = ok("authenticate_xbox_live", {{"accessToken", tokens["access_token"]}});
    const Json xsts = ok("authenticate_xsts", {{"xblToken", xbl["Token"]}});
    const Json login = ok("authenticate_minecraft", {{"xstsToken", xsts["Token"]},
                                                     {"userHash", xsts["DisplayClaims"]["xui"][0]["uhs"]}});
    const Json profile = ok("fetch_minecraft_profile", {{"accessToken", login["access_token"]}});
    const std::string id = testing_support::unique_name("microsoft-" + profile["id"].get<std::string>());
    EXPECT_EQ(ok("save_accounts", {{"accountsData",
                                    {{"activeAccountId", id},
                                     {"accounts",
                                      {{{"id", id},
                                        {"type", "MICROSOFT"},
                                        {"authState", "authenticated"},
                                        {"profile", {{"username", profile["name"]}, {"uuid", profile["id"]}}},
                                        {"tokens",
                                         {{"accessToken", login["access_token"]},
                                          {"refreshToken", tokens["refresh_token"]},
                                          {"expiresAt", 4102444800}}}}}}}}}),
              nullptr);
    const auto accounts_file = paths().accounts_file;
    ASSERT_TRUE(std::filesystem::exists(accounts_file));
    EXPECT_EQ(skerry_test::read_file(accounts_file).find("dh-minecraft-token"), std::string::npos);

    auto rec = play("Online Pack");
    ASSERT_TRUE(rec.found) << skerry_test::read_file(home.path() / "devhost.err");
    EXPECT_EQ(arg_after(rec, "--accessToken"), "dh-minecraft-token");
    EXPECT_EQ(arg_after(rec, "--userType"), "msa");
    EXPECT_EQ(arg_after(rec, "--username"), "Walker");
    EXPECT_EQ(arg_after(rec, "--uuid"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(rec.env.count("SKERRYCLIENT_CACHE_KEY"), 1u);

    // The token went to the game and nowhere else: not the launcher's files, logs or its output.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with("testgame-")) continue;
        EXPECT_EQ(skerry_test::read_file(entry.path()).find("dh-minecraft-token"), std::string::npos)
            << entry.path();
    }
}

}  // namespace

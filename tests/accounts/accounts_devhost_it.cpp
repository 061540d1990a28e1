// A new player through the development host, as the page calls it: sign in with Microsoft against
// the fakes, keep the tokens in a real keychain, add an offline account and give it a skin.
#include <gtest/gtest.h>

#include <fstream>

#include "accounts/skin_check.hpp"
#include "accounts_support.hpp"
#include "fakes/fake_server.hpp"
#include "support/devhost_process.hpp"
#include "support/secret_service.hpp"

namespace {

using namespace accounts_test;
using skerryclient_lib::Json;
using skerry_test::read_file;

// Runs the whole sign-in path through a separate devhost process, with a fake server answering the
// Microsoft, Xbox and Minecraft calls. SetUp writes an endpoints file pointing at the fake,
// registers canned replies and then starts the devhost. The test feeds each reply's token into the
// next command, saves a Microsoft and an offline account, and checks the file on disk against what
// the devhost returns. The members are destroyed in reverse order, so the devhost goes before the
// server and directory it uses.
class AccountsDevhost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::SecretService::start());  // the devhost inherits its bus
        const std::string base = server.base_url();
        const auto endpoints = home.path() / "endpoints.json";
        // The temporary stream is closed at the end of this statement, so the JSON is fully on
        // disk before the devhost is started with its path.
        std::ofstream(endpoints) << Json{{"microsoftLogin", base},  {"xboxUserAuth", base + "/xbl"},
                                         {"xboxXsts", base + "/xsts"}, {"minecraftServices", base + "/mc"},
                                         {"textures", base}}
                                        .dump();
        answer("POST", "/oauth20_token.srf", R"({"access_token":"ms-a","refresh_token":"ms-refresh","expires_in":3600})");
        answer("POST", "/xbl/user/authenticate", R"({"Token":"xbl","DisplayClaims":{"xui":[{"uhs":"h"}]}})");
        answer("POST", "/xsts/xsts/authorize", R"({"Token":"xsts","DisplayClaims":{"xui":[{"uhs":"h","xid":"1"}]}})");
        answer("POST", "/mc/authentication/login_with_xbox", R"({"access_token":"mc-a","expires_in":86400})");
        // The skin address here differs from the one in the upload reply below, so the last checks
        // can tell which of the two replies an account's skinUrl came from.
        answer("GET", "/mc/minecraft/profile",
               R"({"id":"0123456789abcdef0123456789abcdef","name":"Walker","skins":[{"state":"ACTIVE","url":"https://t/w","variant":"classic"}],"capes":[]})");
        answer("POST", "/mc/minecraft/profile/skins", R"({"skins":[{"state":"ACTIVE","url":"https://t/uploaded"}]})");
        auto started = devhost.start(home.path(), {{"SKERRYCLIENT_ENDPOINTS", endpoints.string()},
                                                  {"SKERRYCLIENT_CA_FILE", skerry_test::test_ca_file()}});
        ASSERT_TRUE(started) << started.error().message();
    }
    // The handler copies the body, because it runs long after this call has returned.
    void answer(const std::string& method, const std::string& path, std::string body) {
        server.route(method, path, [body](const skerry_test::RecordedRequest&) {
            return skerry_test::reply(200, body, "application/json");
        });
    }
    // Invokes a command that must succeed and returns its result. A failure is recorded but does
    // not stop the test; a reply without a result then yields null, and the reply printed here
    // shows the first step that went wrong.
    Json ok(const std::string& command, const Json& args = Json::object()) {
        Json reply = devhost.invoke(command, args.dump());
        EXPECT_EQ(reply["ok"], true) << command << ": " << reply.dump();
        return reply["result"];
    }
    skerry_test::ScratchDir home;
    skerry_test::FakeServer server;
    testing_support::DevhostProcess devhost;
};

TEST_F(AccountsDevhost, ANewPlayerSignsInAndAddsAnOfflineAccount) {
    const Json request = ok("generate_oauth_url");
    EXPECT_TRUE(request["url"].get<std::string>().starts_with(server.url("/oauth20_authorize.srf?client_id=")));
    // Calls invoke directly because this command has to fail, which ok would report as an error.
    // With no window to produce an authorization code, the exchange below is given a fixed one.
    const Json window = devhost.invoke("open_oauth_webview",
                                       Json{{"oauthUrl", request["url"]}, {"expectedState", request["state"]}}.dump());
    EXPECT_EQ(window["error"], "This SkerryClient host cannot open a sign-in window");

    // The verifier comes from the same generate_oauth_url result as the address, as a code
    // exchange needs the pair to match.
    const Json tokens = ok("exchange_code_for_tokens", {{"authCode", "code"}, {"codeVerifier", request["code_verifier"]}});
    const Json xbl = ok("authenticate_xbox_live", {{"accessToken", tokens["access_token"]}});
    const Json xsts = ok("authenticate_xsts", {{"xblToken", xbl["Token"]}});
    // The user hash is taken from the XSTS reply and not from the earlier Xbox Live one, though
    // the fakes give "h" in both.
    const Json login = ok("authenticate_minecraft", {{"xstsToken", xsts["Token"]}, {"userHash", xsts["DisplayClaims"]["xui"][0]["uhs"]}});
    const Json profile = ok("fetch_minecraft_profile", {{"accessToken", login["access_token"]}});
    const std::string ms_id = testing_support::unique_name("microsoft-" + profile["id"].get<std::string>());

    const Json uuid = ok("get_offline_uuid", {{"username", "Walker"}});
    const std::string offline_id = "offline-" + uuid.get<std::string>();
    // Neither profile carries a skin, so each skinUrl seen at the end was put there by a later
    // command or by loading.
    const Json document{{"activeAccountId", ms_id},
                        {"accounts",
                         {{{"id", ms_id},
                           {"type", "MICROSOFT"},
                           {"authState", "authenticated"},
                           {"profile", {{"username", profile["name"]}}},
                           {"tokens", {{"accessToken", login["access_token"]}, {"refreshToken", tokens["refresh_token"]}}}},
                          {{"id", offline_id}, {"type", "OFFLINE"}, {"authState", "offline"}, {"profile", {{"username", "Walker"}}}}}}};
    EXPECT_EQ(ok("save_accounts", {{"accountsData", document}}), nullptr);

    const auto accounts_file = home.path() / "data/SkerryClient/accounts.json";
    ASSERT_TRUE(std::filesystem::exists(accounts_file));
    // The refresh token was part of the saved document, so its absence here shows that saving took
    // it out before writing.
    EXPECT_EQ(read_file(accounts_file).find("ms-refresh"), std::string::npos);
    EXPECT_EQ(mode_of(accounts_file), 0600u);

    const Json skin = ok("set_offline_account_skin",
                         {{"accountId", offline_id}, {"dataUrl", skerryclient_lib::skin::png_data_url(fixture("skin_64x64.png"))},
                          {"variant", "classic"}});
    EXPECT_EQ(skin["saved"], true);
    // The command answers with the address from the upload reply, while the stored account is
    // checked separately below.
    EXPECT_EQ(ok("upload_account_skin_data", {{"accountId", ms_id},
                                              {"dataUrl", skerryclient_lib::skin::png_data_url(fixture("skin_64x64.png"))},
                                              {"variant", "slim"}}),
              "https://t/uploaded");

    const Json loaded = ok("get_accounts");
    // The file was shown not to hold this token, so it can only have been joined to the account
    // again on loading.
    EXPECT_EQ(loaded["accounts"][0]["tokens"]["refreshToken"], "ms-refresh");
    EXPECT_EQ(loaded["accounts"][0]["profile"]["skinUrl"], "https://t/w") << "the profile read after the upload";
    EXPECT_TRUE(loaded["accounts"][1]["profile"]["skinUrl"].get<std::string>().starts_with("data:image/png;base64,"));
}

}  // namespace

// Every account, sign-in and skin command answers hostile arguments with one of its own
// sentences: no library text, no crash, nothing written outside the launcher's home.
#include <gtest/gtest.h>

#include "commands/command_fixture.hpp"
#include "identity_fake.hpp"
#include "support/secret_service.hpp"

namespace {

using commands_test::CommandTest;
using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

// Sends the same set of odd payloads to a long list of commands and inspects every error text that
// comes back. A command may succeed or fail, but a failure must carry a message free of exception
// and library wording. The service roles are redirected to a local fake and a keyring is started
// first, so commands that get far enough to use them do not reach real services.
class HostileArguments : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        ASSERT_TRUE(testing_support::SecretService::start());
    }
    accounts_test::IdentityFake fake;  // every service role points at loopback
};

TEST_F(HostileArguments, AreAnsweredInPlainWords) {
    const std::vector<std::string> commands = {
        "get_accounts", "save_accounts", "get_offline_uuid", "generate_oauth_url", "open_oauth_webview",
        "exchange_code_for_tokens", "refresh_microsoft_tokens", "authenticate_xbox_live", "authenticate_xsts",
        "authenticate_minecraft", "fetch_minecraft_profile", "upload_account_skin", "upload_account_skin_url",
        "upload_account_skin_data", "set_account_cape", "update_account_active_skin", "set_offline_account_skin",
        "get_account_skin_library", "save_account_skin_library", "read_skin_file_data_url", "fetch_remote_bytes",
        "resolve_skin_head_data_url", "resolve_public_player_skin", "fetch_namemc_weekly_skins", "clear_skin_loader_cache"};
    // The length of 3 keeps the NUL inside the string; built from the literal alone it would be
    // just "a".
    const std::string nul("a\0b", 3);
    const std::vector<Json> texts = {"", nul, "../../../../etc/passwd", "/", std::string(100000, 'x'), "~1~0/..",
                                     "data:image/png;base64,====", "https://127.0.0.1:1/i/0123456789abcdef.png",
                                     "\xc3\xa9\xe2\x80\x93"};
    const std::vector<std::string> keys = {"accountId", "accountsData", "username", "oauthUrl", "expectedState",
                                           "authCode", "codeVerifier", "refreshToken", "accessToken", "xblToken",
                                           "xstsToken", "userHash", "filePath", "variant", "skinUrl", "dataUrl",
                                           "capeId", "skins", "url"};
    // Only the first of these is an object, so the rest test a command whose arguments have the
    // wrong shape altogether.
    std::vector<Json> payloads = {Json::object(), Json::array(), Json(nullptr), Json(7)};
    for (const auto& t : texts) {
        Json all = Json::object();
        // Each key gets the same text, so whichever arguments a command reads, it meets the
        // hostile value.
        for (const auto& k : keys) all[k] = t;
        payloads.push_back(all);
    }
    Json wrong = Json::object();
    // Here the keys are right but the values are nested objects, which catches code that assumes a
    // string.
    for (const auto& k : keys) wrong[k] = Json{{"deep", {1, 2, {{"x", nullptr}}}}};
    payloads.push_back(wrong);

    for (const auto& command : commands) {
        for (const auto& payload : payloads) {
            auto answer = call(command, payload);
            // Success is allowed, since some commands take no arguments or can accept the value;
            // only failures have a text to check.
            if (answer.ok) continue;
            const std::string error = answer.error();
            EXPECT_FALSE(error.empty()) << command;
            for (const char* leak : {"json.exception", "panicked", "basic_string", "std::", "what()"})
                EXPECT_EQ(error.find(leak), std::string::npos) << command << ": " << error;
        }
    }
    // Nothing escaped the launcher's tree.
    for (const auto& entry : stdfs::directory_iterator(home.path())) EXPECT_EQ(entry.path().filename(), "root");
}

}  // namespace

// The Microsoft sign-in chain through the commands, against loopback HTTPS fakes of the token
// service, Xbox Live, XSTS and the Minecraft services.
#include <gtest/gtest.h>

#include "accounts/oauth.hpp"
#include "commands/command_fixture.hpp"
#include "support/scratch_dir.hpp"
#include "identity_fake.hpp"
#include "keyring_fixture.hpp"

namespace {

using namespace accounts_test;
using commands_test::CommandTest;
using skerryclient_lib::Json;

std::map<std::string, std::string> form_fields(const std::string& body) {
    std::map<std::string, std::string> out;
    std::size_t start = 0;
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        out[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
        start = end + 1;
    }
    return out;
}

class SignInChain : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        auto up = testing_support::SecretService::start();
        ASSERT_TRUE(up) << up.error().chain();
    }
    Json body_of(const std::string& path) {
        for (const auto& r : fake.server.requests())
            if (r.path == path) return *skerryclient_lib::parse_json(r.body);
        return nullptr;
    }
    skerry_test::RecordedRequest request_to(const std::string& path) {
        for (const auto& r : fake.server.requests())
            if (r.path == path) return r;
        ADD_FAILURE() << "no request to " << path;
        return {};
    }
    IdentityFake fake;
};

TEST_F(SignInChain, AFullSignInAnswersEachReplyUnchangedAndKeepsTheTokensInTheKeychain) {
    fake.answer("POST", kTokenPath, 200,
                R"({"access_token":"ms-access","refresh_token":"ms-refresh-1","expires_in":3600,"extra":{"x":1}})");
    fake.answer("POST", kXblPath, 200, R"({"Token":"xbl-token","DisplayClaims":{"xui":[{"uhs":"hash-1"}]}})");
    fake.answer("POST", kXstsPath, 200, R"({"Token":"xsts-token","DisplayClaims":{"xui":[{"uhs":"hash-1","xid":"9"}]}})");
    fake.answer("POST", kLoginPath, 200, R"({"access_token":"mc-access","expires_in":86400,"username":"u"})");
    fake.answer("GET", kProfilePath, 200,
                R"({"id":"0123456789abcdef0123456789abcdef","name":"Steve","skins":[],"capes":[],"unknown":true})");

    auto tokens = call("exchange_code_for_tokens", {{"authCode", "the code"}, {"codeVerifier", "verifier-1"}});
    ASSERT_TRUE(tokens.ok) << tokens.error();
    EXPECT_EQ(tokens.value()["extra"], (Json{{"x", 1}}));
    const auto exchange = request_to(kTokenPath);
    EXPECT_EQ(exchange.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(exchange.body, "client_id=00000000402b5328&code=the+code&grant_type=authorization_code&redirect_uri=" +
                                 skerryclient_lib::oauth::form_encode({{"", fake.server.url("/oauth20_desktop.srf")}}).substr(1) +
                                 "&code_verifier=verifier-1");

    auto xbl = call("authenticate_xbox_live", {{"accessToken", "ms-access"}});
    ASSERT_TRUE(xbl.ok) << xbl.error();
    const auto xbl_request = request_to(kXblPath);
    EXPECT_EQ(xbl_request.header("x-xbl-contract-version"), "1");
    EXPECT_EQ(xbl_request.header("accept"), "application/json");
    EXPECT_EQ(body_of(kXblPath), (Json{{"Properties",
                                        {{"AuthMethod", "RPS"}, {"SiteName", "user.auth.xboxlive.com"}, {"RpsTicket", "d=ms-access"}}},
                                       {"RelyingParty", "http://auth.xboxlive.com"},
                                       {"TokenType", "JWT"}}));

    auto xsts = call("authenticate_xsts", {{"xblToken", "xbl-token"}});
    ASSERT_TRUE(xsts.ok) << xsts.error();
    EXPECT_EQ(body_of(kXstsPath), (Json{{"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", {"xbl-token"}}}},
                                        {"RelyingParty", "rp://api.minecraftservices.com/"},
                                        {"TokenType", "JWT"}}));

    auto login = call("authenticate_minecraft", {{"xstsToken", "xsts-token"}, {"userHash", "hash-1"}});
    ASSERT_TRUE(login.ok) << login.error();
    EXPECT_EQ(body_of(kLoginPath), (Json{{"identityToken", "XBL3.0 x=hash-1;xsts-token"}}));

    auto profile = call("fetch_minecraft_profile", {{"accessToken", "mc-access"}});
    ASSERT_TRUE(profile.ok) << profile.error();
    EXPECT_EQ(profile.value()["unknown"], true);
    EXPECT_EQ(request_to(kProfilePath).header("authorization"), "Bearer mc-access");

    const std::string id = testing_support::unique_name("microsoft-0123456789abcdef0123456789abcdef");
    const Json document{{"activeAccountId", id},
                        {"accounts",
                         {{{"id", id},
                           {"type", "MICROSOFT"},
                           {"authState", "authenticated"},
                           {"profile", {{"username", "Steve"}}},
                           {"tokens", {{"accessToken", "mc-access"}, {"refreshToken", "ms-refresh-1"}, {"expiresAt", 99}}}}}}};
    auto saved = call("save_accounts", {{"accountsData", document}});
    ASSERT_TRUE(saved.ok) << saved.error();
    EXPECT_EQ(saved.text, "null");
    EXPECT_EQ(skerry_test::read_file(state->paths.accounts_file).find("ms-refresh-1"), std::string::npos);
    auto loaded = call("get_accounts");
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.value()["accounts"][0]["tokens"]["refreshToken"], "ms-refresh-1");
}

TEST_F(SignInChain, ARefreshWithARotatedTokenReplacesTheStoredOne) {
    fake.answer("POST", kTokenPath, 200, R"({"access_token":"a2","refresh_token":"rotated-2","expires_in":3600})");
    const std::string id = testing_support::unique_name("microsoft-rotating");
    auto account = [&](const std::string& refresh) {
        return Json{{"accounts", {{{"id", id}, {"type", "MICROSOFT"}, {"tokens", {{"refreshToken", refresh}}}}}}};
    };
    ASSERT_TRUE(call("save_accounts", {{"accountsData", account("first-1")}}).ok);
    auto refreshed = call("refresh_microsoft_tokens", {{"refreshToken", "first-1"}});
    ASSERT_TRUE(refreshed.ok) << refreshed.error();
    const auto fields = form_fields(request_to(kTokenPath).body);
    EXPECT_EQ(fields.at("grant_type"), "refresh_token");
    EXPECT_EQ(fields.at("refresh_token"), "first-1");
    EXPECT_EQ(fields.at("scope"), "XboxLive.signin+offline_access");
    ASSERT_TRUE(call("save_accounts", {{"accountsData", account(refreshed.value()["refresh_token"])}}).ok);
    EXPECT_EQ(call("get_accounts").value()["accounts"][0]["tokens"]["refreshToken"], "rotated-2");
}

struct Refusal {
    const char* command;
    const char* path;
    int status;
    const char* body;
    const char* content_type;
    const char* message;
};

class SignInRefusals : public SignInChain, public ::testing::WithParamInterface<Refusal> {};

Json arguments_for(const std::string& command) {
    if (command == "refresh_microsoft_tokens") return {{"refreshToken", "r"}};
    if (command == "exchange_code_for_tokens") return {{"authCode", "c"}, {"codeVerifier", "v"}};
    if (command == "authenticate_xbox_live") return {{"accessToken", "a"}};
    if (command == "authenticate_xsts") return {{"xblToken", "x"}};
    if (command == "authenticate_minecraft") return {{"xstsToken", "x"}, {"userHash", "h"}};
    return {{"accessToken", "a"}};
}

TEST_P(SignInRefusals, ReachThePageAsOnePlainSentence) {
    const auto& c = GetParam();
    fake.answer("*", c.path, c.status, c.body, c.content_type);
    auto answer = call(c.command, arguments_for(c.command));
    ASSERT_FALSE(answer.ok) << answer.text;
    EXPECT_EQ(answer.error(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SignInRefusals,
    ::testing::Values(
        Refusal{"authenticate_xsts", kXstsPath, 401, R"({"XErr":2148916233})", "application/json",
                "This Microsoft account does not have an Xbox profile."},
        Refusal{"authenticate_xsts", kXstsPath, 401, R"({"XErr":2148916235})", "application/json",
                "Xbox Live is unavailable for this account or region."},
        Refusal{"authenticate_xsts", kXstsPath, 401, R"({"XErr":2148916236})", "application/json",
                "This Microsoft account requires proof of age."},
        Refusal{"authenticate_xsts", kXstsPath, 401, R"({"XErr":2148916238})", "application/json",
                "This underage account needs Microsoft family configuration."},
        Refusal{"authenticate_xsts", kXstsPath, 401, R"({"XErr":2148916237})", "application/json",
                "Xbox authorization rejected this account."},
        Refusal{"authenticate_xsts", kXstsPath, 401, R"({"XErr":2148916234})", "application/json",
                "Xbox authorization rejected this account."},
        Refusal{"authenticate_xsts", kXstsPath, 401, R"({"XErr":-5,"message":"neg"})", "application/json",
                "Xbox authorization failed: neg"},
        Refusal{"authenticate_xsts", kXstsPath, 401, R"({"XErr":2148916233.5})", "application/json",
                "Xbox authorization failed: The service rejected the request"},
        Refusal{"authenticate_xsts", kXstsPath, 401, R"({"XErr":"2148916233"})", "application/json",
                "Xbox authorization failed: The service rejected the request"},
        Refusal{"refresh_microsoft_tokens", kTokenPath, 400,
                R"({"error":"invalid_grant","error_description":"The refresh token has expired."})", "application/json",
                "Microsoft token refresh failed: The refresh token has expired."},
        Refusal{"refresh_microsoft_tokens", kTokenPath, 400, R"({})", "application/json",
                "Microsoft token refresh failed: The service rejected the request"},
        Refusal{"fetch_minecraft_profile", kProfilePath, 404, R"({"errorMessage":7,"message":"not used"})",
                "application/json", "Minecraft profile failed: The service rejected the request"},
        Refusal{"authenticate_minecraft", kLoginPath, 503, "<html><body>Service Unavailable</body></html>",
                "text/html", "Minecraft authentication returned invalid JSON"},
        Refusal{"authenticate_xbox_live", kXblPath, 200, "not json", "text/plain",
                "Xbox Live authentication returned invalid JSON"},
        Refusal{"exchange_code_for_tokens", kTokenPath, 401, R"({"message":"bad code"})", "application/json",
                "Microsoft token exchange failed: bad code"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(SignInChain, AnyJsonOfASuccessIsAnsweredAsItCame) {
    fake.answer("POST", kXblPath, 200, "{}");
    auto answer = call("authenticate_xbox_live", {{"accessToken", "a"}});
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, "{}");
}

TEST_F(SignInChain, AServiceThatCannotBeReachedGivesOnlyTheTransportSentence) {
    fake.server.fault(kXblPath, {.drop = true});
    auto answer = call("authenticate_xbox_live", {{"accessToken", "a"}});
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), "Could not contact Xbox Live");
}

}  // namespace

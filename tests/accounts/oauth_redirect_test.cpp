// The authorize URL, the reading of the redirect and the one-result channel of the sign-in window.
#include <gtest/gtest.h>

#include <thread>

#include "accounts/oauth.hpp"
#include "accounts/oauth_redirect.hpp"
#include "base/base64.hpp"
#include "base/digest.hpp"
#include "base/url.hpp"

namespace {

using namespace skerryclient_lib;
using namespace std::chrono_literals;

TEST(AuthorizeUrl, CarriesAFreshPkcePairAndStateInItsFixedOrder) {
    auto first = oauth::build_authorize_url_command();
    auto second = oauth::build_authorize_url_command();
    ASSERT_TRUE(first && second);
    const std::string verifier = (*first)["code_verifier"];
    const std::string state = (*first)["state"];
    EXPECT_EQ(verifier.size(), 64u);
    EXPECT_EQ(verifier.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(state.size(), 36u);
    EXPECT_NE(verifier, (*second)["code_verifier"]);
    EXPECT_NE(state, (*second)["state"]);

    const std::string challenge = base64::encode(digest::of_bytes(digest::Algorithm::sha256, verifier),
                                                 base64::Alphabet::url_safe, base64::Padding::without);
    EXPECT_EQ(challenge.size(), 43u);
    const std::string expected = "https://login.live.com/oauth20_authorize.srf?client_id=00000000402b5328"
                                 "&response_type=code&redirect_uri=https%3A%2F%2Flogin.live.com%2Foauth20_desktop.srf"
                                 "&scope=XboxLive.signin+offline_access&code_challenge=" +
                                 challenge + "&code_challenge_method=S256&state=" + state + "&prompt=select_account";
    EXPECT_EQ((*first)["url"], expected);
}

TEST(Redirect, IsReadByItsAddressAndState) {
    const std::string r = "https://login.live.com/oauth20_desktop.srf";
    struct Case {
        std::string url;
        std::string outcome;  // "", "code:X" or "error:X"
    } cases[] = {
        {r + "?code=M.C%2Fa+b&state=S", "code:M.C/a b"},
        {r + "?state=S&code=one&code=two", "code:two"},
        {r + "?error=access_denied&error_description=The+user+said+no&code=c&state=S",
         "error:Microsoft sign-in failed: The user said no"},
        {r + "?error=access_denied", "error:Microsoft sign-in failed: access_denied"},
        {r + "?code=c&state=T", "error:Microsoft sign-in state did not match. Please try again."},
        {r + "?code=c", "error:Microsoft sign-in state did not match. Please try again."},
        {r, "error:Microsoft sign-in state did not match. Please try again."},
        {r + "?state=S", ""},
        {"https://login.live.com/oauth20_authorize.srf?code=c&state=S", ""},
        {"https://login.live.com/oauth20_desktop.srfX?code=c&state=S", ""},
        {"https://login.live.com.example.com/oauth20_desktop.srf?code=c&state=S", ""},
        {"http://login.live.com/oauth20_desktop.srf?code=c&state=S", ""},
        {"not a url", ""},
    };
    for (const auto& c : cases) {
        const auto got = oauth::code_from_redirect(c.url, "S");
        std::string text;
        if (const auto* code = std::get_if<oauth::RedirectCode>(&got)) text = "code:" + code->code;
        if (const auto* error = std::get_if<oauth::RedirectError>(&got)) text = "error:" + error->message;
        EXPECT_EQ(text, c.outcome) << c.url;
    }
}

TEST(Redirect, TheHandlerRefusesTheRedirectAndSendsItsOutcome) {
    oauth::RedirectChannel channel;
    const auto sender = channel.sender();
    EXPECT_TRUE(oauth::redirect_navigation_handler("https://login.live.com/ppsecure/post.srf", "S", sender));
    EXPECT_FALSE(oauth::redirect_navigation_handler("https://login.live.com/oauth20_desktop.srf?code=C1&state=S", "S", sender));
    EXPECT_FALSE(oauth::redirect_navigation_handler("https://login.live.com/oauth20_desktop.srf?code=C2&state=S", "S", sender));
    auto message = channel.wait_until(std::chrono::steady_clock::now() + 1s);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, oauth::RedirectMessage::Kind::code);
    EXPECT_EQ(message->text, "C1") << "the first result wins";
}

TEST(RedirectChannel, EndsAtOnceWhenEverySenderIsGone) {
    oauth::RedirectChannel channel;
    std::thread holder([sender = channel.sender()] { std::this_thread::sleep_for(50ms); });
    const auto started = std::chrono::steady_clock::now();
    auto message = channel.wait_until(started + 30s);
    holder.join();
    EXPECT_FALSE(message);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(RedirectChannel, EndsAtTheDeadline) {
    oauth::RedirectChannel channel;
    const auto sender = channel.sender();
    EXPECT_FALSE(channel.wait_until(std::chrono::steady_clock::now() + 50ms));
    sender.send({oauth::RedirectMessage::Kind::code, "late"});  // dropped, and harmless
}

TEST(SignInUrl, OnlyHttpsOnTheSignInOriginOpens) {
    EXPECT_TRUE(oauth::checked_sign_in_url("https://login.live.com/oauth20_authorize.srf?x=1"));
    for (const char* refused : {"http://login.live.com/oauth20_authorize.srf", "https://evil.example/oauth20_authorize.srf",
                                "https://login.live.com:8443/", "file:///etc/passwd", "skerry://localhost/"})
        EXPECT_FALSE(oauth::checked_sign_in_url(refused)) << refused;
    auto garbage = oauth::checked_sign_in_url("::::");
    ASSERT_FALSE(garbage);
    EXPECT_FALSE(garbage.error().message().empty());
}

}  // namespace

// "open_oauth_webview" against a scripted window: the code, a closed window (null), the
// redirect's error, a replaced window, and a host that has no windows.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "accounts/oauth_redirect.hpp"
#include "commands/command_fixture.hpp"
#include "shell/external_window.hpp"

namespace {

using commands_test::CommandTest;
using skerryclient_lib::Json;
namespace shell = skerryclient_lib::shell;

// Plays the user: once the window is open, runs the script against its handlers on another thread.
class ScriptedWindows : public shell::ExternalWindows {
public:
    using Script = std::function<void(shell::ExternalPageWindow&)>;
    explicit ScriptedWindows(Script script) : script_(std::move(script)) {}
    ~ScriptedWindows() override {
        for (auto& t : users_) t.join();
    }
    skerryclient_lib::Result<void> open(shell::ExternalPageWindow window) override {
        std::lock_guard lock(mutex_);
        opened.push_back(window.label + " " + window.title + " " + std::to_string(window.width) + "x" +
                         std::to_string(window.height) + " " + window.url);
        auto held = std::make_shared<shell::ExternalPageWindow>(std::move(window));
        current_ = held;
        users_.emplace_back([this, held] {
            script_(*held);
            std::lock_guard lock(mutex_);
            if (current_ == held && drop_after_script) current_.reset();
        });
        return {};
    }
    void close(const std::string& label) override {
        std::lock_guard lock(mutex_);
        closed.push_back(label);
        current_.reset();
    }
    std::vector<std::string> opened, closed;
    bool drop_after_script = false;

private:
    Script script_;
    std::mutex mutex_;
    std::shared_ptr<shell::ExternalPageWindow> current_;
    std::vector<std::thread> users_;
};

const std::string kAuthorize = "https://login.live.com/oauth20_authorize.srf?client_id=x";
const std::string kRedirect = "https://login.live.com/oauth20_desktop.srf";

class SignInWindowCommand : public CommandTest {
protected:
    void use(ScriptedWindows::Script script) {
        windows = std::make_shared<ScriptedWindows>(std::move(script));
        host->state().manage<shell::ExternalWindows>(windows);
    }
    testing_support::Answer open(const std::string& url = kAuthorize) {
        return call("open_oauth_webview", {{"oauthUrl", url}, {"expectedState", "S"}});
    }
    std::shared_ptr<ScriptedWindows> windows;
};

TEST_F(SignInWindowCommand, AnswersTheCodeOfTheRedirectAndClosesTheWindow) {
    use([](shell::ExternalPageWindow& w) {
        EXPECT_TRUE(w.on_navigation("https://login.live.com/ppsecure/post.srf"));
        EXPECT_FALSE(w.on_navigation(kRedirect + "?code=M.R3_BAY&state=S"));
    });
    auto answer = open();
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value(), "M.R3_BAY");
    ASSERT_EQ(windows->opened.size(), 1u);
    EXPECT_EQ(windows->opened[0], "skerryclient-oauth Sign in to Microsoft · SkerryClient 560x760 " + kAuthorize);
    EXPECT_EQ(windows->closed, std::vector<std::string>{"skerryclient-oauth"});
}

TEST_F(SignInWindowCommand, AWindowClosedByTheUserAnswersNull) {
    use([](shell::ExternalPageWindow& w) { w.on_user_close(); });
    auto answer = open();
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.text, "null");
}

TEST_F(SignInWindowCommand, AWrongStateIsRefused) {
    use([](shell::ExternalPageWindow& w) { w.on_navigation(kRedirect + "?code=c&state=other"); });
    auto answer = open();
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), "Microsoft sign-in state did not match. Please try again.");
}

TEST_F(SignInWindowCommand, AWindowThatGoesAwayWithoutAnswerEndsTheWait) {
    use([](shell::ExternalPageWindow&) {});
    windows->drop_after_script = true;
    auto answer = open();
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), "Microsoft sign-in timed out or was cancelled");
}

TEST_F(SignInWindowCommand, AnAddressOffTheSignInSiteNeverOpens) {
    use([](shell::ExternalPageWindow&) { ADD_FAILURE() << "opened"; });
    auto answer = open("https://attacker.example/oauth20_authorize.srf");
    ASSERT_FALSE(answer.ok);
    EXPECT_TRUE(windows->opened.empty());
}

TEST_F(SignInWindowCommand, AHostWithoutWindowsSaysSo) {
    auto answer = open();
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), "This SkerryClient host cannot open a sign-in window");
}

TEST_F(SignInWindowCommand, GenerateOauthUrlAnswersTheThreeTexts) {
    auto answer = call("generate_oauth_url");
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_TRUE(answer.value()["url"].get<std::string>().starts_with("https://login.live.com/oauth20_authorize.srf?"));
    EXPECT_EQ(answer.value()["state"].get<std::string>().size(), 36u);
    EXPECT_EQ(answer.value()["code_verifier"].get<std::string>().size(), 64u);
}

TEST_F(SignInWindowCommand, OfflineUuidCommandAnswersAStringOrTheNameRule) {
    auto ok = call("get_offline_uuid", {{"username", "Notch"}});
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(ok.value(), "b50ad385-829d-3141-a216-7e7d7539ba7f");
    auto refused = call("get_offline_uuid", {{"username", "ab"}});
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(refused.error(), "Username must be 3–16 characters and use only letters, numbers, or underscores.");
}

}  // namespace

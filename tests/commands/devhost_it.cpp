// The dispatcher and the frame through the development host: a real program answering real HTTP
// calls on loopback, with its own temporary home.
#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>

#include "base/process.hpp"
#include "command_fixture.hpp"

namespace {

using namespace skerryclient_lib;

class Devhost : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string program = std::string(SKERRY_BINARY_DIR) + "/src/app/skerryclient-devhost";
        ASSERT_TRUE(std::filesystem::exists(program)) << "build skerryclient-devhost first";
        process::Options options;
        const auto home = home_.path().string();
        options.env = {{"HOME", home}, {"XDG_DATA_HOME", home + "/data"}, {"XDG_CONFIG_HOME", home + "/config"},
                       {"XDG_CACHE_HOME", home + "/cache"}, {"XDG_STATE_HOME", home + "/state"}};
        options.stdout_ = process::Stdio::pipe();
        options.stderr_ = process::Stdio::append_to(home_.path() / "devhost.err");
        auto child = process::spawn(program, {}, options);
        ASSERT_TRUE(child) << child.error().message();
        child_ = std::move(*child);

        // First line: "devhost http://127.0.0.1:<port>/#token=<token>".
        std::string line;
        while (line.find('\n') == std::string::npos) {
            auto more = child_.stdout_pipe.read_some(256);
            ASSERT_TRUE(more && !more->empty()) << "the devhost ended before announcing its address";
            line += *more;
        }
        line.resize(line.find('\n'));
        const auto url = line.substr(line.find(' ') + 1);
        origin_ = url.substr(0, url.find("/#"));
        token_ = url.substr(url.find("token=") + 6);
    }

    void TearDown() override {
        if (child_.pid() > 0) (void)child_.kill();
    }

    // {"ok": bool, "result"|"error": ...}
    Json invoke(const std::string& command, const std::string& body) {
        httplib::Client client(origin_);
        client.set_read_timeout(20);
        httplib::Headers headers{{"X-Devhost-Token", token_}, {"Origin", origin_}};
        auto res = client.Post("/__invoke/" + command, headers, body, "application/json");
        if (!res) {
            ADD_FAILURE() << "no answer for " << command;
            return {};
        }
        auto parsed = parse_json(res->body);
        return parsed ? *parsed : Json(res->body);
    }

    commands_test::TempDir home_;
    process::Child child_;
    std::string origin_;
    std::string token_;
};

TEST_F(Devhost, CommandsAnswerThroughTheRealDispatcher) {
    EXPECT_EQ(invoke("get_transfer_status", "{}"),
              (Json{{"ok", true}, {"result", {{"cancelled", false}, {"downloaded", 0}, {"paused", false}, {"total", 0}}}}));
    EXPECT_EQ(invoke("Get_transfer_status", "{}"), (Json{{"ok", false}, {"error", "Command Get_transfer_status not found"}}));
    EXPECT_EQ(invoke("set_transfer_paused", R"({"paused":"no"})"),
              (Json{{"ok", false},
                    {"error", "invalid args `paused` for command `set_transfer_paused`: invalid type: string \"no\", "
                              "expected a boolean"}}));
    EXPECT_EQ(invoke("is_game_running", "{}"), (Json{{"ok", true}, {"result", false}}));
    EXPECT_EQ(invoke("get_game_log", R"({"profileId":"none","position":0})")["result"],
              (Json{{"fileSize", 0}, {"lines", Json::array()}, {"position", 0}, {"truncated", false}}));
    EXPECT_EQ(invoke("open_browser_url", R"({"url":"file:///etc/passwd"})")["error"], "Only HTTP(S) links can be opened");
}

TEST_F(Devhost, DirectoriesLieInTheHostsHome) {
    auto root = invoke("get_install_directory", "{}");
    ASSERT_EQ(root["ok"], true) << root;
    EXPECT_EQ(root["result"].get<std::string>().rfind(home_.path().string(), 0), 0u) << root;
    EXPECT_EQ(invoke("get_config_directory", "{}"), root);
}

}  // namespace

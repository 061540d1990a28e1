// The dispatcher and the frame through the development host: a real program answering real HTTP
// calls on loopback, with its own temporary home.
#include <gtest/gtest.h>

#include <filesystem>

#include "command_fixture.hpp"
#include "support/devhost_process.hpp"

namespace {

using namespace skerryclient_lib;

// Each test gets a new host with an empty home. The process object is declared last and thus
// destroyed first, before the directory it works in is removed.
class Devhost : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = devhost_.start(home_.path());
        ASSERT_TRUE(started) << started.error().message();
    }

    Json invoke(const std::string& command, const std::string& body) { return devhost_.invoke(command, body); }

    commands_test::TempDir home_;
    testing_support::DevhostProcess devhost_;
};

TEST_F(Devhost, CommandsAnswerThroughTheRealDispatcher) {
    EXPECT_EQ(invoke("get_transfer_status", "{}"),
              (Json{{"ok", true}, {"result", {{"cancelled", false}, {"downloaded", 0}, {"paused", false}, {"total", 0}}}}));
    // Only the first letter differs from the command above, which shows that the name is matched
    // with its case over HTTP too.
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
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the path begins with the host's home.
    EXPECT_EQ(root["result"].get<std::string>().rfind(home_.path().string(), 0), 0u) << root;
    // Compares the whole answers, so both the success flag and the directory must be the same.
    EXPECT_EQ(invoke("get_config_directory", "{}"), root);
}

TEST_F(Devhost, ABodyThatIsNotAJsonObjectIsAnsweredInTheHostsOwnWords) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Only the start of each error is compared. For the cut-off body the expected text stops
    // before the column number, so that number is left open.
    const struct {
        std::string body;
        std::string error_start;
    } cases[] = {
        {"not json", "The request body is not valid JSON: invalid JSON at line 1 column 2"},
        {"{\"paused\": tru", "The request body is not valid JSON: invalid JSON at line 1 column "},
        {"[true]", "The request body must be a JSON object"},
        {"\"text\"", "The request body must be a JSON object"},
        {"7", "The request body must be a JSON object"},
        {"{\"settings\":" + deep + "}", "The request body is not valid JSON: JSON nesting is deeper than 256 levels"},
    };
    for (const auto& c : cases) {
        const Json answer = invoke("set_transfer_paused", c.body);
        ASSERT_EQ(answer["ok"], false) << c.body.substr(0, 40);
        const std::string error = answer["error"].get<std::string>();
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
        // The JSON library puts "json.exception" into its own messages; its absence shows that the
        // host has worded the error itself.
        EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
    }
    // The host is still there and unchanged.
    EXPECT_EQ(invoke("get_transfer_status", "{}")["result"]["paused"], false);
    // The deep value sits under the key this command really takes, so the nesting limit must hold
    // there as well.
    EXPECT_EQ(invoke("save_settings", R"({"settings":)" + deep + "}")["ok"], false);
    // The largest nesting still accepted: 255 arrays inside the outer object make 256 levels,
    // exactly the limit named in the error above. The extra key "x" is not a parameter of the
    // command and does no harm.
    const std::string inside = std::string(255, '[') + std::string(255, ']');
    EXPECT_EQ(invoke("get_transfer_status", R"({"x":)" + inside + "}")["ok"], true);
}

}  // namespace

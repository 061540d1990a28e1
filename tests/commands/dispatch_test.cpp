// Name matching through the real dispatcher: exact, case-sensitive, whole name only.
#include <gtest/gtest.h>

#include "command_fixture.hpp"

namespace {

using commands_test::FakeHost;
using skerryclient_lib::Json;

class Dispatch : public commands_test::CommandTest {};

TEST_F(Dispatch, NamesThatMatchNothingAreLeftToTheShell) {
    // The near misses drop, add or change one character or the case of real names. The runs of 'a'
    // cover lengths alone: the longest name has 37 characters, so 34 lies within the range and 38
    // is one past it.
    for (std::string name : std::vector<std::string>{"post_ap", "Post_api", "post_api ", "get_transfer_statu", "GET_TRANSFER_STATUS",
                             "get_transfer_status_", std::string(34, 'a'), std::string(38, 'a'), "", "kill"}) {
        auto answer = call(name);
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.error(), "Command " + name + " not found");
    }
    EXPECT_TRUE(host->deliveries().size() == 10u);  // only the shell's rejections, no events
}

TEST_F(Dispatch, TheLongestNameIsFoundAndAlwaysRefuses) {
    // A missing, a null and an object value for the key all lead to the same refusal, so the
    // argument's content does not decide the answer.
    for (const Json& args : std::vector<Json>{Json::object(), Json{{"onEvent", nullptr}}, Json{{"onEvent", {{"x", 1}}}}}) {
        EXPECT_EQ(call("migrate_immutable_install_to_appimage", args).error(),
                  "AppImage migration is not used by the Windows edition");
    }
    // A raw byte payload has no keys to look up, so the call fails while reading the argument and
    // does not reach the refusal tested above.
    auto bytes = host->invoke_bytes("migrate_immutable_install_to_appimage", {1}).get();
    EXPECT_EQ(bytes.error(),
              "invalid args `onEvent` for command `migrate_immutable_install_to_appimage`: command "
              "migrate_immutable_install_to_appimage expected a value for key onEvent but the IPC call used a bytes "
              "payload");
}

TEST_F(Dispatch, StateCommandsRejectWhenNoStateIsManaged) {
    // This host is created apart from the fixture's and is given no state, so a command that takes
    // the state must be rejected and not run.
    auto bare = FakeHost::create(skerryclient_lib::ipc::invoke_dispatch);
    auto answer = bare->invoke("is_game_running").get();
    EXPECT_EQ(answer.error(),
              "state not managed for field `state` on command `is_game_running`. You must call `.manage()` before "
              "using this command");
}

TEST_F(Dispatch, FixedAnswers) {
    EXPECT_EQ(call("get_content_provider_status").text, R"([{"available":true,"name":"Modrinth","provider":"modrinth"}])");
    EXPECT_EQ(call("check_pacman_update").text, "null");
    // Even a number for the event argument gives the platform's refusal and no complaint about its
    // type.
    EXPECT_EQ(call("install_pacman_update", {{"onEvent", 1}}).error(), "Pacman updates are only available on Arch Linux");
    EXPECT_EQ(call("launch_migrated_appimage").error(), "AppImage migration is not used by the Windows edition");
}

TEST_F(Dispatch, DirectoriesComeFromTheLauncherPaths) {
    const auto& p = state->paths;
    EXPECT_EQ(call("get_install_directory").value(), p.root.string());
    EXPECT_EQ(call("get_config_directory").value(), p.root.string());
    EXPECT_EQ(call("get_logs_directory").value(), p.logs_dir.string());
    EXPECT_EQ(call("get_java_directory").value(), (p.runtimes_dir / "Eclipse-Temurin-Bundle").string());
    EXPECT_EQ(call("get_game_directory").value(), p.default_game_dir.string());
    // An unknown profile id is no error here. The path is built from the id itself, with its
    // spaces turned into dashes: "no such profile" becomes the folder "no-such-profile".
    EXPECT_EQ(call("get_profile_game_dir", {{"profileId", "no such profile"}}).value(),
              (p.profiles_dir / "no-such-profile" / "game").string());
}

TEST_F(Dispatch, SessionIdKeepsTheLastOne) {
    EXPECT_EQ(call("set_exception_session_id", {{"sessionId", "first"}}).text, "null");
    EXPECT_EQ(call("set_exception_session_id", {{"sessionId", ""}}).text, "null");
    // An empty id replaces the first one and is stored as a present but empty string, which
    // differs from having no id at all.
    EXPECT_EQ(state->exception_session_id.get(), std::optional<std::string>(""));
}

}  // namespace

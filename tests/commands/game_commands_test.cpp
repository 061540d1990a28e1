// The game-process commands and the exit watcher against a real child: a shell script that
// writes a log and exits with a chosen status, or sleeps until killed.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <fstream>
#include <thread>

#include "command_fixture.hpp"
#include "commands/game_exit.hpp"

namespace {

using namespace skerryclient_lib;
using namespace std::chrono_literals;
using commands_test::Json;

// The helpers put a real child process into the state that the commands read, so the tests cover
// how it is waited for and killed. The slot is behind a lock, which the helpers hold only for a
// short look.
class GameCommands : public commands_test::CommandTest {
protected:
    // Starts the fake game and stores it as the launch does.
    void start_game(const std::string& script) {
        auto child = process::spawn("/bin/sh", {"-c", script});
        ASSERT_TRUE(child) << child.error().message();
        state->game_process.set(std::move(*child));
        state->running_profile_id.set("p1");
    }
    // Gives -1 once the slot is empty, so a test that needs the pid after the game was stopped has
    // to fetch it beforehand.
    pid_t game_pid() {
        auto g = state->game_process.lock();
        return *g ? (*g)->pid() : -1;
    }
    // Waits up to 5 seconds (500 rounds of 10 ms) for the state letter Z after the parenthesised
    // process name. It deliberately does not reap the child, because the exit status must still be
    // there for the command under test to collect.
    void wait_until_ended(pid_t pid) {
        // The child is a zombie until reaped; /proc shows its state.
        for (int i = 0; i < 500; ++i) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string content((std::istreambuf_iterator<char>(stat)), {});
            if (content.find(") Z") != std::string::npos) return;
            std::this_thread::sleep_for(10ms);
        }
        FAIL() << "the game did not end";
    }
    bool game_slot_empty() { return !*state->game_process.lock(); }
};

TEST_F(GameCommands, NothingRunningRightAfterStart) {
    EXPECT_EQ(call("is_game_running").text, "false");
    EXPECT_EQ(call("get_game_crash_info").text, "null");
    EXPECT_EQ(call("kill_game").text, "null");
}

TEST_F(GameCommands, RunningGameIsReportedUntilItEnds) {
    start_game("sleep 30");
    EXPECT_EQ(call("is_game_running").text, "true");
    EXPECT_EQ(call("is_game_running").text, "true");
    // Two queries in a row must leave the child in its slot; asking is not allowed to give up a
    // game that is still running.
    EXPECT_FALSE(game_slot_empty());
    EXPECT_EQ(call("kill_game").text, "null");
    EXPECT_TRUE(game_slot_empty());
    EXPECT_EQ(call("is_game_running").text, "false");
}

struct ExitCase {
    const char* script;
    const char* crash_info;  // expected "get_game_crash_info" answer
};
// GoogleTest finds this function by its name and argument types and prints the script for a
// failing case, instead of the raw bytes of the struct.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.script; }

class GameExits : public GameCommands, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(GameExits, EndedGameLeavesItsCrashInfo) {
    // An earlier crash is recorded first, so each case shows whether the new ending replaces it or
    // leaves it alone.
    state->game_crash_info.set(Json{{"exitCode", 9}, {"message", "earlier"}});
    start_game(GetParam().script);
    wait_until_ended(game_pid());
    // No watcher was started here, so this query is what notices the ended child, empties the slot
    // and records the crash. The crash info is read only afterwards.
    EXPECT_EQ(call("is_game_running").text, "false");
    EXPECT_TRUE(game_slot_empty());
    EXPECT_EQ(call("get_game_crash_info").text, GetParam().crash_info);
    // Reading does not empty it.
    EXPECT_EQ(call("get_game_crash_info").text, GetParam().crash_info);
}

// In the last case "$$" is the shell's own pid, so the shell kills itself. A process ended by a
// signal has no exit code, hence the null.
INSTANTIATE_TEST_SUITE_P(
    Statuses, GameExits,
    ::testing::Values(
        // A clean end keeps what an earlier crash recorded.
        ExitCase{"exit 0", R"({"exitCode":9,"message":"earlier"})"},
        ExitCase{"exit 3", R"({"exitCode":3,"message":"Minecraft exited unexpectedly"})"},
        // Code 1 without the companion's exit marks is a crash too.
        ExitCase{"exit 1", R"({"exitCode":1,"message":"Minecraft exited unexpectedly"})"},
        ExitCase{"kill -9 $$", R"({"exitCode":null,"message":"Minecraft exited unexpectedly"})"}));

TEST_F(GameCommands, KillGameStopsTheGameAndClearsCrashInfo) {
    start_game("sleep 30");
    // Taken before the kill, since the slot is empty afterwards and the pid could no longer be
    // read from it.
    pid_t pid = game_pid();
    state->game_crash_info.set(Json{{"exitCode", 2}, {"message", "old"}});
    EXPECT_EQ(call("kill_game").text, "null");
    EXPECT_TRUE(game_slot_empty());
    EXPECT_EQ(call("get_game_crash_info").text, "null");
    // Killed and reaped: the pid is no longer a child of ours.
    int status = 0;
    // With WNOHANG a child still running would give 0 and an unreaped one its pid. Only a child
    // already waited for gives -1 with ECHILD, so this proves both the kill and the reaping.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The exit counts as expected only for code 1 with the first two marks set and the third clear.
// Each further line changes one part of that: a mark, the marks being there at all, the code, or
// an end by signal 9 without a code.
TEST(ExitRule, CodeOneIsExpectedOnlyAfterACompletedAnnouncedExit) {
    using commands::ExitMarks;
    process::ExitStatus one{1, std::nullopt};
    process::ExitStatus two{2, std::nullopt};
    process::ExitStatus signalled{std::nullopt, 9};
    EXPECT_TRUE(commands::exit_is_expected(one, ExitMarks{true, true, false}));
    EXPECT_FALSE(commands::exit_is_expected(one, ExitMarks{true, true, true}));
    EXPECT_FALSE(commands::exit_is_expected(one, ExitMarks{true, false, false}));
    EXPECT_FALSE(commands::exit_is_expected(one, ExitMarks{false, true, false}));
    EXPECT_FALSE(commands::exit_is_expected(one, std::nullopt));
    EXPECT_FALSE(commands::exit_is_expected(two, ExitMarks{true, true, false}));
    EXPECT_FALSE(commands::exit_is_expected(signalled, ExitMarks{true, true, false}));
}

TEST_F(GameCommands, WatcherShowsTheLauncherAndReportsTheCrash) {
    auto main = host->add_window("main", true);
    // The short sleep keeps the game alive while the test checks that the window is hidden; an
    // immediate exit could let the watcher show it again first.
    start_game("sleep 0.3; exit 7");
    EXPECT_EQ(call("hide_launcher_while_game_running").text, "null");
    EXPECT_FALSE(main->visible());

    // Polls for up to 5 seconds, because the watcher reports from outside this call and the
    // command has already answered.
    for (int i = 0; i < 500 && host->events_named("game-process-exited").empty(); ++i) std::this_thread::sleep_for(10ms);
    auto exited = host->events_named("game-process-exited");
    ASSERT_EQ(exited.size(), 1u);
    EXPECT_EQ(exited[0].payload, (Json{{"exitCode", 7}, {"message", "Minecraft exited unexpectedly"}}));
    // These are read as soon as the event is seen, without further waiting. The watcher must
    // therefore show and focus the window and clear the slot and the profile id before it emits
    // the event.
    EXPECT_TRUE(main->visible());
    EXPECT_TRUE(main->focused());
    EXPECT_TRUE(game_slot_empty());
    EXPECT_EQ(state->running_profile_id.get(), std::nullopt);
}

// With an empty slot there is no exit to describe, so the event carries null in place of crash
// info, and it must still arrive so that the page learns the wait is over.
TEST_F(GameCommands, WatcherWithoutAGameShowsTheLauncherAtOnceWithNull) {
    auto main = host->add_window("main", true);
    EXPECT_EQ(call("hide_launcher_while_game_running").text, "null");
    for (int i = 0; i < 300 && host->events_named("game-process-exited").empty(); ++i) std::this_thread::sleep_for(10ms);
    auto exited = host->events_named("game-process-exited");
    ASSERT_EQ(exited.size(), 1u);
    EXPECT_TRUE(exited[0].payload.is_null());
    EXPECT_TRUE(main->visible());
}

// Covers both ways the hiding can fail: no window named "main", and a window whose hide call
// reports an error, which is appended to the message.
TEST_F(GameCommands, HideNeedsTheMainWindow) {
    EXPECT_EQ(call("hide_launcher_while_game_running").error(), "SkerryClient main window is unavailable");
    auto main = host->add_window("main", true);
    main->fail_on("hide", "window is gone");
    EXPECT_EQ(call("hide_launcher_while_game_running").error(), "Could not hide SkerryClient: window is gone");
    // An event that must not come cannot be polled for, so the test waits a fixed time. With no
    // game in the slot, a watcher started by mistake would report at once, as in the test above.
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(host->events_named("game-process-exited").empty()) << "no watcher after a failed hide";
}

}  // namespace

/*
 * Drives start_with_renderer_fallback with real child processes instead of a game. Each test
 * passes a list of routes, a request with a log file, and StartParts whose spawn plays one script
 * per attempt. The function goes through the routes in order until a child is accepted, the list
 * runs out, or a clean quit or a cancel ends the work. The tests then check the result together
 * with the shared AppState: the recorded crash information and the account bridge.
 */
#include "launch/renderer_fallback.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "core/app_state.hpp"
#include "launch/account_bridge.hpp"
#include "support/scratch_dir.hpp"
#include "test_game.hpp"
#include "transfer/transfer_control.hpp"

using namespace skerryclient_lib;
using launch::RendererAttempt;

namespace {

// Builds an attempt whose display name comes from the id, so the error texts below can expect
// "Mesa Zink" for MESA_ZINK. The last two members stay empty.
RendererAttempt route(const std::string& id) {
    return {id, launch::renderer_display_name(id), {}, {}};
}

// Tells whether something listens on a loopback port by making a real TCP connection and closing
// it at once. Port and address must be in network byte order. SOCK_CLOEXEC keeps the descriptor
// out of the children these tests start.
bool port_open(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return connected;
}

// Starts a real child that writes `log` to the request's log and exits with `code` ("stay": sleeps).
struct Script {
    std::string log;
    // "fail" is understood as well: spawn then returns an error, starts nothing and leaves the log
    // untouched. An "exit N" text is handed to the shell as it is.
    std::string end;  // "exit N", "stay" or "kill" (ends by SIGKILL)
};

class Fallback : public ::testing::Test {
  protected:
    Fallback() : state(paths::AppPaths::for_root(dir / "root"), {}, dir.path(), 1) {}

    // Builds parts that replay the scripts in order, one per spawn. The lambda captures the
    // fixture, so the parts must not outlive it.
    launch::StartParts parts_for(std::vector<Script> scripts) {
        launch::StartParts p;
        auto shared = std::make_shared<std::vector<Script>>(std::move(scripts));
        p.spawn = [this, shared](const launch::LaunchRequest& r) -> Result<process::Child> {
            // Recorded before the lookup, so the first call has size 1 and takes script 0. at()
            // throws if more routes are tried than there are scripts, and a test that calls the
            // function twice must clear `tried` unless nothing was recorded.
            tried.push_back(r.renderer.id);
            auto s = shared->at(tried.size() - 1);
            if (s.end == "fail") return fail("Java is broken");
            skerry_test::write_file(r.log_file, s.log);
            // exec replaces the shell with sleep, so killing the child kills the sleep itself and
            // leaves no orphan. With "kill" the shell sends SIGKILL to its own process id.
            std::string body = s.end == "stay" ? "exec sleep 30" : s.end == "kill" ? "kill -9 $$" : s.end;
            return process::spawn("/bin/sh", {"-c", body});
        };
        // Matching on the route's id ties a failure to one attempt: "GLFW error for NATIVE" fails
        // NATIVE but would not fail MESA_ZINK.
        p.graphics_failure_in_log = [](const RendererAttempt& a,
                                       const std::filesystem::path& log) -> std::optional<std::string> {
            if (skerry_test::read_file(log).find("GLFW error for " + a.id) != std::string::npos)
                return "no OpenGL context";
            return std::nullopt;
        };
        return p;
    }

    // The renderer is left unset; the function under test fills it in per attempt, which is how
    // spawn learns the route's id.
    launch::LaunchRequest request() {
        launch::LaunchRequest r;
        r.log_file = dir / "logs/p.log";
        return r;
    }

    // Declared before `state`, which is built from its path. Members are destroyed in reverse, so
    // the directory also outlasts the state.
    skerry_test::ScratchDir dir;
    AppState state;
    std::vector<std::string> tried;
    // Far shorter than the 30-second sleep of a "stay" child, so such a child is still running
    // when the watch ends.
    launch::WatchLimits quick{std::chrono::milliseconds(600), std::chrono::milliseconds(50)};
};

}  // namespace

TEST_F(Fallback, AliveAtTheDeadlineIsAccepted) {
    auto out = launch::start_with_renderer_fallback(state, {route("NATIVE")}, request(),
                                                    parts_for({{"ok", "stay"}}), quick);
    ASSERT_TRUE(out) << out.error().message();
    // The result has two layers: the outer one says that no error occurred, the inner one that a
    // game is running. A clean quit fills only the outer one.
    ASSERT_TRUE(*out);
    EXPECT_EQ((*out)->renderer_id, "NATIVE");
    EXPECT_FALSE((*out)->child.status());
    (void)(*out)->child.kill();
}

TEST_F(Fallback, GraphicsFailuresAndSpawnErrorsMoveOnUntilARouteWorks) {
    // Each route ends differently. The first child stays alive but logs a graphics error, so a
    // living process alone is not enough; the second cannot be spawned; the third is accepted.
    auto out = launch::start_with_renderer_fallback(
        state, {route("NATIVE"), route("MESA_ZINK"), route("MESA_LLVM_PIPE")}, request(),
        parts_for({{"GLFW error for NATIVE", "stay"}, {"", "fail"}, {"fine", "stay"}}), quick);
    ASSERT_TRUE(out && *out);
    EXPECT_EQ(tried, (std::vector<std::string>{"NATIVE", "MESA_ZINK", "MESA_LLVM_PIPE"}));
    EXPECT_EQ((*out)->renderer_id, "MESA_LLVM_PIPE");
    (void)(*out)->child.kill();
}

TEST_F(Fallback, ExhaustedRoutesReportTheLastFailure) {
    state.account_bridge.set(nullptr);
    auto out = launch::start_with_renderer_fallback(
        state, {route("NATIVE"), route("MESA_ZINK")}, request(),
        parts_for({{"", "exit 1"}, {"GLFW error for MESA_ZINK", "exit 1"}}), quick);
    ASSERT_FALSE(out);
    // Only the last route's failure is reported; the plain exit of NATIVE is not mentioned.
    EXPECT_EQ(out.error().message(), "Mesa Zink failed graphics validation: no OpenGL context");
    auto info = state.game_crash_info.get();
    ASSERT_TRUE(info);
    // The child ended with 1, but a graphics failure takes precedence over the exit code and is
    // recorded with a null code.
    EXPECT_EQ((*info)["exitCode"], nullptr);

    tried.clear();
    // With no routes nothing is spawned, so the empty script list is never read and a message of
    // its own comes back.
    out = launch::start_with_renderer_fallback(state, {}, request(), parts_for({}), quick);
    EXPECT_EQ(out.error().message(), "No compatible renderer could start Minecraft");
}

TEST_F(Fallback, EarlyEndOnANonLastRouteTriesTheNext) {
    auto out = launch::start_with_renderer_fallback(state, {route("NATIVE"), route("MESA_ZINK")}, request(),
                                                    parts_for({{"plain", "exit 1"}, {"", "fail"}}), quick);
    ASSERT_FALSE(out);
    EXPECT_EQ(tried.size(), 2u);
    EXPECT_EQ(out.error().message(), "Mesa Zink: Java is broken");

    // Without this the next spawn would look for script 2 in a list of two, and at() would throw.
    tried.clear();
    out = launch::start_with_renderer_fallback(state, {route("NATIVE"), route("MESA_ZINK")}, request(),
                                               parts_for({{"plain", "exit 1"}, {"plain", "kill"}}), quick);
    ASSERT_FALSE(out);
    // On the last route an early end is final. Death by signal is worded with the signal number
    // instead of an exit code.
    EXPECT_EQ(out.error().message().rfind(
                  "Minecraft exited during startup, ended by signal 9. No additional renderer", 0),
              0u)
        << out.error().message();
}

TEST_F(Fallback, ACleanQuitThroughTheCompanionIsASuccess) {
    account_bridge::StartOptions o{
        .paths = state.paths, .game_dir = dir / "g", .use_local_skin = false, .app = nullptr, .methods = {}};
    auto bridge = account_bridge::AccountBridge::start(o);
    ASSERT_TRUE(bridge);
    state.account_bridge.set(*bridge);
    // Stale information is planted so that the later check for nullopt proves it was cleared, not
    // just never set.
    state.game_crash_info.set(Json{{"old", true}});
    // The value has the form port:token. std::stoi stops at the colon and the substring starts
    // after it, so "4711:abc" would give 4711 and "abc".
    auto port = std::stoi((*bridge)->environment_value());
    auto token = (*bridge)->environment_value().substr((*bridge)->environment_value().find(':') + 1);
    // The marks come over the real wire, sent by the child before it exits with 1.
    std::string send = "for m in exit.intent exit.complete; do printf '{\"token\":\"" + token +
                       "\",\"method\":\"%s\"}\\n' $m | (exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) +
                       "; cat >&3; head -c 12 <&3 >/dev/null); done; exit 1";
    // Only the log check is used from these parts. Spawn is replaced, so `tried` stays empty and
    // the later call can start at script 0 without clearing it.
    auto parts = parts_for({{"", ""}});
    parts.spawn = [&](const launch::LaunchRequest&) { return process::spawn("/bin/bash", {"-c", send}); };
    bridge->reset();
    auto out = launch::start_with_renderer_fallback(state, {route("NATIVE")}, request(), parts, quick);
    ASSERT_TRUE(out) << out.error().message();
    // Success with an empty inner value: the child exited with 1, but the two marks turn that into
    // a wanted end rather than a crash.
    EXPECT_FALSE(*out);
    EXPECT_EQ(state.account_bridge.get(), nullptr);
    EXPECT_EQ(state.game_crash_info.get(), std::nullopt);

    // Without the marks, exit code 1 is an early end.
    out = launch::start_with_renderer_fallback(state, {route("NATIVE")}, request(),
                                               parts_for({{"", "exit 1"}}), quick);
    ASSERT_FALSE(out);
    // A plain early end keeps the real exit code, unlike a graphics failure.
    EXPECT_EQ((*state.game_crash_info.get())["exitCode"], 1);
}

TEST_F(Fallback, AFailedCompanionModListReleasesTheBridgeAndItsPort) {
    account_bridge::StartOptions o{
        .paths = state.paths, .game_dir = dir / "g", .use_local_skin = false, .app = nullptr, .methods = {}};
    auto bridge = account_bridge::AccountBridge::start(o);
    ASSERT_TRUE(bridge);
    const int port = std::stoi((*bridge)->environment_value());
    state.account_bridge.set(*bridge);
    // Drops the test's own handle, which could otherwise keep the bridge alive and its port open
    // after the state lets go of it.
    bridge->reset();
    ASSERT_TRUE(port_open(port));
    auto parts = parts_for({{"fine", "stay"}});
    // Fails the step that collects the companion mods. It comes before spawning, so `tried` must
    // stay empty and the failure is not recorded as a crash.
    parts.runtime_mod_paths = [](const std::string&, const std::string&, const std::string&,
                                 bool) -> Result<std::vector<std::filesystem::path>> {
        return fail("SkerryUI runtime mod is missing");
    };
    auto out = launch::start_with_renderer_fallback(state, {route("NATIVE")}, request(), parts, quick);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "SkerryUI runtime mod is missing");
    EXPECT_TRUE(tried.empty());
    EXPECT_EQ(state.account_bridge.get(), nullptr);
    EXPECT_EQ(state.game_crash_info.get(), std::nullopt);
    // The listener may close a moment after the call returns, so the port is polled for up to 10
    // seconds instead of being checked once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (port_open(port) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(port_open(port)) << "the bridge still listens";
}

TEST_F(Fallback, ACancelledPreparationEndsTheAttemptsWithoutACrash) {
    namespace tc = skerryclient_lib::transfer_control;
    account_bridge::StartOptions o{
        .paths = state.paths, .game_dir = dir / "g", .use_local_skin = false, .app = nullptr, .methods = {}};
    auto bridge = account_bridge::AccountBridge::start(o);
    ASSERT_TRUE(bridge);
    state.account_bridge.set(*bridge);
    bridge->reset();
    // Must live through the call below, so that the cancel made inside spawn arrives while an
    // activity is under way.
    tc::Activity launch;
    auto parts = parts_for({{"", "fail"}, {"fine", "stay"}});
    // Copied before parts.spawn is replaced; the wrapper would otherwise have no way to reach the
    // scripted spawn.
    auto spawn = parts.spawn;
    parts.spawn = [spawn](const launch::LaunchRequest& r) -> Result<process::Child> {
        tc::cancel();  // pressed while the files were being fetched
        auto child = spawn(r);
        // Wraps the scripted error as a cause. The test expects "Transfer cancelled" instead of
        // this text, so the cancel outranks the failure it led to.
        if (!child) return fail("A Minecraft asset failed to download", std::move(child.error()));
        return child;
    };
    auto out = launch::start_with_renderer_fallback(state, {route("NATIVE"), route("MESA_ZINK")}, request(),
                                                    parts, quick);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "Transfer cancelled");
    // The second route has a script that would have worked. That it was not tried shows that a
    // cancel stops the fallback altogether.
    EXPECT_EQ(tried, std::vector<std::string>{"NATIVE"});
    EXPECT_EQ(state.account_bridge.get(), nullptr);
    EXPECT_EQ(state.game_crash_info.get(), std::nullopt);
}

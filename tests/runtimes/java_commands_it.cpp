// The Java commands through the real dispatcher, against a loopback Adoptium fake.
#include <fstream>
#include <thread>

#include "commands/command_fixture.hpp"
#include "fakes/fake_server.hpp"
#include "runtime_fixtures.hpp"
#include "runtimes/java.hpp"
#include "transfer/transfer_control.hpp"

namespace java = skerryclient_lib::java;
namespace tc = skerryclient_lib::transfer_control;
using namespace runtimes_test;

namespace {

// Runs the Java commands by name through the dispatcher and checks answers, error texts, progress
// events and files on disk. Downloads go to a local fake server, which the endpoint override puts
// in place of the Adoptium address. The pause, cancel and byte count in transfer_control are
// shared between commands, so several cases set them before or during a setup and check what is
// left afterwards.
constexpr const char* kPath25 = "/v3/binary/latest/25/ga/mac/x64/jdk/hotspot/normal/eclipse";

class JavaCommands : public commands_test::CommandTest {
protected:
    void serve_jdk() {
        // The modules file gives the archive some bulk, which the cancel case needs to catch the
        // download midway.
        TarGz().macos_jdk("jdk-25.0.1+8", "25.0.1").file("jdk-25.0.1+8/Contents/Home/lib/modules", noise(200 * 1024))
            .write(home.path() / "jdk.tar.gz");
        server.serve_file(kPath25, home.path() / "jdk.tar.gz");
    }

    skerry_test::FakeServer server;
    // Must stay below server: members are initialised in declaration order, and this one reads the
    // server's address. Destruction runs in reverse, so the override goes before the server does.
    skerry_test::EndpointsOverride endpoints{{{"adoptiumApi", server.base_url()}}};
};

TEST_F(JavaCommands, AFreshHomeHasNoLauncherJava) {
    auto answer = call("check_bundled_java");
    ASSERT_TRUE(answer.ok) << answer.error();
    // The raw text is compared, which fixes the key order as well as the values.
    EXPECT_EQ(answer.text,
              R"({"majorVersion":25,"name":"Java 25","version":"25","imageType":"jdk","installed":false,"path":null,)"
              R"("source":"Eclipse Temurin Bundle"})");
    auto list = call("list_bundled_java_runtimes");
    ASSERT_TRUE(list.ok);
    ASSERT_EQ(list.value().size(), 4u);
    for (const auto& row : list.value()) EXPECT_EQ(row.at("installed"), false);
    auto system = call("check_system_java");
    ASSERT_TRUE(system.ok);
    // Whether a system Java exists depends on the machine running the test, so only the type of
    // the answer is checked. The detection below is treated the same way.
    EXPECT_TRUE(system.value().is_boolean());
    auto detected = call("detect_java_installations");
    ASSERT_TRUE(detected.ok);
    EXPECT_TRUE(detected.value().is_array());
}

TEST(JavaCommandsWithoutState, TheSystemCheckNeedsNoApplicationState) {
    auto bare = testing_support::FakeHost::create(skerryclient_lib::ipc::invoke_dispatch);
    auto answer = bare->invoke("check_system_java").get();
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_TRUE(answer.value().is_boolean());
    // The same host without state refuses a command that has to look into the launcher's folders.
    auto needs_state = bare->invoke("check_bundled_java").get();
    EXPECT_FALSE(needs_state.ok);
}

TEST_F(JavaCommands, SetupDownloadsJava25WithEventsEvenAfterAStrayPause) {
    serve_jdk();
    tc::set_paused(true);  // left by an earlier command
    // An explicit null for forceRedownload is accepted like a missing argument.
    auto answer = call("setup_bundled_java", {{"forceRedownload", nullptr}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value(), java::bundled_executable(state->paths, 25).string());
    auto events = host->events_named("java-setup-progress");
    // At least three events makes the index 1 below valid. The number of progress events in
    // between is left open.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().payload.at("stage"), "starting");
    EXPECT_EQ(events[1].payload.at("stage"), "downloading");
    EXPECT_EQ(events.back().payload.at("stage"), "complete");
    EXPECT_FALSE(tc::status().paused);

    auto again = call("setup_bundled_java_runtime", {{"majorVersion", 25}});
    ASSERT_TRUE(again.ok);
    // The second setup uses the other command but finds the same runtime installed, so the archive
    // has still been requested just once.
    EXPECT_EQ(server.count(kPath25), 1u);
    auto listed = call("check_bundled_java");
    EXPECT_EQ(listed.value().at("version"), "25.0.1");
    EXPECT_EQ(listed.value().at("installed"), true);
}

TEST_F(JavaCommands, TheMajorIsDecodedStrictlyAndCheckedInItsOwnWork) {
    tc::open();  // a transfer of another command's, paused
    // A string, a negative number and a fraction each fail while the arguments are decoded, before
    // the setup starts. The pause is set anew in each round, so every check begins from the same
    // state.
    for (const Json& bad : {Json("21"), Json(-1), Json(2.5)}) {
        tc::set_paused(true);
        auto answer = call("setup_bundled_java_runtime", {{"majorVersion", bad}});
        EXPECT_FALSE(answer.ok);
        EXPECT_TRUE(answer.error().starts_with("invalid args `majorVersion` for command `setup_bundled_java_runtime`"))
            << answer.error();
        EXPECT_TRUE(tc::status().paused) << "a refused call changes no transfer state";
    }
    // Begun after the pause, the setup is not held by it, and its end leaves the other's pause.
    auto answer = call("setup_bundled_java_runtime", {{"majorVersion", 18}, {"forceRedownload", false}});
    // 18 is a valid unsigned number, so decoding lets it through and the setup itself refuses it.
    // That is why the error has its own text and not the "invalid args" form.
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), "Java 18 is not a supported SkerryClient runtime");
    // The transfer opened at the top is still open, so the pause survives the failed setup. It
    // goes only when close ends that last transfer.
    EXPECT_TRUE(tc::status().paused);
    tc::close();
    EXPECT_FALSE(tc::status().paused);
    // The single event belongs to the request for 18. The three badly typed calls sent none.
    EXPECT_TRUE(host->events_named("java-setup-progress").size() == 1);
}

TEST_F(JavaCommands, ACancelledSetupClearsTheFlagsAndKeepsTheCount) {
    serve_jdk();
    // The body arrives in 16 KiB pieces 60 ms apart, which leaves time to cancel while it is still
    // on its way.
    server.fault(kPath25, skerry_test::Fault{.trickle_bytes = 16 * 1024, .trickle_every = std::chrono::milliseconds(60)});
    // The future is kept without waiting on it. The loop below polls until the first bytes are
    // counted, so the cancel falls into a running download and not before it.
    auto pending = host->invoke("setup_bundled_java", {{"forceRedownload", true}});
    while (tc::status().downloaded == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    tc::cancel();
    auto answer = pending.get();
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), "Transfer cancelled");
    EXPECT_FALSE(tc::status().cancelled);
    EXPECT_FALSE(tc::status().paused);
    // Ending the transfer resets both flags but leaves the byte count readable.
    EXPECT_GT(tc::status().downloaded, 0u);
    EXPECT_FALSE(stdfs::exists(java::bundled_executable(state->paths, 25)));
}

TEST_F(JavaCommands, TheLaunchTestPrefersTheArgumentThenTheSettingThenJava25) {
    const auto stored = write_executable(home.path() / "stored/bin/java", java_script("21.0.4"));
    const auto given = write_executable(home.path() / "given/bin/java", java_script("17.0.2"));
    // The stored path has spaces around it and the argument is a padded "auto". Both are trimmed,
    // and "auto" passes the choice on to the setting.
    std::ofstream(state->paths.settings_file) << Json{{"javaPath", " " + stored.string() + " "}}.dump();

    auto answer = call("test_java_launch", {{"javaPath", "  auto "}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value().at("javaPath"), stored.string());
    EXPECT_EQ(answer.value().at("success"), true);

    answer = call("test_java_launch", {{"javaPath", " " + given.string() + "\n"}});
    EXPECT_EQ(answer.value().at("javaPath"), given.string());

    // Opening the stream again truncates the settings file. With "auto" stored and an empty
    // argument, neither names a program, and the launcher's own Java 25 is taken.
    std::ofstream(state->paths.settings_file) << Json{{"javaPath", "auto"}}.dump();
    const auto bundled = write_executable(java::bundled_executable(state->paths, 25), java_script("25.0.1"));
    answer = call("test_java_launch", {{"javaPath", ""}});
    EXPECT_EQ(answer.value().at("javaPath"), bundled.string());

    answer = call("test_java_launch", {{"javaPath", (home.path() / "missing").string()}});
    // A program that cannot be started is still a successful command: the failure is told inside
    // the answer, with a null exit code and the reason in spawnError.
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value().at("success"), false);
    EXPECT_EQ(answer.value().at("exitCode"), nullptr);
    EXPECT_TRUE(answer.value().at("spawnError").is_string());
}

}  // namespace

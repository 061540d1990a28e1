/*
 * Checks the commands that talk to the launcher's online service, read local files or start an
 * update. A fake server takes the place of the control plane; each test sets up the routes it
 * needs, makes its calls and then looks at which requests arrived. For refused calls the request
 * count matters as much as the error text, because the refusal must come before anything is sent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/process.hpp"
#include "base/uuid.hpp"
#include "command_fixture.hpp"
#include "core/profiles.hpp"
#include "fakes/fake_server.hpp"
#include "support/scratch_dir.hpp"

namespace {

using commands_test::CommandTest;
using skerry_test::FakeServer;
using skerry_test::RecordedRequest;
using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

class ServiceCommands : public CommandTest {
protected:
    // Declared before the override, whose initializer reads its address, and therefore destroyed
    // after it.
    FakeServer service;
    skerry_test::EndpointsOverride over{std::map<std::string, std::string>{{"controlPlane", service.base_url()}}};
};

TEST_F(ServiceCommands, SessionsSendTheIdAsGivenAndRefuseBlankOnes) {
    // The body of the reply has nothing to do with the answer, which is null; any success status
    // will do, as the empty 204 below shows.
    service.route("POST", "/api/playercount/heartbeat", [](const RecordedRequest&) {
        return skerry_test::reply(200, R"({"anything":[1]})", "application/json");
    });
    service.route("POST", "/api/playercount/disconnect", [](const RecordedRequest&) {
        return skerry_test::reply(204, "");
    });
    auto beat = call("send_heartbeat", {{"sessionId", "  s-1 "}});
    ASSERT_TRUE(beat.ok) << beat.error();
    EXPECT_TRUE(beat.value().is_null());
    EXPECT_TRUE(call("end_session", {{"sessionId", "s-1"}}).ok);
    const auto log = service.requests();
    ASSERT_EQ(log.size(), 2u);
    // The spaces are still there: the id is trimmed for the blank check at most, not for sending.
    EXPECT_EQ(log[0].body, R"({"session_id":"  s-1 "})");
    EXPECT_EQ(log[1].path, "/api/playercount/disconnect");

    for (const char* blank : {"", "   "}) {
        EXPECT_EQ(call("send_heartbeat", {{"sessionId", blank}}).error(), "session_id cannot be empty");
        EXPECT_EQ(call("end_session", {{"sessionId", blank}}).error(), "session_id cannot be empty");
    }
    // Still the two requests from before, so the blank ids were refused without reaching the
    // service.
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(ServiceCommands, RelaysReachOnlyTheControlPlane) {
    service.serve_json("/api/v1/home", Json{{"ok", 1}});
    auto home = call("fetch_api", {{"url", service.url("/api/v1/home")}});
    ASSERT_TRUE(home.ok) << home.error();
    EXPECT_EQ(home.value(), (Json{{"ok", 1}}));
    // Also on the loopback address but on another port, so the comparison has to cover more than
    // the host name.
    FakeServer other;
    other.serve_json("/secret", Json{{"x", 1}});
    EXPECT_EQ(call("fetch_api", {{"url", other.url("/secret")}}).error(), "API URL is invalid");
    EXPECT_EQ(call("post_api", {{"url", other.url("/secret")}, {"body", Json::object()}}).error(), "API URL is invalid");
    // A bare path is not completed with the service's address but refused like a foreign one.
    EXPECT_EQ(call("fetch_api", {{"url", "/api/v1/home"}}).error(), "API URL is invalid");
    // The scheme is told apart from a wrong address by its own message.
    EXPECT_EQ(call("fetch_api", {{"url", "file:///etc/passwd"}}).error(), "API URL must use HTTP(S)");
    EXPECT_EQ(other.requests().size(), 0u);
}

TEST_F(ServiceCommands, DiagnosticReportIsSavedPostedAndAnswersTheServicesId) {
    state->hardware.cpu = "Test CPU";
    state->hardware.gpu = "Test GPU";
    state->exception_session_id.set(std::string("sess"));
    std::string posted;
    // The handler stores the body in a local, which is read after the command has answered and the
    // request is over.
    service.route("POST", "/api/exceptions", [&posted](const RecordedRequest& r) {
        posted = r.body;
        return skerry_test::reply(200, R"({"id":"remote-7"})", "application/json");
    });
    auto got = call("send_test_exception");
    ASSERT_TRUE(got.ok) << got.error();
    EXPECT_EQ(got.value(), "remote-7");
    auto report = skerryclient_lib::parse_json(posted);
    ASSERT_TRUE(report);
    EXPECT_TRUE((*report)["profileId"].is_null());
    EXPECT_EQ((*report)["sessionId"], "sess");
    EXPECT_EQ((*report)["hardware"]["cpu"], "Test CPU");
    // The saved file is named after the id inside the posted report, which ties the copy on disk
    // to what was sent.
    const auto saved = state->paths.logs_dir / ("diagnostic-" + (*report)["id"].get<std::string>() + ".json");
    ASSERT_TRUE(stdfs::exists(saved));

    // The service accepts the report but its id is a number, not a string. The answer then falls
    // back to the id made locally, a UUID of 36 characters.
    service.route("POST", "/api/exceptions", [](const RecordedRequest&) {
        return skerry_test::reply(200, R"({"id":5})", "application/json");
    });
    auto local = call("send_test_exception");
    ASSERT_TRUE(local.ok);
    EXPECT_EQ(local.value().get<std::string>().size(), 36u);  // the local report id
}

TEST_F(ServiceCommands, NoRandomBytesFailsTheReportBeforeAnythingIsSavedOrSent) {
    service.route("POST", "/api/exceptions", [](const RecordedRequest&) {
        return skerry_test::reply(200, R"({"id":"remote-7"})", "application/json");
    });
    // Puts in a source of random bytes that fails, and puts the previous one back when the scope
    // ends, so that later tests get working ids again.
    struct FailingEntropy {
        skerryclient_lib::uuid::EntropySource previous = skerryclient_lib::uuid::set_entropy_source(
            [](std::span<std::uint8_t>) -> skerryclient_lib::Result<void> {
                return skerryclient_lib::fail(skerryclient_lib::Error::os(EIO));
            });
        ~FailingEntropy() { skerryclient_lib::uuid::set_entropy_source(previous); }
    };
    // Declared outside the block so that the message can be checked after the source has been
    // restored.
    std::string error;
    {
        FailingEntropy no_entropy;
        error = call("send_test_exception").error();
    }
    // The failure comes back as the answer of the command, with the cause inside the message, and
    // does not end the program.
    EXPECT_TRUE(error.starts_with("Background task failed: task ")) << error;
    EXPECT_NE(
        error.find("could not retrieve random bytes for uuid: " + skerryclient_lib::Error::os(EIO).message()),
        std::string::npos)
        << error;
    EXPECT_EQ(service.count("/api/exceptions"), 0u);
    std::error_code ec;
    // With an error code the iterator does not throw: if the logs folder was not created, the loop
    // simply has nothing to visit.
    for (const auto& entry : stdfs::directory_iterator(state->paths.logs_dir, ec))
        EXPECT_FALSE(entry.path().filename().string().starts_with("diagnostic-")) << entry.path();
}

TEST_F(ServiceCommands, TheFileReadStaysInTheLaunchersFolders) {
    skerry_test::ScratchDir outside;
    const auto secret = outside.write("id_rsa", "KEY");
    const auto inside = state->paths.root / "cache" / "picture.bin";
    stdfs::create_directories(inside.parent_path());
    {
        // The length is given because the first byte is zero; without it the string would end
        // before it began.
        std::ofstream(inside, std::ios::binary) << std::string("\x00\xff\x10", 3);
    }
    auto bytes = call("read_file_bytes", {{"path", inside.string()}});
    ASSERT_TRUE(bytes.ok) << bytes.error();
    EXPECT_EQ(bytes.value(), Json::array({0, 255, 16}));

    // The link lies inside the launcher's folder but leads out of it, so the check has to look at
    // where a path ends up.
    stdfs::create_symlink(secret, state->paths.root / "cache" / "link");
    // A file outside, a link to it, a folder, a missing file and a relative path get the same
    // message, so the answer does not tell which case it was.
    for (const auto& path : {secret, state->paths.root / "cache" / "link", state->paths.root / "cache",
                             state->paths.root / "cache" / "missing", stdfs::path("relative/x")}) {
        EXPECT_EQ(call("read_file_bytes", {{"path", path.string()}}).error(), "Could not read file") << path;
    }
    // The temporary stream creates the file and closes it. An empty file is a valid read and gives
    // an empty array.
    std::ofstream(state->paths.root / "empty");
    EXPECT_EQ(call("read_file_bytes", {{"path", (state->paths.root / "empty").string()}}).value(), Json::array());
}

TEST_F(ServiceCommands, FixedAnswers) {
    EXPECT_EQ(call("get_partner_servers").value(), Json::array());
    auto env = call("get_update_environment").value();
    EXPECT_EQ(env["hostKind"], "macos");
    EXPECT_TRUE(env["currentExecutable"].is_string());
}

TEST_F(ServiceCommands, UpdateIsRefusedWhileTheGameRunsAndTheFlagIsFreedAfter) {
    // A sleeping process plays the running game; 30 seconds is longer than the test needs.
    auto game = skerryclient_lib::process::spawn("/bin/sleep", {"30"}, {});
    ASSERT_TRUE(game);
    state->game_process.set(std::move(*game));
    EXPECT_EQ(call("install_launcher_update").error(), "Close Minecraft before updating SkerryClient");
    {
        // The lock is held just for this block, so that the next command can look at the process
        // itself. wait() collects the process, after which it counts as ended.
        auto slot = state->game_process.lock();
        ASSERT_TRUE((*slot)->kill());
        (void)(*slot)->wait();
    }
    // The game has ended; this test program is not inside a bundle, which is the next refusal.
    EXPECT_EQ(call("install_launcher_update").error(), "SkerryClient is not running from an .app bundle");
    // Both refusals come before the service is asked for anything.
    EXPECT_EQ(service.requests().size(), 0u);
}

}  // namespace

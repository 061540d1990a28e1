/*
 * Exercises the self-update one stage at a time: fetching the manifest, downloading and verifying
 * the archive, and swapping the bundle with the helper script. The network stages talk to fake
 * servers that can fail on demand, and an override names the server as the control plane before a
 * call is made. The last stage runs the real shell script on folders in a scratch directory and
 * judges it by exit code and by what is left on disk. Waits between tries are passed in, which
 * keeps the retries quick.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/digest.hpp"
#include "base/process.hpp"
#include "base/url.hpp"
#include "fakes/fake_server.hpp"
#include "services/build_identity.hpp"
#include "services/self_update.hpp"
#include "services/update_check.hpp"
#include "support/scratch_dir.hpp"
#include "tar_gz.hpp"

namespace commands = skerryclient_lib::commands;
namespace process = skerryclient_lib::process;
namespace stdfs = std::filesystem;
using skerry_test::FakeServer;
using skerry_test::Fault;
using skerry_test::RecordedRequest;
using skerryclient_lib::Json;
using namespace std::chrono_literals;

namespace {

constexpr const char* kManifestPath = "/api/v1/launcher/build/darwin-x86_64";

// Walks the pairs between '&' signs and returns the value of the first whose start is the key plus
// '='. In "current=a&check=b" the first pair ends at 9, the next starts at 10, and "check" gives
// "b". A missing key gives an empty string, and nothing is percent-decoded.
std::string query_value(const std::string& query, const std::string& key) {
    // at may equal the size when the query ends in '&'; substr accepts that position and gives an
    // empty pair.
    for (std::size_t at = 0; at <= query.size();) {
        auto amp = query.find('&', at);
        auto pair = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        if (pair.starts_with(key + "=")) return pair.substr(key.size() + 1);
        if (amp == std::string::npos) break;
        at = amp + 1;
    }
    return {};
}

TEST(UpdateCheck, RetriesOnceWithTheSameCheckValue) {
    FakeServer service;
    skerry_test::EndpointsOverride trust{{{"controlPlane", service.base_url()}}};
    service.serve_json(kManifestPath, Json{{"available", false}, {"currentBuild", "theirs"}});
    // Spoils the first request only, so the second one gets the manifest.
    service.fault(kManifestPath, Fault{.status = 503, .times = 1});
    const auto started = std::chrono::steady_clock::now();
    auto got = commands::launcher_build_manifest_on(service.base_url(), 450ms);
    ASSERT_TRUE(got) << got.error().chain();
    // The 450 ms are the pause between the two tries; the check leaves 10 ms of slack.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 440ms);
    // The server's "theirs" is overwritten with this program's own build id, and the version is
    // added, so a server cannot misreport what is running.
    EXPECT_EQ(*got, (Json{{"available", false},
                          {"currentBuild", std::string(commands::launcher_build_id())},
                          {"currentVersion", "1.3.14"}}));
    const auto log = service.requests();
    ASSERT_EQ(log.size(), 2u);
    // The check value is made once per call and not once per try, so both queries are equal to the
    // last character.
    EXPECT_EQ(log[0].query, log[1].query);
    EXPECT_TRUE(log[0].query.starts_with("current=" + std::string(commands::launcher_build_id()) + "&check="));
    EXPECT_EQ(query_value(log[0].query, "check").size(), 36u);
    EXPECT_EQ(log[0].header("cache-control"), "no-cache, no-store, max-age=0");
    EXPECT_EQ(log[0].header("pragma"), "no-cache");
    EXPECT_EQ(log[0].header("user-agent"), "SkerryClient/1.3.14");
}

TEST(UpdateCheck, TwoFailuresAreTemporarilyUnavailableAndNeverAThirdTry) {
    FakeServer service;
    skerry_test::EndpointsOverride trust{{{"controlPlane", service.base_url()}}};
    service.serve_json(kManifestPath, Json::object());
    // With no count given, the fault holds for both tries.
    service.fault(kManifestPath, Fault{.status = 500});
    auto got = commands::launcher_build_manifest_on(service.base_url(), 10ms);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "SkerryClient launcher update manifest is temporarily unavailable");
    EXPECT_EQ(service.count(kManifestPath), 2u);

    service.clear_fault(kManifestPath);
    service.fault(kManifestPath, Fault{.drop = true});
    EXPECT_FALSE(commands::launcher_build_manifest_on(service.base_url(), 10ms));
    // Clearing a fault does not reset the count: two requests from the call above and two from
    // this one. A dropped connection is thus retried just like an error status.
    EXPECT_EQ(service.count(kManifestPath), 4u);
}

TEST(UpdateCheck, ValuesThatAreNotObjectsComeBackUnchangedAndPrefixesAreKept) {
    FakeServer service;
    skerry_test::EndpointsOverride trust{{{"controlPlane", service.base_url()}}};
    // An array has no place for the build id and version that are added to an object, so it must
    // come back as it was sent.
    service.serve_json("/prefix" + std::string(kManifestPath), Json::array({1, 2}));
    auto got = commands::launcher_build_manifest_on(service.url("/prefix"), 10ms);
    ASSERT_TRUE(got) << got.error().chain();
    EXPECT_EQ(*got, Json::array({1, 2}));
    EXPECT_EQ(service.requests().at(0).path, "/prefix" + std::string(kManifestPath));

    // Another prefix gives this case its own path, and with it a request count that starts at
    // zero.
    service.serve_text("/bad" + std::string(kManifestPath), "<html>", "text/html");
    EXPECT_FALSE(commands::launcher_build_manifest_on(service.url("/bad"), 10ms));
    EXPECT_EQ(service.count("/bad" + std::string(kManifestPath)), 1u);  // no retry for a body that is not JSON
}

TEST(UpdateCheck, TheManifestIsNeverFetchedInTheClearFromAnotherMachine) {
    // Names under .invalid never resolve. The message about HTTPS therefore shows that the address
    // was refused for its scheme, not after a failed lookup.
    auto got = commands::launcher_build_manifest_on("http://updates.example.invalid", 10ms);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "SkerryClient launcher update manifest must use HTTPS");
    // An empty base has no https either, but it must be reported as missing configuration.
    auto none = commands::launcher_build_manifest_on("", 10ms);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "SKERRYCLIENT_API_BASE_URL is not configured for this SkerryClient build");
}

TEST(UpdateEnvironment, AlwaysNamesEveryMember) {
    auto env = commands::update_environment(std::nullopt);
    // contains() has to come first: operator[] on a Json object that is not const inserts a
    // missing key as null, and the null check would then pass.
    EXPECT_TRUE(env.contains("distroId") && env["distroId"].is_null());
    EXPECT_TRUE(env["currentExecutable"].is_null());
    EXPECT_EQ(env["strategy"], "self-replace");
    EXPECT_EQ(env["installKind"], "macos-app-bundle");
    EXPECT_EQ(env["currentBuild"].get<std::string>().size(), 40u);
    EXPECT_EQ(commands::update_environment(stdfs::path("/Apps/S.app/x"))["currentExecutable"], "/Apps/S.app/x");
}

// Keeps the payloads in the order they were sent. The event name is checked on arrival, so a wrong
// one fails whichever test is using the sink.
struct Recorder final : skerryclient_lib::EventSink {
    std::vector<Json> events;
    void emit(const std::string& name, const Json& payload) override {
        EXPECT_EQ(name, "launcher-update-progress");
        events.push_back(payload);
    }
};

TEST(UpdateDownload, StreamsReportsAndChecksTheDigest) {
    skerry_test::ScratchDir dir;
    FakeServer cdn;
    skerry_test::EndpointsOverride trust{{{"controlPlane", cdn.base_url()}}};
    const std::string body(1024 * 1024, 'x');
    cdn.serve_text("/build.tar.gz", body, "application/gzip");
    skerryclient_lib::http::Client client;
    Recorder events;
    const auto part = dir / "a.part";
    auto ok = commands::download_launcher_update(client, cdn.url("/build.tar.gz"), part, events, "b1",
                                                 skerryclient_lib::digest::sha256_hex(body));
    ASSERT_TRUE(ok) << ok.error().chain();
    EXPECT_EQ(skerry_test::read_file(part), body);
    // Guards front() and back() below. How many events lie in between is left open, since that
    // depends on how the data arrives.
    ASSERT_GE(events.events.size(), 2u);
    // The first event goes out before any byte is counted and already stands at 2 percent; a
    // complete download ends at 93, not at 100.
    EXPECT_EQ(events.events.front(), (Json{{"buildId", "b1"},
                                           {"downloaded", 0},
                                           {"message", "Downloading SkerryClient update"},
                                           {"percentage", 2},
                                           {"stage", "downloading-update"},
                                           {"total", body.size()}}));
    EXPECT_EQ(events.events.back()["downloaded"], body.size());
    EXPECT_DOUBLE_EQ(events.events.back()["percentage"].get<double>(), 93.0);

    // A fresh sink, so the events of the failing run do not mix with those checked above.
    Recorder second;
    auto bad = commands::download_launcher_update(client, cdn.url("/build.tar.gz"), part, second, "b1",
                                                  std::string(64, '0'));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "Downloaded SkerryClient build failed SHA-256 verification");
    // The first call left a good file under this very name, so its absence shows that the failed
    // call removed what it had written.
    EXPECT_FALSE(stdfs::exists(part));
}

TEST(UpdateDownload, ARedirectToPlainHttpIsRefusedBeforeAnyByteIsFetched) {
    skerry_test::ScratchDir dir;
    FakeServer cdn;
    // Speaks plain HTTP, unlike the server above, and records whether anyone asks it for the
    // archive.
    FakeServer plain(/*tls=*/false);
    skerry_test::EndpointsOverride trust{{{"controlPlane", cdn.base_url()}}};
    const std::string body = "archive bytes";
    plain.serve_text("/b.tar.gz", body, "application/gzip");
    cdn.route("GET", "/b.tar.gz", [&](const RecordedRequest&) {
        skerry_test::Reply moved;
        moved.status = 302;
        moved.headers = {{"Location", plain.url("/b.tar.gz")}};
        return moved;
    });
    const auto temp = dir / "temp";
    const auto archive = temp / commands::launcher_update_file("b4");
    Recorder events;
    // The digest matches what the plain server would deliver. If the redirect were followed the
    // job would succeed, so a failure here can only come from the refusal.
    commands::UpdateOffer offer{"b4", cdn.url("/b.tar.gz"), skerryclient_lib::digest::sha256_hex(body)};
    auto got = commands::launcher_update_job(events, temp, archive, offer, 10ms);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message().find("refused a redirect off https to " + plain.url("/b.tar.gz")),
              std::string::npos)
        << got.error().message();
    EXPECT_EQ(plain.requests().size(), 0u);
    EXPECT_EQ(cdn.count("/b.tar.gz"), 2u) << "the job's one retry";
    EXPECT_FALSE(stdfs::exists(archive));
    EXPECT_FALSE(stdfs::exists(archive.string() + ".part"));
    // Not even the event at 2 percent is sent: progress starts only after a response has been
    // accepted.
    EXPECT_TRUE(events.events.empty());
}

TEST(UpdateDownload, TheJobRetriesOnceAndRenamesThePartFile) {
    skerry_test::ScratchDir dir;
    FakeServer cdn;
    skerry_test::EndpointsOverride trust{{{"controlPlane", cdn.base_url()}}};
    const std::string body = "archive bytes";
    cdn.serve_text("/b.tar.gz", body, "application/gzip");
    // The first answer stops after 3 of the 13 bytes, and the retry gets the whole body.
    cdn.fault("/b.tar.gz", Fault{.truncate_at = 3, .times = 1});
    const auto temp = dir / "temp";
    const auto archive = temp / commands::launcher_update_file("b2");
    // A leftover of an earlier run. The job must replace it and not append to it, or the contents
    // and the digest would be wrong.
    dir.write("temp/" + commands::launcher_update_file("b2") + ".part", "stale");
    Recorder events;
    commands::UpdateOffer offer{"b2", cdn.url("/b.tar.gz"), skerryclient_lib::digest::sha256_hex(body)};
    auto got = commands::launcher_update_job(events, temp, archive, offer, 50ms);
    ASSERT_TRUE(got) << got.error().chain();
    EXPECT_EQ(*got, archive);
    EXPECT_EQ(skerry_test::read_file(archive), body);
    EXPECT_FALSE(stdfs::exists(archive.string() + ".part"));
    EXPECT_EQ(cdn.count("/b.tar.gz"), 2u);
    // Counts the events at 2 percent, which open an attempt.
    std::size_t starts = 0;
    for (const auto& e : events.events) starts += e["percentage"] == 2 ? 1 : 0;
    EXPECT_EQ(starts, 2u);  // each attempt starts its events again

    // From here on the server answers 404, while the finished archive of the first job is still on
    // disk.
    cdn.fault("/b.tar.gz", Fault{.status = 404});
    auto failed = commands::launcher_update_job(events, temp, archive, offer, 10ms);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message().starts_with("Launcher update download failed after retry: "));
    // The earlier archive goes as well, so a failed job never leaves a file that could be taken
    // for its result.
    EXPECT_FALSE(stdfs::exists(archive));
}

// The helper script, run for real against folders in a scratch home.
class ReplacementScript : public ::testing::Test {
protected:
    // Both folder names contain a blank, so a path left unquoted in the script would split and
    // fail. The installed bundle is also named differently from the one in the archive, which lets
    // a test see that the user's name survives. The archive is only named here; tests write it
    // themselves.
    void SetUp() override {
        target = dir / "My Apps/Skerry Client.app";
        stdfs::create_directories(target / "Contents/MacOS");
        dir.write("My Apps/Skerry Client.app/Contents/version.txt", "1");
        temp = dir / "temp dir";
        stdfs::create_directories(temp);
        archive = temp / commands::launcher_update_file("b3");
        marker = dir / "relaunched";
    }

    // Runs the script to its end with a launcher that has already gone.
    process::ExitStatus run_script(std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
        const auto script = temp / "skerryclient-self-update-b3.sh";
        dir.write("temp dir/skerryclient-self-update-b3.sh", commands::self_update_script());
        auto gone = process::spawn("/bin/true", {}, {});
        EXPECT_TRUE(gone);
        // Taken before the wait, which reaps the process. After that the number belongs to a
        // launcher that has ended, and the script has nothing to wait for.
        const auto pid = gone->pid();
        EXPECT_TRUE(gone->wait());
        process::Options options;
        options.env = std::move(env);
        // The script takes its parameters by position: launcher pid, archive, installed bundle,
        // staging folder.
        auto child = process::spawn("/bin/sh", {script.string(), std::to_string(pid), archive.string(), target.string(),
                                                (temp / "skerryclient-update-stage-b3").string()},
                                    options);
        EXPECT_TRUE(child);
        auto status = child->wait();
        EXPECT_TRUE(status);
        return *status;
    }

    std::string version() { return skerry_test::read_file(target / "Contents/version.txt"); }

    skerry_test::ScratchDir dir;
    stdfs::path target, temp, archive, marker;
};

TEST_F(ReplacementScript, WaitsForTheLauncherThenSwapsAndRelaunches) {
    skerry_test::write_tar_gz(archive, skerry_test::bundle_items("SkerryClient.app", "2", marker.string()));
    // mv puts a folder inside an existing one of the target name, so a leftover like this would
    // spoil the step that sets the old bundle aside.
    stdfs::create_directories(target.string() + ".skerryclient-old");  // left by an earlier update
    // Plays the running launcher. It sleeps far longer than the test needs, so it ends only when
    // it is killed below.
    auto launcher = process::spawn("/bin/sleep", {"30"}, {});
    ASSERT_TRUE(launcher);
    // Returns while the helper is still waiting for the pid; the swap happens later, in the
    // helper's own process.
    ASSERT_TRUE(commands::stage_launcher_replacement(target, temp, archive, "b3", launcher->pid()));

    // Long enough for a helper that did not wait to have changed the bundle.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(version(), "1") << "the bundle changed while the launcher still ran";
    // Killing is not enough by itself. Until the wait below reaps it, the child remains a zombie
    // that still holds its pid.
    ASSERT_TRUE(launcher->kill());
    (void)launcher->wait();

    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!stdfs::exists(marker) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(stdfs::exists(marker)) << "the new launcher was not started";
    EXPECT_EQ(version(), "2");
    EXPECT_TRUE(stdfs::exists(target / "Contents/MacOS/skerryclient"));  // the user's bundle name is kept
    EXPECT_FALSE(stdfs::exists(target.string() + ".skerryclient-old"));
    EXPECT_FALSE(stdfs::exists(target.string() + ".skerryclient-new"));
    // The marker may appear before the helper has finished, so its clean-up gets a moment. The
    // staging folder, the archive and the script itself must then be gone.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(stdfs::exists(temp / "skerryclient-update-stage-b3"));
    EXPECT_FALSE(stdfs::exists(archive));
    EXPECT_FALSE(stdfs::exists(temp / "skerryclient-self-update-b3.sh"));
}

// Each way of failing has its own exit code: 12 when the archive cannot be unpacked, 13 when it
// holds no bundle at the top, 15 when the new bundle cannot be moved into place. The three runs
// share one installed bundle, so each must leave it fit for the next.
TEST_F(ReplacementScript, FailuresLeaveTheInstalledBundle) {
    // No bundle at the top of the archive.
    skerry_test::write_tar_gz(archive, {{skerry_test::TarItem::Type::file, "readme.txt", "x"}});
    EXPECT_EQ(run_script().code, 13);
    EXPECT_EQ(version(), "1");

    // Not an archive at all.
    dir.write("temp dir/" + archive.filename().string(), "not gzip");
    EXPECT_EQ(run_script().code, 12);
    EXPECT_EQ(version(), "1");

    // The last rename fails: the old bundle goes back.
    skerry_test::write_tar_gz(archive, skerry_test::bundle_items("SkerryClient.app", "2", marker.string()));
    // This folder goes first in PATH, so the script picks up the mv written here. It fails when
    // its first argument is the ".skerryclient-new" folder and hands other moves to /bin/mv, so
    // setting the old bundle aside and putting it back still work.
    const auto bin = dir / "bin";
    dir.write("bin/mv",
              "#!/bin/sh\nif [ \"$1\" = \"$FAIL_MV_FROM\" ]; then exit 1; fi\nexec /bin/mv \"$@\"\n");
    // Without the execute permission the shell could not run this mv.
    stdfs::permissions(bin / "mv", stdfs::perms::owner_all);
    // getenv gives null when PATH is not set, and a null pointer must not be added to a string.
    const char* path = std::getenv("PATH");
    EXPECT_EQ(run_script({{"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")},
                          {"FAIL_MV_FROM", target.string() + ".skerryclient-new"}})
                  .code,
              15);
    EXPECT_EQ(version(), "1");
    // The old bundle was moved back and not copied, so no second one remains beside it.
    EXPECT_FALSE(stdfs::exists(target.string() + ".skerryclient-old"));
    EXPECT_FALSE(stdfs::exists(marker));
}

TEST_F(ReplacementScript, EmptyParametersTouchNothing) {
    const auto script = temp / "s.sh";
    dir.write("temp dir/s.sh", commands::self_update_script());
    // Only the installed bundle is a real path. The script must stop with code 10 on the empty
    // parameters before it reaches any step that changes files.
    auto child = process::spawn("/bin/sh", {script.string(), "", "", target.string(), ""}, {});
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait()->code, 10);
    EXPECT_EQ(version(), "1");
}

}  // namespace

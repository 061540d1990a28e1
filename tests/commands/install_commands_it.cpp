// The game installation commands through the real dispatcher, against the loopback fakes.
#include <fstream>
#include <thread>

#include "base/digest.hpp"
#include "command_fixture.hpp"
#include "minecraft/library_paths.hpp"
#include "minecraft/mini_install.hpp"
#include "minecraft/pooled_version.hpp"
#include "transfer/transfer_control.hpp"

namespace tc = skerryclient_lib::transfer_control;
using namespace std::chrono_literals;
using namespace skerry_test::minecraft;
using skerryclient_lib::Json;

namespace {

// Each test has its own fake game servers and game directory in mini. The settings file is what
// leads the commands to that directory, as none of them is given a path.
class InstallCommands : public commands_test::CommandTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, before state->paths is used. The stream is a
        // temporary, so the settings are flushed and closed before a test makes its first call.
        CommandTest::SetUp();
        std::ofstream(state->paths.settings_file) << Json{{"gameDirectory", mini.game_dir().string()}}.dump();
    }

    MiniInstall mini;
};

TEST_F(InstallCommands, DownloadVersionAnswersNullSendsProgressAndCountsBytesTruthfully) {
    auto answer = call("download_version", {{"versionId", kMiniVersion}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_TRUE(answer.value().is_null());
    auto events = host->events_named("download-progress");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().payload["message"], "Minecraft 1.16.4 ready");
    EXPECT_EQ(events.back().payload["percentage"], 100);

    // Every byte fetched was announced and counted once.
    std::uint64_t fetched = 0;
    // The expected count is rebuilt from what the server really saw. The manifest is left out, and
    // the version document is added for each request made for it, in the indented form that is
    // served.
    for (const auto& r : mini.server().requests()) {
        if (r.path == "/mc/game/version_manifest_v2.json") continue;
        if (r.path == "/v1/packages/test/1.16.4.json") fetched += mini.version().dump(2).size();
    }
    // Each of these files is added once, so a file fetched or counted twice would make the totals
    // below differ.
    for (const char* f : {"mini-install/client.jar", "mini-install/test-1.0.jar", "mini-install/asset-index-1.16.json"})
        fetched += read_fixture(f).size();
    for (const char* hash : {kObjectA, kObjectB}) fetched += read_fixture(std::string("mini-install/objects/") + hash).size();
    auto status = call("get_transfer_status");
    ASSERT_TRUE(status.ok);
    // The size of the native library is taken from the version document instead of a fixture file.
    const std::uint64_t native = mini.version()["libraries"][1]["downloads"]["classifiers"]["natives-osx"]["size"];
    // Both counters must reach the same sum: total holds what was announced, downloaded what
    // arrived.
    EXPECT_EQ(status.value()["downloaded"], fetched + native);
    EXPECT_EQ(status.value()["total"], fetched + native);
    EXPECT_EQ(status.value()["paused"], false);
    EXPECT_EQ(status.value()["cancelled"], false);
}

TEST_F(InstallCommands, CancelDuringDownloadAnswersTransferCancelled) {
    // Eight bytes every 40 ms keep the client jar in flight long enough to look at the counters
    // and to cancel.
    mini.server().fault(kClientUrlPath, {.trickle_bytes = 8, .trickle_every = 40ms});
    // invoke returns a future, so the test can make other calls while the download runs. The wait
    // below makes sure that the jar request has reached the server first.
    auto pending = host->invoke("download_version", {{"versionId", kMiniVersion}});
    while (mini.server().count(kClientUrlPath) == 0) std::this_thread::sleep_for(5ms);
    // Counts grow while it runs.
    std::this_thread::sleep_for(120ms);
    auto during = call("get_transfer_status");
    EXPECT_GT(during.value()["downloaded"].get<std::uint64_t>(), 0u);
    // The total may not lag behind the bytes received, even halfway through a download.
    EXPECT_LE(during.value()["downloaded"].get<std::uint64_t>(), during.value()["total"].get<std::uint64_t>());
    ASSERT_TRUE(call("cancel_transfer").ok);
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    auto answer = pending.get();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), "Transfer cancelled");
    // The cancel flag is down again once the cancelled download has answered, so it does not carry
    // over to the next one.
    EXPECT_EQ(call("get_transfer_status").value()["cancelled"], false);
}

TEST_F(InstallCommands, VerifyAndRepairReportOnTheProfilesGameDirectory) {
    ASSERT_TRUE(call("download_version", {{"versionId", kMiniVersion}}).ok);
    // One asset object is taken away from a complete install, so the check must find exactly one
    // file missing and the repair must bring back exactly one.
    std::filesystem::remove(skerryclient_lib::minecraft::asset_path(mini.game_dir(), kObjectA));

    auto verified = call("verify_profile_integrity", {{"versionId", kMiniVersion}});
    ASSERT_TRUE(verified.ok) << verified.error();
    EXPECT_EQ(verified.value()["missing"], 1);
    EXPECT_EQ(verified.value()["isPlayable"], false);

    auto repaired = call("repair_profile_integrity", {{"versionId", kMiniVersion}});
    ASSERT_TRUE(repaired.ok) << repaired.error();
    EXPECT_EQ(repaired.value()["repaired"], 1);
    EXPECT_EQ(repaired.value()["isPlayable"], true);
    // Keys of the report as the page receives them: sorted.
    EXPECT_EQ(repaired.text.find("{\"corrupted\""), 0u) << repaired.text;
    // The last event comes from the repair, which reports its progress under the same event name
    // as a download but with its own stage.
    EXPECT_EQ(host->events_named("download-progress").back().payload["stage"], "repairing");

    // Without a versionId the call fails instead of checking some default version.
    EXPECT_FALSE(call("verify_profile_integrity", Json::object()).ok);
}

TEST_F(InstallCommands, InstalledVersionsAndTheManifest) {
    ASSERT_TRUE(call("download_version", {{"versionId", kMiniVersion}}).ok);
    // Two folders the manifest does not know: private-build has a jar and no JSON, the Forge one a
    // JSON and no jar. The first is listed, as a release without a time; the second is not listed.
    write_file(mini.game_dir() / "versions/private-build/private-build.jar", "jar");
    write_file(mini.game_dir() / "versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json", "{}");

    auto rows = call("get_installed_versions");
    ASSERT_TRUE(rows.ok) << rows.error();
    EXPECT_EQ(rows.text,
              R"([{"id":"1.16.4","type":"release","releaseTime":"2020-10-29T15:49:37+00:00","installed":true},)"
              R"({"id":"private-build","type":"release","releaseTime":null,"installed":true}])");

    auto manifest = call("get_version_manifest");
    ASSERT_TRUE(manifest.ok);
    EXPECT_EQ(manifest.value()["versions"][0]["id"], kMiniVersion);

    // With the manifest out of reach, get_version_manifest fails even though it has just
    // succeeded, but the installed versions are still listed from the disk.
    mini.server().fault("/mc/game/version_manifest_v2.json", {.status = 503});
    EXPECT_FALSE(call("get_version_manifest").ok);
    auto offline = call("get_installed_versions");
    ASSERT_TRUE(offline.ok);
    // The release times came from the manifest, so now 1.16.4 has none either and the order falls
    // back to the id, where "p" sorts before "1" in descending order.
    EXPECT_EQ(offline.value()[0]["id"], "private-build");  // by id, descending, once times are unknown
    EXPECT_TRUE(offline.value()[1]["releaseTime"].is_null());
}

// Valid JSON with one extra member nested far deeper than any real document.
std::string with_deep_member(const std::string& document) {
    const auto brace = document.find('{');
    // The member goes in right after the first brace: {"a":1} becomes {"x":[[...]],"a":1}. The
    // comma that follows it means the document must be an object with at least one member, as it
    // is for each caller here. The brackets balance, so depth is the sole reason to refuse the
    // text.
    return document.substr(0, brace + 1) + "\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "," +
           document.substr(brace + 1);
}

TEST_F(InstallCommands, DeepDocumentsFromTheServerAnswerTheirOwnErrorsAndTheProcessLives) {
    const std::string manifest_path = "/mc/game/version_manifest_v2.json";
    const std::string version_path = "/v1/packages/test/1.16.4.json";
    // The manifest itself.
    mini.server().serve_text(manifest_path,
                             with_deep_member(Json{{"versions", Json::array()}}.dump()), "application/json");
    EXPECT_EQ(call("download_version", {{"versionId", kMiniVersion}}).error(), "Mojang returned an invalid version manifest");
    auto listed = call("get_version_manifest");
    EXPECT_FALSE(listed.ok);
    // The page must get a message of the launcher's own, without the exception text of the JSON
    // library.
    EXPECT_EQ(listed.error().find("json.exception"), std::string::npos) << listed.error();
    // The list of installed versions does not depend on a readable manifest.
    EXPECT_TRUE(call("get_installed_versions").ok);

    // The version document, listed with its real digest so only the reading can refuse it.
    const std::string deep_version = with_deep_member(mini.version().dump(2));
    // The deep document and the manifest that names it are served after publish(), so they take
    // the place of the regular ones.
    mini.publish();
    mini.server().serve_text(version_path, deep_version, "application/json");
    Json entry = {{"id", kMiniVersion}, {"type", "release"}, {"releaseTime", "2020-10-29T15:49:37+00:00"},
                  {"url", "https://piston-meta.mojang.com" + version_path},
                  {"sha1", skerryclient_lib::digest::sha1_hex(deep_version)}, {"size", deep_version.size()}};
    mini.server().serve_json(manifest_path, Json{{"versions", Json::array({entry})}});
    EXPECT_EQ(call("download_version", {{"versionId", kMiniVersion}}).error(),
              "Minecraft version metadata could not be parsed");

    // The asset index, also under its own digest.
    std::filesystem::remove_all(mini.game_dir() / "versions");
    const std::string deep_index = with_deep_member(read_fixture("mini-install/asset-index-1.16.json"));
    // Digest and size are set before publish(), so that the version document being served already
    // carries them and the index passes its checksum.
    mini.version()["assetIndex"]["sha1"] = skerryclient_lib::digest::sha1_hex(deep_index);
    mini.version()["assetIndex"]["size"] = deep_index.size();
    mini.publish();
    mini.server().serve_text(kIndexUrlPath, deep_index, "application/json");
    EXPECT_EQ(call("download_version", {{"versionId", kMiniVersion}}).error(), "Minecraft asset index could not be parsed");

    // Still alive and answering.
    EXPECT_TRUE(call("get_transfer_status").ok);
}

TEST_F(InstallCommands, CancelEndsARequestThatGetsNoAnswerWithinASecond) {
    const std::string manifest_path = "/mc/game/version_manifest_v2.json";
    // Two ways to stall: no response at all for a minute, or a response that starts and then stops
    // after 16 bytes. Both outlast the one second allowed below, so the cancel is what must end
    // the request.
    for (const skerry_test::Fault& stall : {skerry_test::Fault{.delay = 60s},
                                            skerry_test::Fault{.trickle_bytes = 16, .trickle_every = 60s}}) {
        mini.server().fault(manifest_path, stall);
        // On the second pass the server has already counted the requests of the first, so the wait
        // is for the count to change, not for it to leave zero.
        const auto before = mini.server().count(manifest_path);
        auto pending = host->invoke("download_version", {{"versionId", kMiniVersion}});
        while (mini.server().count(manifest_path) == before) std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(300ms);
        // A pause holds the request; the cancel still ends it.
        ASSERT_TRUE(call("set_transfer_paused", {{"paused", true}}).ok);
        std::this_thread::sleep_for(200ms);
        // Neither the stall nor the pause may have ended the download by now; otherwise the cancel
        // would have nothing to prove.
        EXPECT_EQ(pending.wait_for(0s), std::future_status::timeout);
        const auto cancelled_at = std::chrono::steady_clock::now();
        ASSERT_TRUE(call("cancel_transfer").ok);
        ASSERT_EQ(pending.wait_for(1s), std::future_status::ready) << "no answer a second after the cancel";
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 1s);
        EXPECT_EQ(pending.get().error(), "Transfer cancelled");
        // The flag has to be down again here for another reason too: the next pass starts a new
        // download on the same state.
        EXPECT_EQ(call("get_transfer_status").value()["cancelled"], false);
    }
}

}  // namespace

namespace {

using skerry_test::minecraft::PooledVersion;

// Does without MiniInstall, since the test writes its own settings and game directory for each
// limit.
class PooledInstallCommands : public commands_test::CommandTest {};

TEST_F(PooledInstallCommands, TheDownloadConcurrencySettingBoundsTheRequestsInFlight) {
    for (int setting : {2, 32}) {
        SCOPED_TRACE(setting);
        // Server and game directory are new on each pass, so peak() starts afresh and no file from
        // the pass before is left to be skipped.
        PooledVersion version(16, 60, 20ms);
        skerry_test::minecraft::TempDir game;
        // Opening the stream truncates the file, so the second pass replaces the limit of the
        // first. The new limit counts for the next download, with the same state still running.
        std::ofstream(state->paths.settings_file)
            << Json{{"gameDirectory", game.path().string()}, {"downloadConcurrency", setting}}.dump();
        auto answer = call("download_version", {{"versionId", skerry_test::minecraft::kPooledVersion}});
        ASSERT_TRUE(answer.ok) << answer.error();
        EXPECT_LE(version.peak(), setting);
        if (setting > 2) {
            // With a setting of 32 the peak must go above 2. This shows that the first pass was
            // held down by its setting and not by a fixed low limit.
            EXPECT_GT(version.peak(), 2);
        }
    }
}

}  // namespace

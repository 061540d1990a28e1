// Installing a version through the development host: the real program, its own home and settings,
// the game's hosts pointed at a loopback HTTPS fake, progress read from its event stream.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "command_fixture.hpp"
#include "minecraft/mini_install.hpp"
#include "support/devhost_process.hpp"

namespace {

using namespace skerryclient_lib;
using namespace skerry_test::minecraft;
using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

// What the event stream delivered, each with whether the download's answer had come back yet.
struct Received {
    std::string event;
    Json payload;
    // A copy of answered_ taken when the message was received, not when it was sent.
    bool after_answer;
};

// Three parties run at once: the fake server, the host process and a thread that reads the event
// stream. That thread appends to received_ under mutex_, while the two atomics carry the simple
// signals between it and the test.
class InstallDevhost : public ::testing::Test {
protected:
    void SetUp() override {
        const auto endpoints = home_.path() / "endpoints.json";
        const std::string base = mini_.server().base_url();
        // All three groups of hosts lead to the one fake server. The stream is a temporary, so the
        // file is complete on disk before the process starts and reads it.
        std::ofstream(endpoints) << Json{{"gameMeta", base}, {"libraries", base}, {"assets", base}}.dump();
        // The fake speaks HTTPS with a test certificate, so the process is also given the CA file
        // to check it against.
        auto started = devhost_.start(home_.path(), {{"SKERRYCLIENT_ENDPOINTS", endpoints.string()},
                                                     {"SKERRYCLIENT_CA_FILE", skerry_test::test_ca_file()}});
        // A failed start ends SetUp and the test body is skipped, but TearDown still runs; that is
        // why it checks the client and the thread before using them.
        ASSERT_TRUE(started) << started.error().message();
    }

    void TearDown() override {
        // The client is stopped before the join, as the thread sits in Get for as long as the
        // stream is open. A thread left unjoined would end the whole test program when its member
        // is destroyed.
        if (stream_client_) stream_client_->stop();
        if (stream_.joinable()) stream_.join();
    }

    Json invoke(const std::string& command, const Json& args = Json::object()) {
        return devhost_.invoke(command, args.dump(), 60);
    }

    // Reads "data: {...}" messages off /__events until stopped; returns once the stream is open.
    void subscribe() {
        stream_client_ = std::make_unique<httplib::Client>(devhost_.origin());
        // Events may be far apart, so a silence of up to 60 seconds does not end the stream.
        stream_client_->set_read_timeout(60);
        stream_ = std::thread([this] {
            // Chunks from the network do not follow message borders, so bytes are kept here until
            // a blank line completes a message.
            std::string pending;
            stream_client_->Get(
                "/__events?token=" + devhost_.token(), httplib::Headers{},
                [&](const httplib::Response& res) {
                    stream_open_ = true;
                    // Returning false for another status makes the client drop the response.
                    return res.status == 200;
                },
                [&](const char* data, std::size_t size) {
                    pending.append(data, size);
                    // One chunk can complete several messages. From "data: A\n\ndata: B" the loop
                    // takes A and leaves "data: B" in pending until its blank line arrives.
                    for (auto end = pending.find("\n\n"); end != std::string::npos; end = pending.find("\n\n")) {
                        const std::string message = pending.substr(0, end);
                        pending.erase(0, end + 2);
                        // Messages without a data line in front, and below those that do not
                        // parse, are skipped without ending the stream.
                        if (!message.starts_with("data: ")) continue;
                        auto parsed = parse_json(message.substr(6));
                        if (!parsed) continue;
                        std::lock_guard lock(mutex_);
                        // An event sent before the answer but read after it is marked as late, so
                        // the test can undercount early events but not overcount them.
                        received_.push_back({(*parsed)["event"], (*parsed)["payload"], answered_.load()});
                    }
                    return true;
                });
            // Also set when Get returns without a response; otherwise the wait below would go on
            // forever after a failed connection.
            stream_open_ = true;
        });
        while (!stream_open_) std::this_thread::sleep_for(5ms);
        // The subscription is registered before the handler starts writing; give it a moment.
        std::this_thread::sleep_for(100ms);
    }

    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        // A copy, so that the caller can go through it without the lock while the thread keeps
        // appending.
        return received_;
    }

    // Members are destroyed in reverse order, so the host process object goes before the home
    // directory and the server that it uses.
    MiniInstall mini_;
    commands_test::TempDir home_;
    testing_support::DevhostProcess devhost_;
    std::unique_ptr<httplib::Client> stream_client_;
    std::thread stream_;
    std::mutex mutex_;
    std::vector<Received> received_;
    std::atomic<bool> answered_{false};
    std::atomic<bool> stream_open_{false};
};

TEST_F(InstallDevhost, DownloadVerifyAndListAVersionEndToEnd) {
    auto dir = invoke("get_game_directory");
    ASSERT_EQ(dir["ok"], true) << dir;
    const stdfs::path game = dir["result"].get<std::string>();
    // rfind with position 0 tests for a prefix: the game directory has to lie in the temporary
    // home, or the install would write outside it.
    EXPECT_EQ(game.string().rfind(home_.path().string(), 0), 0u) << game;

    // The subscription comes before the download, since the first event is checked as well.
    subscribe();
    auto downloaded = invoke("download_version", {{"versionId", kMiniVersion}});
    // Set as soon as the answer is back; events received from here on count as late.
    answered_ = true;
    ASSERT_EQ(downloaded, (Json{{"ok", true}, {"result", nullptr}})) << downloaded;

    // The files came from the fake and are byte-for-byte the published ones.
    EXPECT_EQ(read_file(game / "versions/1.16.4/1.16.4.jar"), read_fixture("mini-install/client.jar"));
    EXPECT_EQ(read_file(game / "versions/1.16.4/1.16.4.json"), mini_.version().dump(2));
    EXPECT_EQ(read_file(game / "libraries/com/atlauncher/test/1.0/test-1.0.jar"), read_fixture("mini-install/test-1.0.jar"));
    EXPECT_EQ(read_file(game / "assets/indexes/1.16.json"), read_fixture("mini-install/asset-index-1.16.json"));
    // Objects are stored in a folder named after the first two characters of their hash.
    for (const std::string hash : {kObjectA, kObjectB})
        EXPECT_EQ(read_file(game / "assets/objects" / hash.substr(0, 2) / hash),
                  read_fixture("mini-install/objects/" + hash));
    // A file meant for Windows must not even be requested.
    EXPECT_EQ(mini_.server().count(kWindowsUrlPath), 0u);

    // Progress reached the page while the download ran, ending with the ready step.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The answer and the events travel over separate connections, so the last event may come after
    // the answer. The wait ends at the "complete" stage or after ten seconds.
    while (std::chrono::steady_clock::now() < deadline &&
           (received().empty() || received().back().payload.value("stage", "") != "complete"))
        std::this_thread::sleep_for(10ms);
    const auto events = received();
    ASSERT_FALSE(events.empty()) << "no event arrived";
    std::size_t before = 0;
    for (const auto& e : events) {
        EXPECT_EQ(e.event, "download-progress");
        EXPECT_EQ(e.payload["versionId"], kMiniVersion);
        if (!e.after_answer) ++before;
    }
    EXPECT_GT(before, 0u) << "progress only arrived after the answer";
    EXPECT_EQ(events.front().payload["stage"], "verifying");
    EXPECT_EQ(events.back().payload,
              (Json{{"versionId", kMiniVersion}, {"stage", "complete"}, {"message", "Minecraft 1.16.4 ready"},
                    {"percentage", 100}}));

    auto verified = invoke("verify_profile_integrity", {{"versionId", kMiniVersion}});
    ASSERT_EQ(verified["ok"], true) << verified;
    EXPECT_EQ(verified["result"]["isPlayable"], true) << verified;
    EXPECT_EQ(verified["result"]["missing"], 0) << verified;
    EXPECT_EQ(verified["result"]["corrupted"], 0) << verified;

    auto installed = invoke("get_installed_versions");
    ASSERT_EQ(installed["ok"], true) << installed;
    EXPECT_EQ(installed["result"], Json::parse(R"([{"id":"1.16.4","type":"release",
        "releaseTime":"2020-10-29T15:49:37+00:00","installed":true}])"));

    // A file lost after the install shows in the next check.
    stdfs::remove(game / "assets/objects" / std::string(kObjectA).substr(0, 2) / kObjectA);
    verified = invoke("verify_profile_integrity", {{"versionId", kMiniVersion}});
    ASSERT_EQ(verified["ok"], true) << verified;
    EXPECT_EQ(verified["result"]["missing"], 1) << verified;
    EXPECT_EQ(verified["result"]["isPlayable"], false) << verified;
}

TEST_F(InstallDevhost, ACancelDuringAStalledManifestBodyIsAnsweredWithinASecond) {
    const std::string manifest_path = "/mc/game/version_manifest_v2.json";
    // Headers and the first bytes come, then nothing for a minute.
    mini_.server().fault(manifest_path, {.trickle_bytes = 16, .trickle_every = 60s});
    // The blocking call runs on its own thread and hands its answer over through the promise,
    // leaving the test free to watch the time and to cancel. The thread refers to locals, so it
    // must be joined before they go.
    std::promise<Json> answer;
    auto answered = answer.get_future();
    std::thread caller([&] { answer.set_value(invoke("download_version", {{"versionId", kMiniVersion}})); });
    while (mini_.server().count(manifest_path) == 0) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(answered.wait_for(0s), std::future_status::timeout);

    const auto cancelled_at = std::chrono::steady_clock::now();
    // The host has to take this request while the first one is still waiting for its answer.
    EXPECT_EQ(invoke("cancel_transfer"), (Json{{"ok", true}, {"result", {{"cancelled", true}, {"paused", false}}}}));
    // The result and the time are taken before the join, which could itself wait much longer than
    // a second.
    const bool in_time = answered.wait_for(1s) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - cancelled_at;
    caller.join();
    // Asserted after the join, because a failing ASSERT returns at once and a thread still
    // joinable would then end the program.
    ASSERT_TRUE(in_time) << "no answer within a second of the cancel";
    EXPECT_LT(took, 1s);
    EXPECT_EQ(answered.get(), (Json{{"ok", false}, {"error", "Transfer cancelled"}}));

    // The next download is not failed by that cancel.
    mini_.server().clear_fault(manifest_path);
    // With the fault cleared, the same version now installs normally.
    EXPECT_EQ(invoke("download_version", {{"versionId", kMiniVersion}}), (Json{{"ok", true}, {"result", nullptr}}));
}

}  // namespace

// A player who presses cancel while Play is still fetching the game's assets, through the
// development host: the launch stops at once, leaves no partial file under a final name and no
// cancel behind, and the next Play starts the game.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "base/digest.hpp"
#include "core/paths.hpp"
#include "fakes/fake_server.hpp"
#include "support/devhost_process.hpp"
#include "support/secret_service.hpp"
#include "test_game.hpp"

namespace {

using skerryclient_lib::Json;
using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

constexpr std::size_t kObjects = 24;
constexpr std::size_t kQuick = 3;  // objects asked for first come at once; the rest wait for the gate

// Holds the slow objects' answers until opened (or a minute has passed).
struct Gate {
    std::mutex mutex;
    std::condition_variable opened_cv;
    bool opened = false;
    std::atomic<std::size_t> asked{0};
    std::atomic<std::size_t> waiting{0};
    std::atomic<std::size_t> served{0};

    void pass() {
        if (asked++ < kQuick) return;
        ++waiting;
        std::unique_lock lock(mutex);
        opened_cv.wait_for(lock, 60s, [this] { return opened; });
    }
    void open() {
        {
            std::lock_guard lock(mutex);
            opened = true;
        }
        opened_cv.notify_all();
    }
};

class LaunchCancelDevhost : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::SecretService::start());
        const auto game_dir = paths().default_game_dir;

        // A version already installed but for its assets, which the fake serves.
        Json objects = Json::object();
        for (std::size_t i = 0; i < kObjects; ++i) {
            const std::string body(4096, static_cast<char>('a' + i % 26));
            const std::string content = "object " + std::to_string(i) + "\n" + body;
            const std::string hash = skerryclient_lib::digest::sha1_hex(content);
            objects["minecraft/slow/" + std::to_string(i)] = {{"hash", hash}, {"size", content.size()}};
            hashes.push_back(hash);
            server.route("GET", "/" + hash.substr(0, 2) + "/" + hash,
                         [gate = gate, content](const skerry_test::RecordedRequest&) {
                             gate->pass();
                             ++gate->served;
                             return skerry_test::reply(200, content, "application/octet-stream");
                         });
        }
        const std::string index = Json{{"objects", objects}}.dump();
        skerry_test::write_file(game_dir / "assets/indexes/slow-index.json", index);
        skerry_test::install_test_version(game_dir, "1.21.4",
                                          {{"assetIndex",
                                            {{"id", "slow-index"},
                                             {"sha1", skerryclient_lib::digest::sha1_hex(index)},
                                             {"size", index.size()},
                                             {"url", server.url("/slow-index.json")}}}});

        const auto endpoints = home.path() / "endpoints.json";
        std::ofstream(endpoints) << Json{{"assets", server.base_url()}}.dump();
        auto started = devhost.start(home.path(), {{"SKERRYCLIENT_ENDPOINTS", endpoints.string()},
                                                   {"SKERRYCLIENT_CA_FILE", skerry_test::test_ca_file()}});
        ASSERT_TRUE(started) << started.error().message();

        const std::string uuid = ok("get_offline_uuid", {{"username", "Walker"}}).get<std::string>();
        const std::string account = "offline-" + uuid;
        ok("save_accounts", {{"accountsData",
                              {{"activeAccountId", account},
                               {"accounts",
                                {{{"id", account},
                                  {"type", "OFFLINE"},
                                  {"authState", "offline"},
                                  {"profile", {{"username", "Walker"}, {"uuid", uuid}}}}}}}}});
        const Json profile =
            ok("create_profile",
               {{"name", "Slow Assets"}, {"version", "1.21.4"}, {"javaPath", "java"}, {"memory", 2048}});
        profile_id = profile["id"].get<std::string>();
        game_folder = paths().profiles_dir / profile_id / "game";
        skerry_test::write_file(game_folder / "testgame-mode.txt", "exit 0");
    }

    void TearDown() override {
        gate->open();
        (void)devhost.invoke("kill_game", "{}");
    }

    skerryclient_lib::paths::AppPaths paths() const {
        return skerryclient_lib::paths::AppPaths::for_root(home.path() / "data/SkerryClient");
    }
    Json ok(const std::string& command, const Json& args = Json::object()) {
        Json reply = devhost.invoke(command, args.dump());
        EXPECT_EQ(reply["ok"], true) << command << ": " << reply.dump();
        return reply["result"];
    }
    Json launch() {
        return devhost.invoke(
            "launch_game",
            Json{{"profileId", profile_id}, {"version", "1.21.4"}, {"javaPath", "java"}, {"memory", 2048}}
                .dump(),
            90);
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::vector<std::string> hashes;
    std::string profile_id;
    stdfs::path game_folder;
    skerry_test::ScratchDir home;
    skerry_test::FakeServer server;
    testing_support::DevhostProcess devhost;
};

TEST_F(LaunchCancelDevhost, ACancelWhileAssetsComeSlowlyStopsTheLaunchAndTheNextOneStarts) {
    auto first = std::async(std::launch::async, [this] { return launch(); });
    // On a failed assertion the slow objects come after all, so that the launch ends.
    struct OpenOnExit {
        Gate& gate;
        ~OpenOnExit() { gate.open(); }
    } open_on_exit{*gate};
    // Mid-way: the quick objects are in and the workers wait on the slow ones.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((gate->served < kQuick || gate->waiting == 0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(gate->served.load(), kQuick) << skerry_test::read_file(home.path() / "devhost.err");
    ASSERT_GT(gate->waiting.load(), 0u);
    ASSERT_EQ(first.wait_for(0s), std::future_status::timeout);

    EXPECT_EQ(ok("cancel_transfer"), (Json{{"cancelled", true}, {"paused", false}}));
    // The slow objects never come on their own, so only the cancel can end the launch.
    ASSERT_EQ(first.wait_for(30s), std::future_status::ready) << "the launch went on after the cancel";
    EXPECT_EQ(first.get(), (Json{{"ok", false}, {"error", "Transfer cancelled"}}));
    EXPECT_LT(gate->served.load(), kObjects);
    EXPECT_FALSE(skerry_test::read_game_record(game_folder).found) << "the game was started";

    // Whatever is under an object's name is that whole object; no part file is left.
    const auto assets = paths().default_game_dir / "assets";
    for (const auto& entry : stdfs::recursive_directory_iterator(assets)) {
        if (!entry.is_regular_file()) continue;
        EXPECT_FALSE(entry.path().string().ends_with(".skerryclient.part")) << entry.path();
        if (entry.path().parent_path().parent_path().filename() == "objects") {
            EXPECT_EQ(skerry_test::sha1_of_file(entry.path()), entry.path().filename().string());
        }
    }
    // Nothing of the cancel is left to stop the next launch.
    EXPECT_EQ(ok("get_transfer_status")["cancelled"], false);

    gate->open();
    EXPECT_EQ(launch(), (Json{{"ok", true}, {"result", nullptr}}));
    EXPECT_TRUE(skerry_test::read_game_record(game_folder).found)
        << skerry_test::read_file(home.path() / "devhost.err");
    for (const auto& hash : hashes)
        EXPECT_EQ(skerry_test::sha1_of_file(assets / "objects" / hash.substr(0, 2) / hash), hash);
}

}  // namespace

// A Cancel pressed on a content install belongs to that install: Play pressed right after it,
// with or without another transfer opening in between, runs unaffected, and the install stops.
#include <gtest/gtest.h>

#include <thread>

#include "commands/command_fixture.hpp"
#include "content/record.hpp"
#include "core/profiles.hpp"
#include "core/storage.hpp"
#include "fakes/modrinth_content_fake.hpp"
#include "support/secret_service.hpp"
#include "test_game.hpp"
#include "transfer/transfer_control.hpp"

using namespace skerryclient_lib;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kFirstPart = 64 * 1024;
const std::string kHeldFile = "/data/FaIth001/versions/FvR1/Faithful.zip";

class LaunchAfterCancel : public commands_test::CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        ASSERT_TRUE(testing_support::SecretService::start());
        endpoints = std::make_unique<skerry_test::EndpointsOverride>(modrinth.roles());
        auto created = profiles::create(
            state->paths, {.name = "Test Pack", .version = "1.21.4", .memory = 2048, .memory_auto = false});
        ASSERT_TRUE(created) << created.error().chain();
        profile = *created;
        skerry_test::install_test_version(state->paths.default_game_dir, "1.21.4");
        skerry_test::write_file(state->paths.accounts_file, R"({"activeAccountId":"off-1","accounts":[
            {"id":"off-1","type":"OFFLINE","profile":{"username":"Tester","uuid":"11111111-2222-3333-4444-555555555555"}}]})");
        skerry_test::write_file(state->paths.profiles_dir / profile.id / "game" / "testgame-mode.txt", "exit 0");

        modrinth.add_project(Json{{"id", "FaIth001"}, {"slug", "faithful"}, {"title", "Faithful"}});
        modrinth.add_release("FaIth001",
                             Json{{"id", "FvR1"}, {"version_number", "1.0"}, {"game_versions", {"1.21.1"}},
                                  {"loaders", {"minecraft"}}, {"version_type", "release"}},
                             "Faithful.zip", std::string(1 << 20, 'p'));
        modrinth.add_project(Json{{"id", "ShAd0001"}, {"slug", "shady"}, {"title", "Shady"}});
        modrinth.add_release("ShAd0001",
                             Json{{"id", "ShR1"}, {"version_number", "1.0"}, {"game_versions", {"1.21.1"}},
                                  {"loaders", {"iris"}}, {"version_type", "release"}},
                             "Shady.zip", "shader bytes");
        // The first part of the pack comes at once; the rest waits until the test lets it go.
        modrinth.cdn().fault(kHeldFile, {.trickle_bytes = 16 * 1024, .trickle_every = 0ms, .hold_at = kFirstPart});
    }
    void TearDown() override {
        modrinth.cdn().release(kHeldFile);
        (void)call("kill_game");
        endpoints.reset();
        CommandTest::TearDown();
    }

    static Json install_args(const std::string& slug, const std::string& type) {
        return Json{{"profileId", "p1"}, {"projectId", ""}, {"slug", slug}, {"contentType", type},
                    {"minecraftVersion", "1.21.1"}};
    }
    json launch_args() const {
        return {{"profileId", profile.id}, {"version", "1.21.4"}, {"javaPath", "java"}, {"memory", 3000}};
    }
    std::filesystem::path content_dir() const { return content::game_directory(state->paths, "p1"); }

    // Starts the resource pack's install and cancels it once part of its file has come.
    std::future<testing_support::Answer> install_and_cancel_mid_file() {
        auto pending = host->invoke("install_modrinth_content", install_args("faithful", "resourcepack"));
        for (int i = 0; i < 2000 && modrinth.cdn().sent(kHeldFile) < kFirstPart; ++i) std::this_thread::sleep_for(5ms);
        EXPECT_GE(modrinth.cdn().sent(kHeldFile), kFirstPart);
        EXPECT_TRUE(call("cancel_transfer").ok);
        return pending;
    }

    // The install's answer, once the rest of its file is let go (a cancel not heard mid-file
    // would let the install run to its end then).
    testing_support::Answer install_outcome(std::future<testing_support::Answer>& pending) {
        modrinth.cdn().release(kHeldFile);
        if (pending.wait_for(20s) != std::future_status::ready) {
            ADD_FAILURE() << "the install was not answered";
            return {};
        }
        return pending.get();
    }

    void expect_not_installed() {
        EXPECT_FALSE(std::filesystem::exists(content_dir() / "resourcepacks" / "Faithful.zip"));
        for (const Json& entry : fs::read_json(content_dir() / ".skerryclient-content.json", std::vector<Json>{}))
            EXPECT_NE(entry.value("slug", ""), "faithful") << entry.dump();
    }

    skerry_test::ModrinthContentFake modrinth;
    std::unique_ptr<skerry_test::EndpointsOverride> endpoints;
    models::Profile profile;
};

}  // namespace

TEST_F(LaunchAfterCancel, PlayRightAfterACancelledInstallRunsAndTheInstallStops) {
    auto pending = install_and_cancel_mid_file();
    auto launched = call("launch_game", launch_args());
    EXPECT_TRUE(launched.ok) << launched.text;
    EXPECT_EQ(install_outcome(pending).error(), "Transfer cancelled");
    expect_not_installed();
    EXPECT_FALSE(transfer_control::status().cancelled);
}

TEST_F(LaunchAfterCancel, ATransferOpeningInBetweenNeitherUndoesTheCancelNorInheritsIt) {
    auto pending = install_and_cancel_mid_file();
    auto shader = call("install_modrinth_content", install_args("shady", "shader"));
    EXPECT_TRUE(shader.ok) << shader.text;
    EXPECT_TRUE(std::filesystem::exists(content_dir() / "shaderpacks" / "Shady.zip"));
    auto launched = call("launch_game", launch_args());
    EXPECT_TRUE(launched.ok) << launched.text;
    EXPECT_EQ(install_outcome(pending).error(), "Transfer cancelled");
    expect_not_installed();
    EXPECT_FALSE(transfer_control::status().cancelled);
}

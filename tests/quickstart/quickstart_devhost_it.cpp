// A new player's road through the quick-start commands: the real development host with a fresh
// home, every outside role at a loopback server and Modrinth at its fake.
#include <gtest/gtest.h>

#include <fstream>

#include "commands/command_fixture.hpp"
#include "config/endpoints.hpp"
#include "fakes/modrinth_fake.hpp"
#include "quickstart_pack.hpp"
#include "support/devhost_process.hpp"

namespace {

using namespace quickstart_test;

// Runs the commands in a separate host process, so the fakes can reach it only through its
// environment and an endpoints file.
class QuickStartDevhost : public ::testing::Test {
  protected:
    void SetUp() override {
        serve_mod(modrinth, "fabric-api", 3000, false);
        serve_mod(modrinth, "sodium", 7000, true);
        Json roles = Json::object();
        for (const auto& role : skerryclient_lib::endpoints::roles()) roles[role.key] = nowhere.base_url();
        // Written over the defaults from the loop above, so the Modrinth roles must come second.
        for (const auto& [role, base] : modrinth.roles()) roles[role] = base;
        const auto endpoints = home.path() / "endpoints.json";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the host starts and reads it.
        std::ofstream(endpoints) << roles.dump();
        auto started = devhost.start(home.path(), {{"SKERRYCLIENT_ENDPOINTS", endpoints.string()},
                                                   {"SKERRYCLIENT_CA_FILE", skerry_test::test_ca_file()}});
        ASSERT_TRUE(started) << started.error().message();
    }
    // Records a failure when the command is refused but carries on, so the caller may then be
    // working with an empty result.
    Json ok(const std::string& command, const Json& args = Json::object()) {
        Json answer = devhost.invoke(command, args.dump(), 60);
        EXPECT_EQ(answer["ok"], true) << command << ": " << answer.dump();
        return answer["result"];
    }

    skerry_test::ModrinthFake modrinth;
    skerry_test::FakeServer nowhere;
    commands_test::TempDir home;
    // Declared last and so destroyed first: the process goes before its home directory and the
    // servers it talks to.
    testing_support::DevhostProcess devhost;
};

TEST_F(QuickStartDevhost, APackProfileIsCreatedEstimatedInstalledAndReportedReady) {
    EXPECT_EQ(ok("get_optimization_pack_catalog")["packs"].size(), 7u);
    const Json pack = pack_of(Json::array({{{"slug", "sodium"}, {"name", "Sodium"}}}));
    const Json profile = ok("create_profile", {{"name", "Quick"},
                                               {"version", "1.21.4"},
                                               {"javaPath", "java"},
                                               {"memory", 4096},
                                               {"modLoader", "fabric"},
                                               {"quickStart", pack}});
    const std::string id = profile["id"];
    EXPECT_EQ(ok("get_profile_feature_states")[id]["optimizationPackInstalled"], false);

    const Json plan = ok("estimate_launch_download_plan", {{"profileId", id}});
    // The padding of the two jars alone is 3000 + 7000 = 10000 bytes, and the zip structure and
    // metadata add more. A plan that left out the required Fabric API would stay below that.
    EXPECT_GT(plan["mods"].get<std::uint64_t>(), 10000u);
    EXPECT_EQ(plan["java"], 0);

    const Json summary = ok("install_quick_start_pack", {{"profileId", id}});
    // The Fabric API comes along as a dependency but is not listed as a pack mod.
    EXPECT_EQ(summary["installed"].size(), 1u);
    EXPECT_EQ(summary["installed"][0]["slug"], "sodium");
    EXPECT_EQ(ok("get_profile_feature_states")[id]["optimizationPackInstalled"], true);
    EXPECT_EQ(ok("validate_quick_start_pack", {{"profileId", id}}),
              (Json{{"cached", true}, {"compatible", true}, {"installed", true}}));
    // With the pack in place nothing is left to download for it, so its share falls to zero.
    EXPECT_EQ(ok("estimate_launch_download_plan", {{"profileId", id}})["mods"], 0);
}

}  // namespace

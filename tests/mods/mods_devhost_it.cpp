// A new player's road through the mod and preset commands: the real development host with a
// fresh home, every Modrinth role pointed at the loopback fake.
#include <gtest/gtest.h>

#include <fstream>

#include "commands/command_fixture.hpp"
#include "fakes/modrinth_fake.hpp"
#include "mods_catalog_fake.hpp"
#include "support/devhost_process.hpp"

namespace {

using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

// Starts the development host as a separate process and sends it commands as JSON, so the command
// table, argument names and answer shapes are tested together with the mod code. SetUp fills the
// fake catalogue, writes the role addresses to a file in the home folder and hands that file to
// the host through its environment. The single test is one long story: each step builds on the
// mods that earlier steps left in the same profile, so moving or removing a step changes the
// counts after it. ok() and error() unwrap the two kinds of answer.
class ModsDevhost : public ::testing::Test {
  protected:
    void SetUp() override {
        mods_test::fill_preset_mods(modrinth, {.preset = "performance", .minecraft = "1.21.1"});
        const auto endpoints = home.path() / "endpoints.json";
        Json roles = Json::object();
        for (const auto& [role, base] : modrinth.roles()) roles[role] = base;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the host starts and reads it.
        std::ofstream(endpoints) << roles.dump();
        auto started = devhost.start(home.path(), {{"SKERRYCLIENT_ENDPOINTS", endpoints.string()},
                                                   {"SKERRYCLIENT_CA_FILE", skerry_test::test_ca_file()}});
        ASSERT_TRUE(started) << started.error().message();
    }

    // The expectation is not fatal. After a failed command the test goes on with whatever "result"
    // holds, so the first reported failure is the one to look at.
    Json ok(const std::string& command, const Json& args = Json::object()) {
        Json answer = devhost.invoke(command, args.dump(), 60);
        EXPECT_EQ(answer["ok"], true) << command << ": " << answer.dump();
        return answer["result"];
    }
    // An error that is not a string comes back as the dump of the whole answer, so a failed
    // comparison shows what the host really sent.
    std::string error(const std::string& command, const Json& args) {
        Json answer = devhost.invoke(command, args.dump(), 60);
        EXPECT_EQ(answer["ok"], false) << command << ": " << answer.dump();
        return answer["error"].is_string() ? answer["error"].get<std::string>() : answer.dump();
    }

    skerry_test::ModrinthFake modrinth;
    commands_test::TempDir home;
    // Declared last and therefore destroyed first, before the home folder and the fake it was
    // pointed at.
    testing_support::DevhostProcess devhost;
};

TEST_F(ModsDevhost, EveryModAndPresetCommandAnswersThroughTheDevelopmentHost) {
    const Json profile = ok("create_profile", {{"name", "Fast Fabric"},
                                               {"version", "1.21.1"},
                                               {"javaPath", "java"},
                                               {"memory", 4096},
                                               {"modLoader", "fabric"}});
    const std::string id = profile["id"];

    EXPECT_EQ(ok("get_presets").size(), 5u);
    EXPECT_TRUE(ok("get_mod_compatibility").contains("sodium"));
    EXPECT_TRUE(ok("get_fabric_status", {{"profileId", id}})["current_api_version"].is_null());

    const Json report =
        ok("get_preset_compatibility", {{"minecraftVersion", "1.21.1"}, {"modLoader", "fabric"}});
    // Four of the five presets are reported, because neo-performance needs the neoforge loader.
    ASSERT_EQ(report.size(), 4u);
    for (const auto& entry : report) EXPECT_EQ(entry["supported"], true) << entry.dump();

    const Json deps =
        ok("get_mod_dependencies", {{"slug", "sodium"}, {"minecraftVersion", "1.21.1"}, {"profileId", id}});
    ASSERT_EQ(deps.size(), 1u);
    EXPECT_EQ(deps[0]["slug"], "fabric-api");

    const Json custom =
        ok("install_custom_mod", {{"profileId", id}, {"slug", "lithium"}, {"minecraftVersion", "1.21.1"}});
    // Lithium plus the Fabric API, which the fake catalogue makes a required dependency of each
    // other mod.
    EXPECT_EQ(custom["installed"].size(), 2u);
    EXPECT_EQ(ok("get_profile_custom_mods", {{"profileId", id}}).size(), 2u);

    const Json preset = ok("install_mod_preset", {{"profileId", id},
                                                  {"presetId", "performance"},
                                                  {"minecraftVersion", "1.21.1"},
                                                  {"modLoader", "fabric"}});
    // The report counts the preset's 8 mods although lithium and the Fabric API were already
    // there. The profile then holds 8 files and not 10, so the earlier two were not doubled.
    EXPECT_EQ(preset["installed"].size(), 8u);
    EXPECT_EQ(preset["skipped"], Json::array());
    EXPECT_EQ(preset["optimizationSettingsApplied"], false);

    const Json all = ok("get_installed_mods");
    EXPECT_EQ(all.size(), 8u);
    EXPECT_EQ(all[0]["profileId"], id);
    EXPECT_EQ(ok("get_profile_mod_files", {{"profileId", id}}).size(), 8u);

    const Json repaired = ok("repair_mod_preset_compatibility", {{"profileId", id},
                                                                 {"presetId", "performance"},
                                                                 {"minecraftVersion", "1.21.1"},
                                                                 {"modLoader", "fabric"}});
    EXPECT_EQ(repaired["repaired"], Json::array());
    // This was null before anything was installed. It now reports the Fabric API that came with
    // the mods.
    EXPECT_EQ(ok("update_fabric_components", {{"profileId", id}})["current_api_version"], "1.0.0");

    EXPECT_TRUE(ok("remove_custom_mod", {{"profileId", id}, {"slug", "lithium"}}).is_null());
    // One of the 8 jars is gone. The sodium jar goes next, under the name the fake builds as slug,
    // hyphen, release number and ".jar".
    EXPECT_EQ(ok("get_profile_mod_files", {{"profileId", id}}).size(), 7u);
    const Json updated = ok("remove_profile_mod_file", {{"profileId", id}, {"filename", "sodium-1.0.0.jar"}});
    EXPECT_EQ(updated["removedCoreMods"], Json::array({"sodium-1.0.0.jar"}));

    const stdfs::path jar = home.path() / "Downloads" / "Hand Made.jar";
    stdfs::create_directories(jar.parent_path());
    std::ofstream(jar) << skerry_test::fabric_jar("handmade", "1.0");
    // The slug comes from the file name without its extension, not from the "handmade" that the
    // jar was built with.
    EXPECT_EQ(ok("install_manual_mod", {{"profileId", id}, {"sourcePath", jar.string()}})["slug"],
              "Hand Made");
    // This path neither ends in .jar nor exists, and the answer is the message about choosing a
    // valid jar.
    EXPECT_EQ(error("install_manual_mod",
                    {{"profileId", id}, {"sourcePath", (home.path() / "nothing.zip").string()}}),
              "Choose a valid .jar mod file");

    EXPECT_TRUE(ok("clear_profile_mods", {{"profileId", id}}).is_null());
    // The list is empty even though a hand-picked jar was added after the preset, so clearing is
    // not limited to mods from Modrinth.
    EXPECT_EQ(ok("get_profile_mod_files", {{"profileId", id}}), Json::array());
    EXPECT_TRUE(ok("clear_mods").is_null());
    EXPECT_EQ(error("get_fabric_status", {{"profileId", "missing"}}), "Profile not found");

    // Checked at the end so that the log covers the API requests of the whole story. Downloads
    // from the CDN are logged separately and are not looked at here.
    for (const auto& r : modrinth.api.requests())
        EXPECT_EQ(r.header("user-agent"), "SkerryClient/1.3.14 (contact: local launcher)");
}

}  // namespace

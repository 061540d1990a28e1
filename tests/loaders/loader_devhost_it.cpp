// A new player's road through the development host: its own home, every service a loopback fake,
// Fabric and Forge listed, installed and checked, and a profile's loader prepared.
#include <gtest/gtest.h>

#include <fstream>

#include "installer_jar.hpp"
#include "loader_services.hpp"
#include "minecraft/mini_install.hpp"
#include "support/devhost_process.hpp"
#include "core/paths.hpp"
#include "runtimes/java.hpp"

namespace {

using namespace skerry_test::loaders;
namespace stdfs = std::filesystem;

// Runs the launcher as a separate process and talks to it in JSON, with one fake server behind
// every role that is set. SetUp writes the endpoint file, registers the routes and places a Java
// script before it starts the process, which is handed its settings at that moment. The single
// test then builds on its own steps: the Forge version it installs early is the one the profile
// reuses at the end.
class LoaderDevhost : public testing::Test {
  protected:
    void SetUp() override {
        auto& server = mini.server();
        const std::string base = server.base_url();
        const auto endpoints = home.path() / "endpoints.json";
        Json roles = Json::object();
        // No Java download role is redirected here, which is why SetUp puts a runtime in place
        // itself.
        for (const char* role : {"gameMeta", "libraries", "assets", "fabricMeta", "forgePromotions",
                                 "forgeMaven", "neoforgeMaven"})
            roles[role] = base;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the process starts.
        std::ofstream(endpoints) << roles.dump();

        server.serve_json(fabric_list_path("1.16.4"), fabric_loader_list("1.16.4", 2));
        server.serve_text(fabric_profile_path("1.16.4", "0.19.3"),
                          read_fixture("fabric-loader-0.15.11-1.20.1.json"));
        server.serve_json(kForgePromotions, {{"promos", {{"1.16.4-latest", "35.1.4"}}}});
        // The metadata lists 35.1.2 first, while the version command is expected to answer with
        // 35.1.4 first.
        server.serve_text(kForgeMetadata, maven_metadata("forge", {"1.16.4-35.1.2", "1.16.4-35.1.4"}));
        const std::string jar =
            installer_jar("install", "1.16.4-forge-35.1.4", read_fixture("1.20.1-47.4.9-version.json"));
        server.serve_text(forge_installer_path("1.16.4", "35.1.4"), jar);
        // The jar is compiled during the run, so its checksum is worked out from the same bytes
        // that are served and cannot be a fixed value.
        server.serve_text(forge_installer_path("1.16.4", "35.1.4") + ".sha1",
                          skerryclient_lib::digest::sha1_hex(jar));

        // The launcher's own runtime for the game's Java, as a first start would have left it.
        const auto paths = skerryclient_lib::paths::AppPaths::for_root(home.path() / "data" / "SkerryClient");
        // The root above has to match the folder the process works out from its home, or it would
        // not find this script.
        const auto java =
            skerryclient_lib::java::bundled_executable(paths, skerryclient_lib::java::required_major("1.16.4", "forge"));
        // Opening an ofstream creates no folders, so the parent has to exist first.
        stdfs::create_directories(java.parent_path());
        std::ofstream(java) << "#!/bin/sh\nexec java \"$@\"\n";
        stdfs::permissions(java, stdfs::perms::owner_all);

        auto started = devhost.start(home.path(), {{"SKERRYCLIENT_ENDPOINTS", endpoints.string()},
                                                   {"SKERRYCLIENT_CA_FILE", skerry_test::test_ca_file()}});
        // A fatal failure in SetUp makes gtest skip the test body, so no command is sent to a
        // process that did not start.
        ASSERT_TRUE(started) << started.error().message();
    }

    // Returns the whole answer, with "ok" beside "result", so the tests check "ok" before they
    // rely on the result.
    Json invoke(const std::string& command, const Json& args = Json::object()) {
        return devhost.invoke(command, args.dump(), 60);
    }

    skerry_test::minecraft::MiniInstall mini;
    skerry_test::minecraft::TempDir home;
    // Declared last and so destroyed first, while the home folder and the fake server it uses
    // still exist.
    testing_support::DevhostProcess devhost;
};

TEST_F(LoaderDevhost, ListInstallAndPrepareThroughTheRealProgram) {
    const Json mc = {{"minecraftVersion", "1.16.4"}};
    EXPECT_EQ(invoke("get_mod_loader_versions", {{"minecraftVersion", "1.16.4"}, {"modLoader", "forge"}}),
              Json({{"ok", true}, {"result", {"35.1.4", "35.1.2"}}}));
    // Listing versions must not install anything, so this is still false.
    EXPECT_EQ(invoke("is_forge_installed", mc), Json({{"ok", true}, {"result", false}}));

    auto forge = invoke("install_forge", mc);
    ASSERT_EQ(forge["ok"], true) << forge.dump();
    EXPECT_EQ(forge["result"], "35.1.4");
    EXPECT_EQ(invoke("is_forge_installed", mc), Json({{"ok", true}, {"result", true}}));

    auto fabric =
        invoke("install_fabric_version", {{"minecraftVersion", "1.16.4"}, {"loaderVersion", "LATEST"}});
    ASSERT_EQ(fabric["ok"], true) << fabric.dump();
    EXPECT_EQ(fabric["result"], "0.19.3");
    EXPECT_EQ(invoke("is_mod_loader_version_installed",
                     {{"minecraftVersion", "1.16.4"}, {"modLoader", "FABRIC"}, {"loaderVersion", "0.19.3"}}),
              Json({{"ok", true}, {"result", true}}));

    // The profile names 35.1.4, which install_forge has already put on disk, so preparing it has
    // nothing left to install.
    auto profile = invoke("create_profile", {{"name", "Forge world"},
                                             {"version", "1.16.4"},
                                             {"javaPath", ""},
                                             {"memory", 2048},
                                             {"modLoader", "forge"},
                                             {"loaderVersion", "35.1.4"}});
    ASSERT_EQ(profile["ok"], true) << profile.dump();
    auto prepared = invoke("prepare_profile_mod_loader", {{"profileId", profile["result"]["id"]}});
    ASSERT_EQ(prepared["ok"], true) << prepared.dump();
    // The answer repeats the version set in the profile. Parsing the expected text makes its line
    // break and spacing irrelevant.
    EXPECT_EQ(prepared["result"], Json::parse(R"({"installed":true,"loader":"forge","loaderVersion":"35.1.4",
                                                  "minecraftVersion":"1.16.4","reused":true})"));
    // One download covers both the install and the later prepare.
    EXPECT_EQ(mini.server().count(forge_installer_path("1.16.4", "35.1.4")), 1u);
}

}  // namespace

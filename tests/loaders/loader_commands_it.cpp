// The mod-loader commands through the real dispatcher, against loopback fakes of the loader services.
#include <fstream>
#include <future>
#include <thread>

#include "commands/command_fixture.hpp"
#include "core/profiles.hpp"
#include "installer_jar.hpp"
#include "loader_services.hpp"
#include "minecraft/mini_install.hpp"
#include "runtimes/java.hpp"
#include "transfer/transfer_control.hpp"

namespace {

using namespace skerry_test::loaders;
using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

class LoaderCommands : public commands_test::CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        game = home.path() / "game";
        std::ofstream(state->paths.settings_file) << Json{{"gameDirectory", game.string()}}.dump();
        // The list runs from 0.19.3 down to 0.19.0, but only 0.19.3 has a profile served, so
        // installing another version would find nothing to fetch.
        server().serve_json(fabric_list_path("1.20.1"), fabric_loader_list("1.20.1", 4));
        // The body is a fixture of another loader version. The installed folder is still expected
        // to carry 0.19.3, the version asked for.
        server().serve_text(fabric_profile_path("1.20.1", "0.19.3"),
                            read_fixture("fabric-loader-0.15.11-1.20.1.json"));
    }

    skerry_test::FakeServer& server() { return services.server(); }

    // Creates the profile directly through profiles::create, without a command. A failure marks
    // the test as failed and returns an empty id, so the caller goes on and its own checks fail
    // too.
    std::string make_profile(const char* loader, std::optional<std::string> loader_version = {}) {
        skerryclient_lib::profiles::NewProfile request;
        request.name = std::string("P ") + loader;
        request.version = "1.20.1";
        request.java_path = "";
        request.memory = 2048;
        request.mod_loader = loader;
        request.loader_version = std::move(loader_version);
        auto created = skerryclient_lib::profiles::create(state->paths, request);
        // gtest evaluates the streamed text only when the check fails, so error() is not called on
        // a successful result.
        EXPECT_TRUE(created) << created.error().message();
        return created ? created->id : std::string();
    }

    LoaderServices services;
    stdfs::path game;
};

TEST_F(LoaderCommands, VersionListsAnswerInTheServicesOrder) {
    auto fabric = call("get_mod_loader_versions", {{"minecraftVersion", "1.20.1"}, {"modLoader", "Fabric"}});
    ASSERT_TRUE(fabric.ok) << fabric.error();
    EXPECT_EQ(fabric.value(), Json::parse(R"(["0.19.3","0.19.2","0.19.1","0.19.0"])"));
    EXPECT_EQ(
        call("get_mod_loader_versions", {{"minecraftVersion", "1.20.1"}, {"modLoader", "NONE"}}).value(),
        Json::array());
    // This command ignores case but does not trim: the leading space makes the name unknown, and
    // the message repeats it as given, hence the two spaces after the colon.
    auto spaced = call("get_mod_loader_versions", {{"minecraftVersion", "1.20.1"}, {"modLoader", " fabric"}});
    EXPECT_FALSE(spaced.ok);
    EXPECT_EQ(spaced.error(), "Unknown mod loader:  fabric");
}

TEST_F(LoaderCommands, FabricInstallsAnswerTheVersionAndTheInstalledChecksSeeIt) {
    EXPECT_EQ(call("is_fabric_installed", {{"minecraftVersion", "1.20.1"}}).value(), false);
    auto first = call("install_fabric", {{"minecraftVersion", "1.20.1"}});
    ASSERT_TRUE(first.ok) << first.error();
    EXPECT_EQ(first.value(), "0.19.3");
    // Each of these spellings resolves to 0.19.3, which is already installed. After four installs
    // in all, the profile must still have been fetched just once.
    for (const char* version : {"latest", "LATEST", " "}) {
        auto again =
            call("install_fabric_version", {{"minecraftVersion", "1.20.1"}, {"loaderVersion", version}});
        ASSERT_TRUE(again.ok) << again.error();
        EXPECT_EQ(again.value(), "0.19.3");
    }
    EXPECT_EQ(server().count(fabric_profile_path("1.20.1", "0.19.3")), 1u);
    EXPECT_TRUE(stdfs::is_regular_file(
        game / "versions/fabric-loader-0.19.3-1.20.1/fabric-loader-0.19.3-1.20.1.json"));

    EXPECT_EQ(call("is_fabric_installed", {{"minecraftVersion", "1.20.1"}}).value(), true);
    EXPECT_EQ(call("is_forge_installed", {{"minecraftVersion", "1.20.1"}}).value(), false);
    EXPECT_EQ(call("is_neoforge_installed", {{"minecraftVersion", "1.20.1"}}).value(), false);
    auto installed = [&](Json args) { return call("is_mod_loader_version_installed", args).value(); };
    EXPECT_EQ(
        installed({{"minecraftVersion", "1.20.1"}, {"modLoader", "Fabric"}, {"loaderVersion", "0.19.3"}}),
        true);
    // A null version asks for any installed version, so 0.19.3 satisfies it, while the exact
    // 0.19.2 below does not.
    EXPECT_EQ(
        installed({{"minecraftVersion", "1.20.1"}, {"modLoader", "fabric"}, {"loaderVersion", nullptr}}),
        true);
    EXPECT_EQ(
        installed({{"minecraftVersion", "1.20.1"}, {"modLoader", "fabric"}, {"loaderVersion", "0.19.2"}}),
        false);
    // A version that tries to climb out of its folder gives a plain false here and no error,
    // unlike the install command, which refuses it with a message.
    EXPECT_EQ(
        installed({{"minecraftVersion", "1.20.1"}, {"modLoader", "forge"}, {"loaderVersion", "../../x"}}),
        false);
    EXPECT_EQ(call("get_transfer_status").value()["cancelled"], false);
}

TEST_F(LoaderCommands, VersionedInstallsNeedTheirVersionArgument) {
    auto missing = call("install_forge_version", {{"minecraftVersion", "1.20.1"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error(),
              "invalid args `loaderVersion` for command `install_forge_version`: "
              "command install_forge_version missing required key loaderVersion");
    auto unsafe =
        call("install_neoforge_version", {{"minecraftVersion", "1.20.1"}, {"loaderVersion", "../x"}});
    EXPECT_FALSE(unsafe.ok);
    EXPECT_EQ(unsafe.error(), "Loader version is not a valid folder name");
    // The refusal has to come before anything is written, so not even the versions folder may
    // exist.
    EXPECT_FALSE(stdfs::exists(game / "versions"));
}

TEST_F(LoaderCommands, PreparingAProfileInstallsItsLoaderOnceThenReusesIt) {
    const std::string id = make_profile("Fabric");
    auto fresh = call("prepare_profile_mod_loader", {{"profileId", id}});
    ASSERT_TRUE(fresh.ok) << fresh.error();
    // Comparing the dumped text pins the key order and the nulls as well as the values.
    EXPECT_EQ(
        fresh.value().dump(),
        R"({"installed":true,"loader":"fabric","loaderVersion":"0.19.3","minecraftVersion":"1.20.1","reused":false})");
    // Empties the log so that the last check sees only the second call, which must be answered
    // from disk.
    server().clear_log();
    auto reused = call("prepare_profile_mod_loader", {{"profileId", id}});
    ASSERT_TRUE(reused.ok) << reused.error();
    // On reuse, loaderVersion repeats the profile's own setting, which is null here, and not the
    // 0.19.3 found on disk.
    EXPECT_EQ(
        reused.value().dump(),
        R"({"installed":true,"loader":"fabric","loaderVersion":null,"minecraftVersion":"1.20.1","reused":true})");
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(LoaderCommands, PreparingVanillaOrAnUnknownLoader) {
    auto vanilla = call("prepare_profile_mod_loader", {{"profileId", make_profile("None")}});
    ASSERT_TRUE(vanilla.ok) << vanilla.error();
    EXPECT_EQ(
        vanilla.value().dump(),
        R"({"installed":true,"loader":"vanilla","loaderVersion":null,"minecraftVersion":"1.20.1","reused":true})");
    // The loader name is trimmed and lower-cased before it is judged, so the message says "quilt"
    // without the space or the capital.
    auto quilt = call("prepare_profile_mod_loader", {{"profileId", make_profile(" Quilt")}});
    EXPECT_FALSE(quilt.ok);
    EXPECT_EQ(quilt.error(), "Unsupported mod loader: quilt");
    auto nobody = call("prepare_profile_mod_loader", {{"profileId", "no-such-profile"}});
    EXPECT_FALSE(nobody.ok);
    EXPECT_EQ(nobody.error(), "Profile not found");
    // All three answers, the vanilla success and both errors, must be reached without asking a
    // service.
    EXPECT_TRUE(server().requests().empty());
}

}  // namespace

namespace {

// Forge through the dispatcher: the vanilla base from the mini install, the installer compiled here.
class ForgeCommands : public commands_test::CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        std::ofstream(state->paths.settings_file) << Json{{"gameDirectory", mini.game_dir().string()}}.dump();
    }

    // The launcher's own runtime of that major: a script that notes its arguments, then runs the
    // machine's JDK.
    stdfs::path stage_runtime(std::uint32_t major) {
        // Placing the script at the path the launcher uses for its own Java makes it count as an
        // installed runtime, so no download is needed.
        const auto java = skerryclient_lib::java::bundled_executable(state->paths, major);
        // Each run overwrites "used", so the note holds the arguments of the last run only. The
        // exec replaces the shell with java under the same pid, so ending that process ends the
        // installer itself and leaves no orphan behind a dead shell.
        write_bytes(java, "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/used\"\nexec java \"$@\"\n");
        stdfs::permissions(java, stdfs::perms::owner_all);
        return java;
    }

    // Must stay above services: members are built in the order they are declared, and services
    // takes this object's server and address in its initialiser.
    skerry_test::minecraft::MiniInstall mini;
    LoaderServices services{&mini.server(),
                            {{"gameMeta", mini.server().base_url()},
                             {"libraries", mini.server().base_url()},
                             {"assets", mini.server().base_url()}}};
};

TEST_F(ForgeCommands, CancelTransferEndsAHungInstaller) {
    stage_runtime(skerryclient_lib::java::required_major("1.16.4", "forge"));
    // In "hang" mode the installer writes installer-ran.txt and then sleeps, which gives the test
    // a sign that the process is running.
    services.serve_installer(forge_installer_path("1.16.4", "35.1.4"),
                             installer_jar("hang", "1.16.4-forge-35.1.4"));
    // The answer cannot come before the cancel, so this keeps the future; call would block here.
    auto pending =
        host->invoke("install_forge_version", {{"minecraftVersion", "1.16.4"}, {"loaderVersion", "35.1.4"}});
    const auto marker = mini.game_dir() / "installer-ran.txt";
    // Waits at most 600 times 50 ms, about 30 seconds, and stops as soon as the marker appears.
    // Cancelling earlier could hit the download instead of the running installer.
    for (int i = 0; i < 600 && !stdfs::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(stdfs::exists(marker)) << "the installer never started";
    ASSERT_TRUE(call("cancel_transfer").ok);
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto answer = pending.get();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), "Transfer cancelled");
    // The cancel must not stick, or it could affect the next transfer.
    EXPECT_EQ(call("get_transfer_status").value()["cancelled"], false);
    EXPECT_FALSE(call("is_forge_installed", {{"minecraftVersion", "1.16.4"}}).value().get<bool>());
    // The cancelled install also has to clear up its temporary files.
    EXPECT_TRUE(stdfs::is_empty(state->paths.temp_dir));
}

TEST_F(ForgeCommands, TheInstallerRunsWithTheLaunchersRuntimeForTheGamesJava) {
    const auto major = skerryclient_lib::java::required_major("1.16.4", "forge");
    const auto java = stage_runtime(major);
    // The other majors get the same working script, so a wrong choice would still install without
    // error and only the notes could reveal it.
    for (std::uint32_t other : {8u, 17u, 21u, 25u})
        if (other != major) stage_runtime(other);
    const std::string jar =
        installer_jar("install", "1.16.4-forge-35.1.4", read_fixture("1.20.1-47.4.9-version.json"));
    services.serve_installer(forge_installer_path("1.16.4", "35.1.4"), jar);

    auto answer =
        call("install_forge_version", {{"minecraftVersion", "1.16.4"}, {"loaderVersion", "35.1.4"}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value(), "35.1.4");
    // Since the note keeps the last run only, starting the installer has to be the final use of
    // this runtime.
    const std::string used = read_bytes(java.parent_path() / "used");
    EXPECT_TRUE(used.starts_with("-jar ")) << used;
    EXPECT_NE(used.find("forge-1.16.4-35.1.4-installer.jar --installClient " + mini.game_dir().string()),
              std::string::npos)
        << used;
    for (std::uint32_t other : {8u, 17u, 21u, 25u}) {
        if (other == major) continue;
        const auto note = skerryclient_lib::java::bundled_executable(state->paths, other).parent_path() / "used";
        // Other runtimes may be asked their version, never to run the installer.
        if (stdfs::exists(note)) {
            EXPECT_EQ(read_bytes(note).find("-jar"), std::string::npos) << other;
        }
    }
}

TEST_F(ForgeCommands, WithoutTheRuntimeTheInstallDownloadsItFirst) {
    // A server of its own keeps the Java requests apart from the game and Forge ones. It has no
    // routes, so the runtime download fails and the install must fail with it.
    skerry_test::FakeServer adoptium;
    const std::string base = mini.server().base_url();
    skerry_test::EndpointsOverride over{{{"gameMeta", base},
                                         {"libraries", base},
                                         {"assets", base},
                                         {"forgePromotions", base},
                                         {"forgeMaven", base},
                                         {"adoptiumApi", adoptium.base_url()}}};
    const std::string jar =
        installer_jar("install", "1.16.4-forge-35.1.4", read_fixture("1.20.1-47.4.9-version.json"));
    services.serve_installer(forge_installer_path("1.16.4", "35.1.4"), jar);

    auto answer =
        call("install_forge_version", {{"minecraftVersion", "1.16.4"}, {"loaderVersion", "35.1.4"}});
    EXPECT_FALSE(answer.ok);
    ASSERT_FALSE(adoptium.requests().empty()) << "no runtime was asked for";
    // Minecraft 1.16.4 needs Java 8, and the first request must already ask for that major.
    EXPECT_NE(adoptium.requests().front().path.find("/8/"), std::string::npos) << adoptium.requests().front().path;
    // The installer jar is served and would write this file if it ran, so its absence shows that
    // the install stopped at the missing runtime.
    EXPECT_FALSE(stdfs::exists(mini.game_dir() / "versions" / "1.16.4-forge-35.1.4" / "1.16.4-forge-35.1.4.json"));
}

}  // namespace

// Installing Fabric, Forge and NeoForge against loopback fakes; Forge and NeoForge through an
// installer JAR compiled here and run by the machine's JDK.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <future>
#include <thread>

#include "installer_jar.hpp"
#include "loader_services.hpp"
#include "loaders/install.hpp"
#include "minecraft/mini_install.hpp"
#include "transfer/transfer_control.hpp"

namespace {

namespace tc = skerryclient_lib::transfer_control;
namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using namespace skerry_test::loaders;
using skerryclient_lib::loaders::install;
using skerryclient_lib::loaders::InstallOptions;

constexpr const char* kMc = skerry_test::minecraft::kMiniVersion;  // the vanilla base the fake serves
constexpr const char* kForge = "35.1.4";
// The profile folder the installer creates: Minecraft version, `-forge-`, Forge version. It has to
// stay in step with kMc and kForge, as do the paths below that spell out 1.16.4.
constexpr const char* kForgeId = "1.16.4-forge-35.1.4";
constexpr const char* kNeo = "21.1.248";

// Gives each test its own fake server, game folder and application root, since gtest builds a new
// fixture object per test. The helpers serve an installer, run an install and look for what it
// left behind: the profile, the installer's marker file and anything in the temporary folder.
class LoaderInstall : public testing::Test {
  protected:
    void SetUp() override {
        // The folders must exist before a test body runs: temp_is_empty relies on stdfs::is_empty,
        // which throws for a missing path.
        ASSERT_TRUE(paths.ensure());
        // Transfer state sits behind free functions and not in the fixture, so it is opened and
        // closed around each test; otherwise one test's cancel or byte counts could carry over
        // into the next.
        tc::open();
    }
    void TearDown() override { tc::close(); }

    skerry_test::FakeServer& server() { return mini.server(); }
    const stdfs::path& game() const { return mini.game_dir(); }
    // The id names both the folder and the file in it, as in versions/1.16.4/1.16.4.json.
    stdfs::path profile_file(const std::string& id) const {
        return game() / "versions" / id / (id + ".json");
    }
    // Written by the fake installer when it runs, so its absence proves that the installer was
    // never started.
    stdfs::path ran_marker() const { return game() / "installer-ran.txt"; }
    bool temp_is_empty() const { return stdfs::is_empty(paths.temp_dir); }

    // Without `sha1` the tests expect the checksum to match; a given text stands in for the digest
    // to provoke a failure.
    void serve_forge(const std::string& jar, std::optional<std::string> sha1 = {}) {
        services.serve_installer(forge_installer_path(kMc, kForge), jar, std::move(sha1));
    }
    // `mode` selects how the fake installer behaves: install, fail, nothing or hang. The profile
    // inside was made for another Minecraft version, which does no harm because the tests only
    // compare its bytes.
    std::string forge_jar(const std::string& mode = "install") {
        return installer_jar(mode, kForgeId, read_fixture("1.20.1-47.4.9-version.json"));
    }
    skerryclient_lib::Result<std::string> install_forge(const InstallOptions& options = {}) {
        return install(paths, game(), kMc, "forge", std::string(kForge), options);
    }

    // Declared first because `services` keeps to this object's server: members are built in this
    // order and destroyed in reverse, so the server is there before its user and goes after it.
    skerry_test::minecraft::MiniInstall mini;
    // All three service addresses lead to the loopback server, so these requests stay on the
    // machine.
    LoaderServices services{&mini.server(),
                            {{"gameMeta", mini.server().base_url()},
                             {"libraries", mini.server().base_url()},
                             {"assets", mini.server().base_url()}}};
    // `paths` is derived from this folder, so it too has to be declared before its user.
    skerry_test::minecraft::TempDir home;
    skerryclient_lib::paths::AppPaths paths =
        skerryclient_lib::paths::AppPaths::for_root(home.path() / "root");
};

TEST_F(LoaderInstall, FabricLatestWritesTheProfileAsServedAndRecordsIt) {
    const std::string profile = read_fixture("fabric-loader-0.15.11-1.20.1.json");
    server().serve_json(fabric_list_path("1.20.1"), fabric_loader_list("1.20.1", 5));
    server().serve_text(fabric_profile_path("1.20.1", "0.19.3"), profile, "application/json");

    // The odd spelling is the point: the loader name is trimmed and lower-cased, and `Latest` is
    // recognised in any case, then settled to a version from the served list.
    auto got = install(paths, game(), "1.20.1", " FABRIC ", std::string("Latest"));
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, "0.19.3");
    // The body served belongs to loader 0.15.11 but must be stored byte for byte under 0.19.3: the
    // folder follows the settled version, not the content.
    EXPECT_EQ(read_bytes(profile_file("fabric-loader-0.19.3-1.20.1")), profile);
    // Both counters equal the profile's size, so the request for the version list is not counted
    // as transferred data.
    EXPECT_EQ(tc::status().downloaded, profile.size());
    EXPECT_EQ(tc::status().total, profile.size());

    auto record = Json::parse(read_bytes(game() / "cache/loaders/fabric/1.20.1/0.19.3.json"));
    EXPECT_EQ(record["loader"], "fabric");
    EXPECT_EQ(record["loaderVersion"], "0.19.3");
    EXPECT_EQ(record["minecraftVersion"], "1.20.1");
    // The offset +00:00 means the time is recorded in UTC.
    EXPECT_TRUE(record["installedAt"].get<std::string>().ends_with("+00:00"));
    EXPECT_FALSE(stdfs::exists(game() / "launcher_profiles.json"));

    // Installed: no request, the record is written again.
    server().clear_log();
    // Removing the record first lets the last check tell a rewritten record from one that was
    // merely left in place.
    stdfs::remove(game() / "cache/loaders/fabric/1.20.1/0.19.3.json");
    EXPECT_EQ(install(paths, game(), "1.20.1", "fabric", std::string("0.19.3")).value(), "0.19.3");
    EXPECT_TRUE(server().requests().empty());
    EXPECT_TRUE(stdfs::exists(game() / "cache/loaders/fabric/1.20.1/0.19.3.json"));
}

TEST_F(LoaderInstall, FabricProfilesThatCannotBeLaunchedAreRefused) {
    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    // The second body is JSON cut short. The third parses but has an empty main class. The fourth
    // is an array that contains the word mainClass, so finding the text is not enough: it has to
    // be a key of an object.
    const std::vector<Case> cases = {
        {404, "", "Fabric launcher profile download failed"},
        {200, "{\"id\": \"x\"", "Fabric returned an invalid launcher profile"},
        {200, R"({"id":"x","mainClass":""})", "Fabric launcher profile is missing its main class"},
        {200, R"(["mainClass"])", "Fabric launcher profile is missing its main class"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        server().route(
            "GET", fabric_profile_path("1.20.1", "0.15.11"),
            [&](const skerry_test::RecordedRequest&) { return skerry_test::reply(c.status, c.body); });
        auto got = install(paths, game(), "1.20.1", "fabric", std::string("0.15.11"));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), c.error);
        // A refused profile must not stay on disk, because an installed one is accepted without
        // any request, as the test above shows.
        EXPECT_FALSE(stdfs::exists(profile_file("fabric-loader-0.15.11-1.20.1")));
    }
}

// No version and a blank one both mean the newest, which an empty list cannot supply. Vanilla
// without a version fails at that same step; only with an explicit version does it get as far as
// the unsupported loader error.
TEST_F(LoaderInstall, NoVersionToSettleAndUnknownLoaders) {
    server().serve_json(fabric_list_path("1.20.1"), Json::array());
    EXPECT_EQ(install(paths, game(), "1.20.1", "fabric", std::nullopt).error().message(),
              "No fabric version is available for Minecraft 1.20.1");
    EXPECT_EQ(install(paths, game(), "1.20.1", "fabric", std::string(" ")).error().message(),
              "No fabric version is available for Minecraft 1.20.1");
    EXPECT_EQ(install(paths, game(), "1.20.1", "Vanilla", std::nullopt).error().message(),
              "No vanilla version is available for Minecraft 1.20.1");
    EXPECT_EQ(install(paths, game(), "1.20.1", "vanilla", std::string("1")).error().message(),
              "Unsupported mod loader: vanilla");
}

TEST_F(LoaderInstall, VersionsThatAreNotOneFolderNameAreRefusedBeforeAnything) {
    server().clear_log();
    // The version becomes part of folder names under the game folder, so separators and dot names
    // could lead out of it. The backslash is refused as well, although it is no separator on Linux
    // or macOS.
    for (const char* version : {"../x", "a/b", "..", ".", "a\\b"}) {
        SCOPED_TRACE(version);
        for (const char* loader : {"fabric", "forge", "neoforge"})
            EXPECT_EQ(install(paths, game(), kMc, loader, std::string(version)).error().message(),
                      "Loader version is not a valid folder name");
    }
    EXPECT_EQ(install(paths, game(), "../1.16.4", "forge", std::string(kForge)).error().message(),
              "Minecraft version is not a valid folder name");
    // An empty name is refused too: it would add no folder level of its own to the path.
    EXPECT_EQ(install(paths, game(), "", "fabric", std::string("0.1")).error().message(),
              "Minecraft version is not a valid folder name");
    EXPECT_TRUE(server().requests().empty());
    // Together with the empty request log this shows that the check comes before the vanilla base
    // is installed, which would have filled this folder.
    EXPECT_TRUE(stdfs::is_empty(game()));
}

TEST_F(LoaderInstall, ForgeLatestInstallsTheBaseThenRunsTheCheckedInstaller) {
    // With no version given, the promotions list decides: the entry 1.16.4-recommended yields
    // 35.1.4.
    server().serve_json(kForgePromotions, {{"promos", {{"1.16.4-recommended", kForge}}}});
    serve_forge(forge_jar());

    auto got = install(paths, game(), kMc, "Forge", std::nullopt);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, kForge);
    EXPECT_EQ(read_bytes(profile_file(kForgeId)), read_fixture("1.20.1-47.4.9-version.json"));
    EXPECT_TRUE(stdfs::is_regular_file(game() / "versions/1.16.4/1.16.4.jar"));  // the vanilla base

    // The installer saw launcher_profiles.json and its four arguments; we created it, so it is gone.
    const std::string ran = read_bytes(ran_marker());
    EXPECT_NE(ran.find("\nprofiles\n--installClient " + game().string() + "\n"), std::string::npos) << ran;
    EXPECT_FALSE(stdfs::exists(game() / "launcher_profiles.json"));
    EXPECT_TRUE(temp_is_empty());
    EXPECT_TRUE(stdfs::exists(game() / "cache/loaders/forge/1.16.4/35.1.4.json"));
    EXPECT_EQ(server().count(forge_installer_path(kMc, kForge) + ".sha1"), 1u);
}

// The installer needs this file, so an install creates it if it is missing and removes it
// afterwards. One that was already there belongs to the user and must come through byte for byte.
TEST_F(LoaderInstall, AnExistingLauncherProfilesFileIsKept) {
    const std::string mine = R"({"profiles":{"mine":{"name":"Mine"}},"selectedUser":{}})";
    write_bytes(game() / "launcher_profiles.json", mine);
    serve_forge(forge_jar());
    ASSERT_TRUE(install_forge()) << "install failed";
    EXPECT_EQ(read_bytes(game() / "launcher_profiles.json"), mine);
}

TEST_F(LoaderInstall, NeoForgeRunsItsInstallerFromTheNeoForgeRepository) {
    const std::string version = read_fixture("21.1.248-version.json");
    // Unlike Forge, neither the installer path nor the profile id contains the Minecraft version;
    // 21.1.248 alone identifies both.
    services.serve_installer(neoforge_installer_path(kNeo),
                             installer_jar("install", "neoforge-21.1.248", version));
    auto got = install(paths, game(), kMc, "neoforge", std::string(kNeo));
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(read_bytes(profile_file("neoforge-21.1.248")), version);
    EXPECT_FALSE(stdfs::exists(game() / "launcher_profiles.json"));
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(LoaderInstall, AnInstallerWithAWrongOrMissingDigestNeverRuns) {
    struct Case {
        std::string sha1;
        std::string error;
    };
    // Forty zeros are a well-formed digest that differs from the JAR's, so this is a mismatch. An
    // absent file and a text that is no digest leave nothing to compare with and give the other
    // error. In all three cases the installer must not run.
    for (const Case& c : {Case{std::string(40, '0'), "The forge installer checksum did not match"},
                          Case{"", "The forge installer checksum could not be verified"},
                          Case{"not a digest", "The forge installer checksum could not be verified"}}) {
        SCOPED_TRACE(c.sha1);
        // The request count below is meant per round, so the log starts empty each time.
        server().clear_log();
        serve_forge(forge_jar(), c.sha1);
        // This has to follow serve_forge, since it replaces the checksum answer set up there with
        // a 404.
        if (c.sha1.empty())
            server().route("GET", forge_installer_path(kMc, kForge) + ".sha1",
                           [](const auto&) { return skerry_test::reply(404, ""); });
        auto got = install_forge();
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), c.error);
        // One request for the JAR: a failed check ends the install and does not download it again.
        EXPECT_EQ(server().count(forge_installer_path(kMc, kForge)), 1u);
        EXPECT_FALSE(stdfs::exists(ran_marker()));
        EXPECT_FALSE(stdfs::exists(profile_file(kForgeId)));
        EXPECT_TRUE(temp_is_empty());
        EXPECT_FALSE(stdfs::exists(game() / "launcher_profiles.json"));
    }
}

TEST_F(LoaderInstall, AMissingInstallerLeavesNothingOfOursBehind) {
    // No installer is served in this test, so the fake answers 404 for it. The vanilla base is
    // installed before that download, which is why it is present afterwards.
    auto got = install_forge();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(),
              "HTTP status 404 for " + server().url(forge_installer_path(kMc, kForge)));
    EXPECT_TRUE(stdfs::is_regular_file(game() / "versions/1.16.4/1.16.4.jar"));  // the base stays installed
    EXPECT_FALSE(stdfs::exists(game() / "launcher_profiles.json"));
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(LoaderInstall, AFailingInstallerReportsItsOutput) {
    serve_forge(forge_jar("fail"));
    // The message takes its reason from standard output, where this installer prints it.
    EXPECT_EQ(install_forge().error().message(), "forge installer failed: Processor failed on stdout only");
    EXPECT_TRUE(temp_is_empty());

    // Here the installer finishes without an error but writes no profile. The profile on disk
    // decides, not the exit code alone.
    serve_forge(forge_jar("nothing"));
    EXPECT_EQ(
        install_forge().error().message(),
        "forge installer completed but the launcher profile for Minecraft 1.16.4 (35.1.4) was not created");
}

TEST_F(LoaderInstall, AJavaThatCannotStartIsReported) {
    serve_forge(forge_jar());
    InstallOptions options;
    // The callback replaces the search for a Java runtime. It succeeds with a path to nothing, so
    // the failure comes only when the process is started.
    options.java = [](std::string_view, std::string_view) -> skerryclient_lib::Result<stdfs::path> {
        return stdfs::path("/nonexistent/bin/java");
    };
    auto got = install_forge(options);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "Could not start the forge installer");
    EXPECT_TRUE(temp_is_empty());
}

// Signal 0 delivers nothing and only tests whether the process exists. A child that has ended but
// was not yet waited for still exists, so a true result means it was reaped as well.
bool process_gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Polls for up to 600 × 50 ms = 30 s, since a JVM has to start first. The extra pause lets the
// installer finish writing after the file appears. stol reads the number at the start of the
// marker and ignores the lines after it.
pid_t wait_for_installer_pid(const stdfs::path& marker) {
    for (int i = 0; i < 600 && !stdfs::exists(marker); ++i) std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(50ms);
    return static_cast<pid_t>(std::stol(read_bytes(marker)));
}

TEST_F(LoaderInstall, AHungInstallerEndsOnCancel) {
    serve_forge(forge_jar("hang"));
    // The install blocks until the installer ends, so it needs its own thread. Without
    // std::launch::async the call could be deferred until get(), and no installer would ever start
    // while the test waits for its pid.
    auto pending = std::async(std::launch::async, [&] { return install_forge(); });
    const pid_t pid = wait_for_installer_pid(ran_marker());
    // Proves the process is alive before the cancel; without this the check afterwards would also
    // pass for one that had ended by itself.
    ASSERT_FALSE(process_gone(pid));
    tc::cancel();
    // get() would block for as long as the install runs, so the time bound is checked first.
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    auto got = pending.get();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "Transfer cancelled");
    EXPECT_TRUE(process_gone(pid));  // killed and reaped
    EXPECT_TRUE(temp_is_empty());
    EXPECT_FALSE(stdfs::exists(game() / "launcher_profiles.json"));
}

TEST_F(LoaderInstall, AHungInstallerEndsAtTheTimeLimit) {
    serve_forge(forge_jar("hang"));
    InstallOptions options;
    // Long enough for the JVM to start and write its pid, which the last check reads. The error
    // gives the limit in milliseconds, hence 3000.
    options.installer_time_limit = 3s;
    auto got = install_forge(options);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "The forge installer did not finish within 3000 ms");
    // The install has already returned, so this only reads the pid left in the marker and checks
    // that the installer did not outlive the call.
    EXPECT_TRUE(process_gone(wait_for_installer_pid(ran_marker())));
}

}  // namespace

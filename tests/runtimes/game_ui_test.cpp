// The companion JAR of each target, the web runtime staging and the per-profile preparation,
// over scratch resource folders (no network: the cases here never reach Modrinth).
#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "core/profiles.hpp"
#include "core/slugify.hpp"
#include "runtime_fixtures.hpp"
#include "runtimes/companion.hpp"
#include "runtimes/game_ui.hpp"
#include "runtimes/webosr.hpp"

namespace companion = skerryclient_lib::companion;
namespace paths = skerryclient_lib::paths;
namespace digest = skerryclient_lib::digest;
using namespace runtimes_test;

namespace {

// Keeps two separate trees: home holds the launcher's own folders, and resources holds what the
// build would ship. A test fills one or both, runs an install, prepare or staging function over
// them, and then looks at the report and the files left behind. The installed JAR and its marker
// belong to one target, Fabric 1.21.4.
class GameUi : public ::testing::Test {
protected:
    // The launcher folders have to exist before a test writes into them. ASSERT stops the setup
    // when they cannot be made, so no test body runs on a half-built tree.
    void SetUp() override {
        app = paths::AppPaths::for_root(home.path() / "root");
        ASSERT_TRUE(app.ensure());
        target = *companion::find_target(companion::parse_targets(companion::builtin_targets_document()), "1.21.4", "fabric");
    }
    // Puts a valid companion JAR where the installer looks for the shipped one. A different salt
    // gives a JAR with other bytes and the same mod id, which is how a hosted patch is told apart
    // from the resource.
    stdfs::path resource_jar(const std::string& salt = "resource") {
        return write_mod_jar(companion::resource_jar(resources.path(), target), "skerryclient_presence", salt);
    }
    stdfs::path installed() const { return companion::installed_jar(app, target); }
    stdfs::path marker() const { return companion::target_marker(app, target); }
    std::string installed_salt() const { return skerry_test::read_file(installed()); }
    // Lays out the smallest web runtime that staging accepts: one data file under resources and
    // the four libraries under bin. Each library contains its own file name as text, which gives
    // it a known size that the staging test relies on.
    void stage_webosr_source() {
        const auto src = companion::webosr_source(resources.path());
        stdfs::create_directories(src / "resources");
        resources.write("resources/webosr/macos-x64/resources/icudt.dat", "icu");
        for (const char* lib : {"libUltralight.dylib", "libUltralightCore.dylib", "libWebCore.dylib", "libAppCore.dylib"})
            resources.write(std::string("resources/webosr/macos-x64/bin/") + lib, lib);
    }

    skerry_test::ScratchDir home;
    skerry_test::ScratchDir resources;
    // Empty until SetUp fills it, because the root depends on the scratch folder's path.
    paths::AppPaths app;
    companion::CompanionTarget target;
};

// The keep-or-replace rule: what is installed, what the marker says, and whether it is kept.
struct KeepCase {
    // Also becomes the last part of the test name, where GoogleTest allows just letters, digits
    // and underscores.
    const char* what;
    const char* installed;  // "resource", "other", "corrupt" or "none"
    const char* marker;     // "none", "installed" (digest of the installed JAR) or "stale"
    // True means that the installed bytes are the same before and after the call.
    bool kept;
};

// GameUi already derives from ::testing::Test, so the parameter comes through WithParamInterface.
// Using TestWithParam would bring in a second Test base.
class KeepOrReplace : public GameUi, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(KeepOrReplace, FollowsTheDigestAndTheMarker) {
    const auto& c = GetParam();
    const auto source = resource_jar();
    // Neither copy_file nor ofstream creates missing folders, so the parent has to be there before
    // the installed JAR or the marker is written.
    stdfs::create_directories(installed().parent_path());
    const std::string kind = c.installed;
    if (kind == "resource") stdfs::copy_file(source, installed());
    if (kind == "other") write_mod_jar(installed(), "skerryclient_presence", "hosted patch");
    if (kind == "corrupt") std::ofstream(installed()) << "not a zip";
    // Taken before the install, so that a kept JAR can be compared byte for byte. It is empty when
    // nothing is installed.
    const std::string before = stdfs::exists(installed()) ? skerry_test::read_file(installed()) : "";
    const std::string m = c.marker;
    // The space and the newline around the digest are deliberate: a marker has to match after
    // trimming.
    if (m == "installed") std::ofstream(marker()) << " " << digest::sha256_hex(before) << "\n";
    // 64 hex digits have the form of a SHA-256 digest, so this marker is well formed and simply
    // belongs to other bytes.
    if (m == "stale") std::ofstream(marker()) << std::string(64, 'a');

    auto report = companion::install_bundled_jar(app, resources.path(), target);
    ASSERT_TRUE(report) << report.error().chain();
    EXPECT_EQ(report->at("ready"), true);
    // The value is true in all cases, also when the JAR was replaced, so it cannot be used to tell
    // whether a copy took place.
    EXPECT_EQ(report->at("cached"), true);
    EXPECT_EQ(report->at("optional"), false);
    // Digest and size describe the shipped resource, even when a hosted patch with other bytes
    // stays installed.
    EXPECT_EQ(report->at("sha256"), digest::sha256_hex(skerry_test::read_file(source)));
    EXPECT_EQ(report->at("size"), stdfs::file_size(source));
    if (c.kept) {
        EXPECT_EQ(skerry_test::read_file(installed()), before);
    } else {
        EXPECT_EQ(skerry_test::read_file(installed()), skerry_test::read_file(source));
    }
    // Kept or replaced, no temporary file may be left beside the installed JAR.
    EXPECT_FALSE(stdfs::exists(companion::temporary_jar(installed())));
    // This marker holds the correct digest of the broken bytes. A match alone therefore does not
    // save a file that is no JAR, and the marker goes away with it.
    if (kind == "corrupt") {
        EXPECT_FALSE(stdfs::exists(marker()));
    }
}

// A JAR equal to the resource stays, even beside a stale marker. A different but valid JAR stays
// if the marker holds its own digest. For the hosted patch that means kept with its marker, and
// replaced when the marker is deleted or reads 64 times "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepOrReplace,
    ::testing::Values(KeepCase{"equal_to_resource", "resource", "none", true},
                      KeepCase{"equal_to_resource_stale_marker", "resource", "stale", true},
                      KeepCase{"hosted_patch_with_its_marker", "other", "installed", true},
                      KeepCase{"hosted_patch_marker_deleted", "other", "none", false},
                      KeepCase{"hosted_patch_stale_marker", "other", "stale", false},
                      KeepCase{"corrupt_jar", "corrupt", "installed", false},
                      KeepCase{"nothing_installed", "none", "none", false}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.what); });

TEST_F(GameUi, WithoutAResourceJarOnlyAValidInstalledJarIsReady) {
    // With nothing shipped and nothing installed the call still succeeds, and the report says
    // optional and skipped. A missing companion is no error here.
    auto report = companion::install_bundled_jar(app, resources.path(), target);
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, (Json{{"loader", "fabric"}, {"minecraftVersion", "1.21.4"}, {"optional", true}, {"ready", false},
                             {"skipped", true}, {"targetId", "fabric-1.21.4"}}));
    stdfs::create_directories(installed().parent_path());
    std::ofstream(installed()) << "broken";
    std::ofstream(marker()) << "x";
    // The report is not needed, the point is the clean-up: a broken JAR and its marker are removed
    // even when there is no resource to replace them.
    companion::install_bundled_jar(app, resources.path(), target);
    EXPECT_FALSE(stdfs::exists(installed()));
    EXPECT_FALSE(stdfs::exists(marker()));
    write_mod_jar(installed(), "skerryclient_presence");
    // The same call accepts a valid JAR already in place, without a resource and without a marker.
    EXPECT_EQ(companion::install_bundled_jar(app, resources.path(), target)->at("ready"), true);
}

TEST_F(GameUi, AResourceJarThatIsNotTheCompanionStopsTheInstall) {
    // A shipped JAR with the wrong mod id is an error, unlike a missing one, which is merely
    // skipped.
    write_mod_jar(companion::resource_jar(resources.path(), target), "fabric-api");
    auto report = companion::install_bundled_jar(app, resources.path(), target);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().message(), "Bundled companion has the wrong Fabric mod id");
}

TEST_F(GameUi, TheSummaryCountsReadyTargets) {
    resource_jar();
    auto summary = companion::prepare_bundled_components(app, resources.path());
    ASSERT_TRUE(summary);
    // One shipped JAR out of seven targets is not enough for the whole to be ready. The targets
    // list still has an entry for each of the seven.
    EXPECT_EQ(summary->at("ready"), false);
    EXPECT_EQ(summary->at("readyCount"), 1);
    EXPECT_EQ(summary->at("targetCount"), 7);
    EXPECT_EQ(summary->at("targets").size(), 7u);
}

TEST_F(GameUi, AVersionWithoutTargetChangesNothing) {
    // The web UI is asked for and no runtime is staged, yet the call succeeds, because a version
    // without a target is answered before any staging. The loader comes back trimmed and in lower
    // case.
    auto report = companion::prepare_game_ui_runtime(app, resources.path(), "p", "1.20.1", " Fabric ", true, std::nullopt);
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, (Json{{"installed", false}, {"loader", "fabric"}, {"minecraft", "1.20.1"},
                             {"reason", "No enabled SkerryUI runtime target exists for this Minecraft version and loader"},
                             {"skipped", true}}));
    EXPECT_FALSE(stdfs::exists(app.components_dir / "game-ui"));
}

TEST_F(GameUi, NoJarAnywhereGivesTheNoCompanionReport) {
    // A base URL of blanks counts as not configured, so no hosted patch is looked for.
    auto report = companion::prepare_game_ui_runtime(app, resources.path(), "p", "1.21.4", " Fabric ", false, "  ");
    ASSERT_TRUE(report) << report.error().chain();
    EXPECT_EQ(report->at("installed"), false);
    EXPECT_EQ(report->at("reason"), "No compatible bundled or hosted SkerryUI JAR is available");
    EXPECT_EQ(report->at("patch"),
              (Json{{"checked", false}, {"reason", "SkerryClient API is not configured"}, {"updated", false}}));
    // The version folder is created even though no JAR was found. This differs from a version
    // without a target, where nothing is written.
    EXPECT_TRUE(stdfs::is_directory(app.components_dir / "game-ui/1.21.4"));
}

TEST_F(GameUi, StrayCompanionJarsLeaveTheProfilesModsFolder) {
    const auto mods = app.profiles_dir / "p" / "game" / "mods";
    for (const char* name : {"skerryclient-hud-2.jar", "skerryclient-companion-fabric-1.21.4.jar", "Skerryclient-hud-2.jar",
                             "skerryclient-hud-2.zip", "sodium.jar"})
        write_mod_jar(mods / name, "x");
    // No companion JAR is available here, so the clean-up of the mods folder does not depend on a
    // successful install.
    companion::prepare_game_ui_runtime(app, resources.path(), "p", "1.21.4", "fabric", false, std::nullopt);
    EXPECT_FALSE(stdfs::exists(mods / "skerryclient-hud-2.jar"));
    EXPECT_FALSE(stdfs::exists(mods / "skerryclient-companion-fabric-1.21.4.jar"));
    // The name must match in case and end in .jar. The capital S and the .zip ending are each
    // enough to keep a file, and so is an unrelated name.
    EXPECT_TRUE(stdfs::exists(mods / "Skerryclient-hud-2.jar"));
    EXPECT_TRUE(stdfs::exists(mods / "skerryclient-hud-2.zip"));
    EXPECT_TRUE(stdfs::exists(mods / "sodium.jar"));
}

TEST_F(GameUi, AProfileWithItsOwnFabricApiIsPreparedWithoutDownloads) {
    resource_jar();
    // The upper-case name and extension must not hide the profile's own copy. If it were missed,
    // the call would go on to look for a download.
    write_mod_jar(app.profiles_dir / "p/game/mods/FABRIC-API.JAR", "fabric-api");
    auto report = companion::prepare_game_ui_runtime(app, resources.path(), "p", "1.21.4", "fabric", false, std::nullopt);
    ASSERT_TRUE(report) << report.error().chain();
    EXPECT_EQ(report->at("installed"), true);
    EXPECT_EQ(report->at("openKey"), "disabled");
    EXPECT_EQ(report->at("skerryClientHud"), false);
    EXPECT_EQ(report->at("javaVersion"), 21);
    EXPECT_EQ(report->at("webosr"), (Json{{"installed", false}, {"reason", "SkerryUI disabled by setup"}, {"skipped", true}}));
    EXPECT_EQ(report->at("fabricApi"), (Json{{"installed", false}, {"modId", "fabric-api"}, {"reusedProfileMod", true}}));
    // The launch then hands the game the companion alone.
    auto mods = companion::runtime_mod_paths(app, "p", "1.21.4", "fabric", false);
    ASSERT_TRUE(mods);
    // The profile's mods folder already holds Fabric API, so handing the game a second copy is
    // avoided.
    EXPECT_EQ(*mods, std::vector<stdfs::path>{installed()});
}

TEST_F(GameUi, WithTheWebUiWantedTheRuntimeMustBeStaged) {
    resource_jar();
    write_mod_jar(app.profiles_dir / "p/game/mods/fabric-api.jar", "fabric-api");
    // Companion and Fabric API are both in place, so the missing web runtime is what turns the
    // whole preparation into an error.
    auto report = companion::prepare_game_ui_runtime(app, resources.path(), "p", "1.21.4", "fabric", true, std::nullopt);
    ASSERT_FALSE(report);
    EXPECT_TRUE(report.error().message().starts_with("SkerryWebOSR runtime is not staged in this launcher source/build."));
    // The failed attempt must not leave an empty webosr folder behind.
    EXPECT_FALSE(stdfs::exists(app.components_dir / "game-ui/1.21.4/webosr"));

    stage_webosr_source();
    // The same call succeeds once the source is there, so a failed preparation can simply be
    // repeated.
    report = companion::prepare_game_ui_runtime(app, resources.path(), "p", "1.21.4", "fabric", true, std::nullopt);
    ASSERT_TRUE(report) << report.error().chain();
    const auto folder = companion::runtime_dir(app.components_dir, "1.21.4");
    EXPECT_EQ(report->at("webosr"), (Json{{"installed", true}, {"mode", "cpu-offscreen-poc"}, {"path", folder.string()},
                                          {"privateRuntime", true}, {"renderer", "Ultralight"}}));
    EXPECT_EQ(report->at("openKey"), "Right Shift");
    EXPECT_TRUE(companion::webosr_runtime_complete(folder));
}

TEST_F(GameUi, StagingCopiesOnlyWhatDiffersInSize) {
    stage_webosr_source();
    const auto folder = companion::runtime_dir(app.components_dir, "26.4");
    // The first run fills an empty folder. The second one further down meets files that are
    // already in place.
    ASSERT_TRUE(companion::stage_webosr_runtime(app.components_dir, resources.path(), "26.4"));
    // Same size, other content: left alone.
    std::ofstream(folder / "bin/libWebCore.dylib") << "LIBWEBCORE.DYLIB";
    ASSERT_TRUE(companion::stage_webosr_runtime(app.components_dir, resources.path(), "26.4"));
    EXPECT_EQ(skerry_test::read_file(folder / "bin/libWebCore.dylib"), "LIBWEBCORE.DYLIB");
    // A dangling link does not count as a library; a link to a file does.
    stdfs::remove(folder / "bin/libAppCore.dylib");
    // create_symlink fails if the name is taken, hence the removal before it. Nothing is ever
    // created at "nowhere", so the link has no target.
    stdfs::create_symlink(folder / "nowhere", folder / "bin/libAppCore.dylib");
    EXPECT_FALSE(companion::webosr_runtime_complete(folder));
    stdfs::remove(folder / "bin/libAppCore.dylib");
    stdfs::create_symlink(folder / "bin/libWebCore.dylib", folder / "bin/libAppCore.dylib");
    EXPECT_TRUE(companion::webosr_runtime_complete(folder));
    stdfs::remove_all(folder / "resources");
    // A plain file named resources is not enough, the runtime needs a folder there.
    std::ofstream(folder / "resources") << "a file";
    EXPECT_FALSE(companion::webosr_runtime_complete(folder));
}

TEST_F(GameUi, TheFabricApiFileNameReplacesPlusSigns) {
    const auto t = *companion::find_target(companion::parse_targets(companion::builtin_targets_document()), "26.4", "fabric");
    // The target's version 0.169.3+26.4 becomes 0.169.3-26.4 in the file name.
    EXPECT_EQ(companion::fabric_api_component_path(app.components_dir, t).filename(), "fabric-api-0.169.3-26.4.jar");
}

TEST_F(GameUi, LaunchModsAreEmptyWithoutACompanion) {
    // An empty list is a successful result, so a launch without a companion is not stopped.
    EXPECT_TRUE(companion::runtime_mod_paths(app, "p", "1.21.4", "fabric", false)->empty());
    write_mod_jar(installed(), "skerryclient_presence");
    // The companion is now installed, but with the web UI wanted and no web runtime staged the
    // list stays empty as a whole and does not offer the companion alone.
    EXPECT_TRUE(companion::runtime_mod_paths(app, "p", "1.21.4", "fabric", true)->empty());
    const auto api = write_mod_jar(companion::fabric_api_component_path(app.components_dir, target), "fabric-api");
    // The profile has no Fabric API of its own, so the launcher's copy is added, after the
    // companion. The comparison fixes that order.
    EXPECT_EQ(*companion::runtime_mod_paths(app, "p", "1.21.4", "fabric", false), (std::vector<stdfs::path>{installed(), api}));
    EXPECT_TRUE(companion::runtime_mod_paths(app, "p", "1.20.1", "fabric", false)->empty());
}

TEST_F(GameUi, SyncPreparesEveryModdedProfileAndReportsFailuresApart) {
    namespace profiles = skerryclient_lib::profiles;
    resource_jar();
    // Creates a profile and returns its id, or an empty string when creation failed, so the lambda
    // never reads the id of a failed result.
    auto add = [&](const char* name, const char* version, const char* loader, std::optional<Json> quick = std::nullopt) {
        skerryclient_lib::profiles::NewProfile p;
        p.name = name;
        p.version = version;
        p.mod_loader = loader;
        p.quick_start = quick;
        auto made = profiles::create(app, p);
        EXPECT_TRUE(made) << made.error().chain();
        return made ? made->id : std::string();
    };
    // The capital V checks that vanilla is recognised whatever its case. This profile must not
    // appear in the results.
    add("Plain", "1.21.4", "Vanilla");
    const auto good = add("Good", "1.21.4", "fabric");
    // Wants the web UI, whose runtime this build does not ship.
    const auto bad = add("Bad", "1.21.4", "fabric", Json{{"skerryClientHud", true}});
    // The profile's folder is named after the slug of its id. Both modded profiles get their own
    // Fabric API, so neither preparation needs the network and Bad can fail on the web runtime
    // alone.
    write_mod_jar(app.profiles_dir / skerryclient_lib::slugify(good) / "game/mods/fabric-api.jar", "fabric-api");
    write_mod_jar(app.profiles_dir / skerryclient_lib::slugify(bad) / "game/mods/fabric-api.jar", "fabric-api");

    auto sync = skerryclient_lib::commands::sync_hud_mods_inner(app, resources.path());
    // The call as a whole succeeds although one profile fails. The failure is reported in that
    // profile's own entry.
    ASSERT_TRUE(sync) << sync.error().chain();
    ASSERT_EQ(sync->at("results").size(), 2u) << sync->dump(2);
    // Counts the profiles that were prepared, not those that were tried, so it is 1 beside two
    // results.
    EXPECT_EQ(sync->at("total_profiles_updated"), 1);
    for (const auto& r : sync->at("results")) {
        // Entries are told apart by profile id, so the test does not depend on the order in which
        // profiles are visited.
        if (r.at("profileId") == good) {
            EXPECT_EQ(r.at("success"), true);
            EXPECT_EQ(r.at("report").at("installed"), true);
        } else {
            EXPECT_EQ(r.at("profileName"), "Bad");
            EXPECT_EQ(r.at("success"), false);
            // The error text is checked for its type only, the exact wording belongs to the
            // staging test.
            EXPECT_TRUE(r.at("error").is_string());
        }
    }
}

}  // namespace

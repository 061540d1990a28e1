// Preset compatibility, installation and repair against the Modrinth fake.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "mods/managed_record.hpp"
#include "mods/preset_install.hpp"
#include "mods/preset_pins.hpp"
#include "mods_catalog_fake.hpp"
#include "mods_fixture.hpp"

namespace {

using namespace mods_test;
namespace mods = skerryclient_lib::mods;

// Installs, checks and repairs presets in real profiles against a Modrinth fake, then compares
// three views of the outcome: the returned report, the jars in the mods folder and the managed
// record. fill_preset_mods sets up the catalogue, and each test bends it with missing builds,
// newer releases, declared conflicts or faults on one address. The request logs of the fake show
// what was looked up or downloaded, and how often. The quick-start pack hooks are global, so SetUp
// clears them and the tests that install their own clear them again. Tests that need another game
// version create a second profile.
class Presets : public ModsHome {
  protected:
    void SetUp() override {
        // Must come first: make_profile below needs the paths that the base prepares.
        ModsHome::SetUp();
        // The command table registers the built-in packs; these tests choose their own.
        mods::set_quick_start_pack_hooks({});
        profile = make_profile("Fast", "1.21.1");
    }
    // The order of the list is kept, so comparisons with a vector also check the order in which
    // mods were handled.
    std::vector<std::string> slugs(const skerryclient_lib::OrderedJson& list) {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(e["slug"].get<std::string>());
        return out;
    }
    // Reads the record from disk again on each call, so it shows what was really saved and not
    // what a report claims.
    std::vector<std::string> recorded() {
        std::vector<std::string> out;
        for (const auto& e : read_json_file(record(profile))) out.push_back(e["slug"].get<std::string>());
        return out;
    }

    skerry_test::ModrinthFake modrinth;
    skerry_test::EndpointsOverride endpoints{modrinth.roles()};
    std::string profile;
};

// Every jar in mods/ is named by one managed line, one line per project and one jar per line.
void expect_one_jar_per_mod(const stdfs::path& game, const std::string& after) {
    SCOPED_TRACE(after);
    // A multiset keeps duplicates. With plain sets, two lines naming the same jar would still
    // compare equal to the one file on disk.
    std::multiset<std::string> on_disk;
    for (const auto& f : stdfs::directory_iterator(game / "mods")) on_disk.insert(f.path().filename());
    std::multiset<std::string> named;
    std::set<std::string> projects;
    for (const auto& e : read_json_file(game / ".skerryclient-managed-mods.json")) {
        named.insert(e["filename"].get<std::string>());
        // The insert reports false for a slug already seen, which catches two lines for one
        // project even when they name different jars.
        EXPECT_TRUE(projects.insert(e["slug"].get<std::string>()).second) << "two lines for " << e["slug"];
    }
    EXPECT_EQ(on_disk, named);
}

// The pinned Fabric API is older than the newest, which the unpinned mods require: the repair puts
// the pin back over the newest, and a run of the preset after it (what "install_mod_preset" and
// "update_fabric_components" run) finds the pinned jar in place and replaces it once more.
TEST_F(Presets, ARunAfterARepairLeavesOneJarPerModWithTheRecordNamingEach) {
    // The `newest` entry puts 0.161.0 ahead of the pinned 0.160.0 in the fake's list, so the
    // preset and the mods that depend on the Fabric API ask for different releases.
    fill_preset_mods(
        modrinth, {.preset = "performance", .minecraft = "26.2", .newest = {{"fabric-api", "0.161.0+26.2"}}});
    // Guards the setup: if the pin table changes, this stops the test here instead of letting it
    // pass or fail for another reason.
    ASSERT_EQ(mods::pinned_preset_version("performance", "26.2", "fabric", "fabric-api"), "0.160.0+26.2");
    const std::string fast = make_profile("Pinned", "26.2");
    auto first = mods::install_preset(paths, fast, "performance", "26.2", "fabric");
    ASSERT_TRUE(first) << first.error().chain();
    expect_one_jar_per_mod(game(fast), "the install");

    auto repaired = mods::repair_preset_compatibility(paths, fast, "performance", "26.2", "fabric");
    ASSERT_TRUE(repaired) << repaired.error().chain();
    expect_one_jar_per_mod(game(fast), "the repair");
    // The repair restores the pin, so the older 0.160.0 is now the jar in place.
    EXPECT_TRUE(stdfs::exists(mods(fast) / "fabric-api-0.160.0+26.2.jar"));

    // The first pass starts from the pinned jar that the repair left, the second from the 0.161.0
    // that the first pass left. Both starting points must end with one Fabric API jar, the newer
    // one.
    for (const char* run : {"the next run", "the run after"}) {
        auto again = mods::install_preset(paths, fast, "performance", "26.2", "fabric");
        ASSERT_TRUE(again) << again.error().chain();
        expect_one_jar_per_mod(game(fast), run);
        EXPECT_TRUE(stdfs::exists(mods(fast) / "fabric-api-0.161.0+26.2.jar"));
    }
}

TEST_F(Presets, CompatibilityNamesTheMissingRequiredMods) {
    // A project listed in without_builds still exists in the fake but has no versions, so the
    // lookup finds the project and no build.
    fill_preset_mods(
        modrinth,
        {.preset = "performance", .minecraft = "1.21.5", .without_builds = {"sodium", "lithium", "krypton"}});
    auto report = mods::preset_compatibility("1.21.5", "fabric");
    ASSERT_TRUE(report) << report.error().chain();
    ASSERT_EQ(report->size(), 4u);
    const auto& performance = (*report)[0];
    EXPECT_EQ(performance["id"], "performance");
    EXPECT_EQ(performance["supported"], false);
    // The reason uses display names and lists the required mods. Krypton has no build here either,
    // but being optional it does not appear and cannot make a preset unsupported.
    EXPECT_EQ(performance["reason"],
              "Not supported on Minecraft 1.21.5: missing a compatible Sodium, Lithium release");
    ASSERT_EQ(performance["missing"].size(), 2u);
    EXPECT_EQ(
        performance["missing"][0].dump(),
        R"({"error":"sodium has no fabric build for Minecraft 1.21.5","name":"Sodium","slug":"sodium"})");
    const auto& base = (*report)[3];
    EXPECT_EQ(base["id"], "fabric-base");
    EXPECT_EQ(base["supported"], true);
    EXPECT_TRUE(base["reason"].is_null());

    // Only required mods are looked up: one list per required mod of each preset.
    EXPECT_EQ(modrinth.api.count("/v2/project/krypton/version"), 0u);
    // The check does not share lists between presets: each of the four fabric presets requires the
    // Fabric API and asks for it again.
    EXPECT_EQ(modrinth.api.count("/v2/project/fabric-api/version"), 4u);

    auto neo = mods::preset_compatibility("1.21.5", "neoforge");
    ASSERT_TRUE(neo);
    ASSERT_EQ(neo->size(), 1u);
    EXPECT_EQ((*neo)[0]["id"], "neo-performance");
    auto forge = mods::preset_compatibility("1.21.5", "forge");
    ASSERT_TRUE(forge);
    // A loader without presets gives an empty report and not an error.
    EXPECT_TRUE(forge->empty());
}

TEST_F(Presets, AnUnreachableServiceMarksPresetsUnsupportedWithoutFailingTheCheck) {
    // Points the API role at a loopback port where no server is expected, so the lookups
    // themselves fail instead of returning an empty list.
    skerry_test::EndpointsOverride closed(
        std::map<std::string, std::string>{{"modrinthApi", "https://127.0.0.1:1"}});
    auto report = mods::preset_compatibility("1.21.1", "neoforge");
    ASSERT_TRUE(report) << report.error().chain();
    ASSERT_EQ(report->size(), 1u);
    EXPECT_EQ((*report)[0]["supported"], false);
    // A failed lookup counts as a missing mod. Both required mods are named, and the check as a
    // whole still succeeds.
    EXPECT_EQ((*report)[0]["missing"].size(), 2u);
    EXPECT_EQ((*report)[0]["reason"],
              "Not supported on Minecraft 1.21.1: missing a compatible Sodium, Simple Voice Chat release");
}

TEST_F(Presets, InstallSkipsAMissingOptionalModAndListsSharedDependenciesOnce) {
    // The other options keep their defaults, performance-plus on 1.21.1. Krypton has no build, and
    // immediatelyfast declares that it breaks any version of sodium, which the preset requires.
    fill_preset_mods(modrinth,
                     {.without_builds = {"krypton"}, .breaks = {{"immediatelyfast", {{"sodium", "*"}}}}});
    // Iris is recorded as managed but is not among this preset's mods, so the install has to
    // remove its jar.
    write_mod(profile, "iris.jar", "iris");
    write_record(profile,
                 Json::array({Json{{"slug", "iris"}, {"filename", "iris.jar"}, {"provider", "modrinth"}}}));

    auto result = mods::install_preset(paths, profile, "performance-plus", "1.21.1", "Fabric");
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_FALSE(stdfs::exists(mods(profile) / "iris.jar"));
    // The Fabric API appears once although the eleven mods after it depend on it. Immediatelyfast
    // is listed because it was installed, and is taken out again afterwards, as the second skipped
    // entry shows.
    EXPECT_EQ(slugs((*result)["installed"]),
              (std::vector<std::string>{"fabric-api", "modmenu", "sodium", "lithium", "simple-voice-chat",
                                        "ferrite-core", "immediatelyfast", "entityculling", "moreculling",
                                        "cloth-config", "modernfix", "dynamic-fps"}));
    const auto& skipped = (*result)["skipped"];
    ASSERT_EQ(skipped.size(), 2u);
    // The index is the zero-based place in the preset's list: eleven mods come before krypton.
    EXPECT_EQ(
        skipped[0].dump(),
        R"({"error":"krypton has no fabric build for Minecraft 1.21.1","index":11,"name":"Krypton","required":false,"slug":"krypton"})");
    EXPECT_EQ(skipped[1]["action"], "removed-incompatible-optional-mod");
    EXPECT_EQ(skipped[1]["slug"], "immediatelyfast");
    EXPECT_EQ((*result)["optimizationSettingsApplied"], false);
    // The report keeps insertion order, so the first key is the one written first and not the
    // first in the alphabet.
    EXPECT_EQ(std::string((*result).begin().key()), "installed");

    // The pinned sodium was installed at its pin.
    for (const auto& e : read_json_file(record(profile)))
        if (e["slug"] == "sodium") {
            EXPECT_EQ(e["version"], "mc1.21.1-0.6.13-fabric");
        }
    // The conflict is settled by deleting the optional mod's jar, while the required sodium stays.
    EXPECT_FALSE(stdfs::exists(mods(profile) / "immediatelyfast-1.0.0.jar"));

    // One operation asks for each list, project and file once.
    std::set<std::string> seen;
    // The query is part of the key, because the same path with other filters is a different
    // request and may properly occur again.
    for (const auto& r : modrinth.api.requests())
        EXPECT_TRUE(seen.insert(r.path + "?" + r.query).second) << r.path;
    std::set<std::string> files;
    for (const auto& r : modrinth.cdn.requests()) EXPECT_TRUE(files.insert(r.path).second) << r.path;
}

TEST_F(Presets, AProjectBroughtTwiceLeavesOnlyItsLaterJar) {
    // The preset pins the Fabric API; the mods after it require it and get its newest release.
    fill_preset_mods(
        modrinth,
        {.minecraft = "1.21.4", .without_builds = {"krypton"}, .newest = {{"fabric-api", "0.120.0+1.21.4"}}});
    // Confirms that the pin is really older than the 0.120.0 offered above. Without that
    // difference a single jar would prove nothing.
    ASSERT_EQ(mods::pinned_preset_version("performance-plus", "1.21.4", "fabric", "fabric-api"),
              "0.119.4+1.21.4");
    const std::string later = make_profile("Later", "1.21.4");
    auto result = mods::install_preset(paths, later, "performance-plus", "1.21.4", "fabric");
    ASSERT_TRUE(result) << result.error().chain();
    // Both releases were put in place in turn.
    EXPECT_EQ(modrinth.cdn.count(skerry_test::ModrinthFake::path_of(
                  "https://cdn.modrinth.com/data/P7dR8mSH/versions/v-fabric-api-1.21.4-1/"
                  "fabric-api-0.119.4%2B1.21.4.jar")),
              1u);

    std::vector<std::string> api_jars;
    // Matches by prefix, so a leftover of either release would be collected and make the
    // comparison below fail.
    for (const auto& f : stdfs::directory_iterator(mods(later)))
        if (f.path().filename().string().starts_with("fabric-api")) api_jars.push_back(f.path().filename());
    EXPECT_EQ(api_jars, (std::vector<std::string>{"fabric-api-0.120.0+1.21.4.jar"}));
    std::vector<std::string> recorded_api;
    for (const auto& e : read_json_file(record(later)))
        if (e["slug"] == "fabric-api") recorded_api.push_back(e["filename"]);
    // The record must follow the replacement. A line still naming 0.119.4 would point at a jar
    // that is gone.
    EXPECT_EQ(recorded_api, api_jars);
}

TEST_F(Presets, AFailedRequiredModCompletesTheOthersAndThenFails) {
    fill_preset_mods(modrinth, {.preset = "performance"});
    // The address must match the fake's exactly or the fault never fires. Performance has no
    // sodium pin on 1.21.1, so the release is the default 1.0.0 and its id carries no suffix.
    modrinth.cdn.fault(
        skerry_test::ModrinthFake::path_of(
            "https://cdn.modrinth.com/data/P-sodium/versions/v-sodium-1.21.1/sodium-1.0.0.jar"),
        {.status = 500});
    auto result = mods::install_preset(paths, profile, "performance", "1.21.1", "fabric");
    ASSERT_FALSE(result);
    // The caller gets an error naming the failed mod instead of a report, although other mods were
    // installed and stay recorded.
    EXPECT_EQ(result.error().message(), "Optimization Pack could not be completed: Sodium");
    auto stored = recorded();
    // A mod whose download failed must not leave a line in the record, since that line would name
    // a jar that is not there.
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "sodium"), 0);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "entityculling"), 1);
}

TEST_F(Presets, ACancelBetweenModsKeepsWhatWasInstalledManaged) {
    fill_preset_mods(modrinth, {.preset = "performance"});
    // The sodium reply is held for 800 ms and the cancel comes at 400 ms. The check and the two
    // mods before sodium have to finish within those first 400 ms, so that the cancel lands in the
    // sodium download.
    modrinth.cdn.fault(
        skerry_test::ModrinthFake::path_of(
            "https://cdn.modrinth.com/data/P-sodium/versions/v-sodium-1.21.1/sodium-1.0.0.jar"),
        {.delay = std::chrono::milliseconds(800)});
    skerryclient_lib::transfer_control::open();
    std::thread canceller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        skerryclient_lib::transfer_control::cancel();
    });
    auto result = mods::install_preset(paths, profile, "performance", "1.21.1", "fabric");
    canceller.join();
    skerryclient_lib::transfer_control::close();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Transfer cancelled");
    // The two mods finished before the cancel are in the record, so a later run can recognise and
    // manage them. Sodium is absent.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"fabric-api", "modmenu"}));
    // A second request for this list would mean that the install had carried on to lithium after
    // the cancel.
    EXPECT_EQ(modrinth.api.count("/v2/project/lithium/version"), 1u);  // only the compatibility check asked
}

TEST_F(Presets, ABuiltInPackVetsThePresetAndAppliesItsSettingsOnce) {
    fill_preset_mods(modrinth, {.preset = "fabric-base", .minecraft = "1.21.1"});
    int preflights = 0;
    // The finder answers for exactly one combination of version, loader and preset. The preflight
    // counts its calls through a reference to the local counter.
    mods::set_quick_start_pack_hooks(
        {.find_builtin_pack = [](std::string_view mc, std::string_view loader,
                                 std::string_view preset) -> std::optional<Json> {
             if (mc != "1.21.1" || loader != "fabric" || preset != "fabric-base") return std::nullopt;
             return Json{{"id", "fabric-1.21.1-base"},
                         {"settings", {{"enableVsync", false}, {"maxFps", 260}}}};
         },
         .preflight = [&](const mods::ModrinthClient&, const Json& pack) -> skerryclient_lib::Result<void> {
             ++preflights;
             EXPECT_EQ(pack["id"], "fabric-1.21.1-base");
             return {};
         }});
    auto first = mods::install_preset(paths, profile, "fabric-base", "1.21.1", "fabric");
    auto second = mods::install_preset(paths, profile, "fabric-base", "1.21.1", "fabric");
    // Cleared before the fatal assertions. An early return there would otherwise leave global
    // hooks holding a reference to a counter that no longer exists.
    mods::set_quick_start_pack_hooks({});
    ASSERT_TRUE(first) << first.error().chain();
    ASSERT_TRUE(second);
    // The preflight runs on both installs, while the settings are applied on the first one only.
    EXPECT_EQ(preflights, 2);
    EXPECT_EQ((*first)["optimizationSettingsApplied"], true);
    EXPECT_EQ((*second)["optimizationSettingsApplied"], false);
    // The pack's maxFps of 260 has to reach the game's own options file, in its key:value form.
    EXPECT_NE(read_text(game(profile) / "options.txt").find("maxFps:260"), std::string::npos);
    // The pack stood in for the compatibility check: no list was asked for before the installs.
    EXPECT_EQ(modrinth.api.count("/v2/project/fabric-api/version"), 2u);
}

TEST_F(Presets, AFailedPreflightInstallsNothing) {
    // This finder returns a pack for any combination, so the preflight decides the outcome. The
    // fake is left unfilled because no request should reach it.
    mods::set_quick_start_pack_hooks(
        {.find_builtin_pack = [](std::string_view, std::string_view,
                                 std::string_view) -> std::optional<Json> {
             return Json{{"id", "pack"}};
         },
         .preflight = [](const mods::ModrinthClient&, const Json&) -> skerryclient_lib::Result<void> {
             return skerryclient_lib::fail("No fabric loader is available for Minecraft 1.21.1");
         }});
    auto result = mods::install_preset(paths, profile, "performance", "1.21.1", "fabric");
    mods::set_quick_start_pack_hooks({});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "No fabric loader is available for Minecraft 1.21.1");
    // Covers the whole fake, so neither a lookup nor a download came before the preflight.
    EXPECT_EQ(modrinth.request_count(), 0u);
}

TEST_F(Presets, AnUnsupportedPresetInstallsNothing) {
    // Visual requires iris, so this one missing build is enough to make the preset unsupported.
    fill_preset_mods(modrinth, {.preset = "visual", .minecraft = "1.21.5", .without_builds = {"iris"}});
    auto result = mods::install_preset(paths, profile, "visual", "1.21.5", "fabric");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "Not supported on Minecraft 1.21.5: missing a compatible Iris Shaders release");
    EXPECT_TRUE(modrinth.cdn.requests().empty());
    // The record file does not even exist, so the refusal comes before the install writes anything
    // to the profile.
    EXPECT_FALSE(stdfs::exists(record(profile)));
}

TEST_F(Presets, NoneAndWrongLoadersTouchNothing) {
    // "none" succeeds with any loader, even forge, and returns an empty report.
    auto none = mods::install_preset(paths, profile, "none", "1.21.1", "forge");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->dump(), R"({"installed":[],"skipped":[]})");
    auto wrong = mods::install_preset(paths, profile, "default", "1.21.1", "forge");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message(), "performance requires the fabric loader");
    EXPECT_EQ(modrinth.request_count(), 0u);
    // Repair is more lenient than install. An unknown id such as "turbo", or a preset for another
    // loader, gives a compatible report with nothing repaired, where resolving the same id is an
    // error.
    for (const char* preset : {"none", "turbo", "neo-performance"}) {
        auto repaired = mods::repair_preset_compatibility(paths, profile, preset, "1.21.1", "fabric");
        ASSERT_TRUE(repaired);
        EXPECT_EQ(repaired->dump(), R"({"compatible":true,"repaired":[]})") << preset;
    }
    EXPECT_EQ(modrinth.request_count(), 0u);
}

TEST_F(Presets, RepairReinstallsOnlyWhatIsMissingDamagedOrOffItsPin) {
    fill_preset_mods(modrinth, {.preset = "performance", .minecraft = "26.2"});
    auto installed = mods::install_preset(paths, profile, "performance", "26.2", "fabric");
    ASSERT_TRUE(installed) << installed.error().chain();

    // All in order: nothing to do, nothing fetched.
    modrinth.api.clear_log();
    modrinth.cdn.clear_log();
    auto idle = mods::repair_preset_compatibility(paths, profile, "performance", "26.2", "fabric");
    ASSERT_TRUE(idle) << idle.error().chain();
    EXPECT_TRUE((*idle)["repaired"].empty());
    EXPECT_TRUE((*idle)["skipped"].empty());
    EXPECT_TRUE(modrinth.cdn.requests().empty());

    // A deleted jar and a sodium recorded at another version than its pin.
    stdfs::remove(mods(profile) / "lithium-mc26.2-0.25.3-fabric.jar");
    Json stored = read_json_file(record(profile));
    for (auto& e : stored)
        if (e["slug"] == "sodium") e["version"] = "0.1-old";
    write_record(profile, stored);
    auto repaired = mods::repair_preset_compatibility(paths, profile, "performance", "26.2", "fabric");
    ASSERT_TRUE(repaired) << repaired.error().chain();
    ASSERT_EQ((*repaired)["repaired"].size(), 2u);
    // Repairs are reported in the preset's order, sodium before lithium, whatever the kind of
    // damage.
    EXPECT_EQ((*repaired)["repaired"][0]["slug"], "sodium");
    EXPECT_EQ((*repaired)["repaired"][0]["version"], "mc26.2-0.9.1-fabric");
    EXPECT_EQ((*repaired)["repaired"][1]["slug"], "lithium");
    EXPECT_EQ((*repaired)["repaired"][1]["report"]["success"], true);
    EXPECT_TRUE(stdfs::exists(mods(profile) / "lithium-mc26.2-0.25.3-fabric.jar"));
    // As in the install report, insertion order is kept, so "compatible" comes first.
    EXPECT_EQ(std::string((*repaired).begin().key()), "compatible");
}

TEST_F(Presets, RepairSkipsAFailedOptionalModAndStopsAtARequiredOne) {
    // Nothing has been installed in this profile, so the repair finds the whole preset missing and
    // has to fetch it. The optional modernfix is the one mod without a build.
    fill_preset_mods(modrinth,
                     {.preset = "performance-plus", .minecraft = "1.21.5", .without_builds = {"modernfix"}});
    auto repaired = mods::repair_preset_compatibility(paths, profile, "performance-plus", "1.21.5", "fabric");
    ASSERT_TRUE(repaired) << repaired.error().chain();
    // Without this flag the loop would pass silently if modernfix were not in the skipped list at
    // all.
    bool found = false;
    for (const auto& s : (*repaired)["skipped"])
        if (s["slug"] == "modernfix") {
            found = true;
            EXPECT_EQ(
                s.dump(),
                R"({"error":"Could not repair ModernFix for Minecraft 1.21.5","name":"ModernFix","required":false,"slug":"modernfix"})");
        }
    EXPECT_TRUE(found);

    // A second fake is needed because the first one already offers sodium. The override is
    // declared after it, so it is destroyed before the fake it points to.
    skerry_test::ModrinthFake empty;
    skerry_test::EndpointsOverride empty_endpoints(empty.roles());
    fill_preset_mods(empty,
                     {.preset = "performance-plus", .minecraft = "1.21.5", .without_builds = {"sodium"}});
    const std::string other = make_profile("Other", "1.21.5");
    auto failed = mods::repair_preset_compatibility(paths, other, "performance-plus", "1.21.5", "fabric");
    ASSERT_FALSE(failed);
    // The outer message names the mod that could not be repaired, and the cause keeps the lookup's
    // own reason. The skipped entry of an optional mod, checked above, carries just the outer
    // message.
    EXPECT_EQ(failed.error().message(), "Could not repair Sodium for Minecraft 1.21.5");
    EXPECT_EQ(failed.error().cause()->message(), "sodium has no fabric build for Minecraft 1.21.5");
}

}  // namespace

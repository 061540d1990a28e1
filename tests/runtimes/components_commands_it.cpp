// The component commands through the real dispatcher.
#include <fstream>

#include "commands/command_fixture.hpp"
#include "core/profiles.hpp"
#include "core/slugify.hpp"
#include "fakes/fake_server.hpp"
#include "runtime_fixtures.hpp"
#include "runtimes/companion.hpp"
#include "runtimes/game_ui.hpp"
#include "runtimes/java.hpp"

namespace companion = skerryclient_lib::companion;
namespace profiles = skerryclient_lib::profiles;
using namespace runtimes_test;

namespace {

// Adds to the command fixture the two things these tests need on disk: profiles that can be
// prepared offline, and a companion JAR in the resource folder. Commands then run through call()
// against the same state, so whatever a helper writes is what the command finds.
class ComponentsCommands : public commands_test::CommandTest {
protected:
    // Creates a profile through the real profile store and returns its id, which the commands take
    // as profileId. Passing nullopt as quick leaves the profile without a quick-start pack, which
    // is a different case from a pack whose flag is off.
    std::string add_profile(const char* version, const char* loader, std::optional<Json> quick) {
        profiles::NewProfile p;
        // The counter goes up before use, giving "Profile 1", "Profile 2" and so on, so profiles
        // made in one test have different names.
        p.name = "Profile " + std::to_string(++made_);
        p.version = version;
        p.mod_loader = loader;
        p.quick_start = std::move(quick);
        auto made = profiles::create(state->paths, p);
        // The folder below is derived from the new id, so a failed creation is reported here with
        // its whole error chain.
        EXPECT_TRUE(made) << made.error().chain();
        // Its own Fabric API, so that preparing it needs no Modrinth.
        write_mod_jar(state->paths.profiles_dir / skerryclient_lib::slugify(made->id) / "game/mods/fabric-api.jar",
                      "fabric-api");
        return made->id;
    }
    // Writes a valid companion JAR to the place where the installer looks for the target's
    // resource. The lookup result is dereferenced at once, so the version must be one with a
    // built-in Fabric target.
    void ship_companion(const char* version) {
        const auto target = *companion::find_target(companion::parse_targets(companion::builtin_targets_document()), version,
                                                    "fabric");
        write_mod_jar(companion::resource_jar(state->resource_root, target), "skerryclient_presence");
    }
    int made_ = 0;
};

TEST_F(ComponentsCommands, InstallHudModDecidesTheWebUiFromTheProfile) {
    ship_companion("1.21.4");
    const auto plain = add_profile("1.21.4", "fabric", std::nullopt);
    // No quick-start pack: the web UI stays off whatever the call asks.
    auto answer = call("install_hud_mod", {{"profileId", plain}, {"minecraftVersion", "1.21.4"}, {"modLoader", "fabric"},
                                           {"quickStartSkerryui", true}});
    ASSERT_TRUE(answer.ok) << answer.error();
    // The pack has to ask for the web UI. A true in the call cannot switch it on by itself.
    EXPECT_EQ(answer.value().at("skerryClientHud"), false);

    // The flag is the text "yes" and not the boolean true, and it counts as not wanted.
    const auto texty = add_profile("1.21.4", "fabric", Json{{"skerryClientHud", "yes"}});
    answer = call("install_hud_mod", {{"profileId", texty}, {"minecraftVersion", "1.21.4"}, {"modLoader", "fabric"},
                                      {"quickStartSkerryui", nullptr}, {"apiBaseUrl", nullptr}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value().at("skerryClientHud"), false);
    // A null apiBaseUrl means there is no hosted patch to ask for. The command still succeeds and
    // gives the reason in its patch report.
    EXPECT_EQ(answer.value().at("patch").at("reason"), "SkerryClient API is not configured");

    // Wanted by the pack: this build ships no web runtime, so staging reports it.
    const auto wanted = add_profile("1.21.4", "fabric", Json{{"skerryClientHud", true}});
    // quickStartSkerryui is left out, so the pack's true decides. The companion JAR is present,
    // which leaves the web runtime as the thing that fails.
    answer = call("install_hud_mod", {{"profileId", wanted}, {"minecraftVersion", "1.21.4"}, {"modLoader", "fabric"}});
    ASSERT_FALSE(answer.ok);
    EXPECT_TRUE(answer.error().starts_with("SkerryWebOSR runtime is not staged")) << answer.error();
    // An explicit false in the call wins over the pack. With the web UI off the missing runtime no
    // longer matters, and the answer reports the open key as disabled.
    answer = call("install_hud_mod", {{"profileId", wanted}, {"minecraftVersion", "1.21.4"}, {"modLoader", "fabric"},
                                      {"quickStartSkerryui", false}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value().at("openKey"), "disabled");
}

TEST_F(ComponentsCommands, InstallHudModForAnUnknownProfileStagesNothing) {
    auto answer = call("install_hud_mod", {{"profileId", "nobody"}, {"minecraftVersion", "1.21.4"}, {"modLoader", "fabric"}});
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), "Profile not found");
    // Preparing a known target creates this folder, so its absence shows that the profile was
    // looked up before anything was written.
    EXPECT_FALSE(std::filesystem::exists(state->paths.components_dir / "game-ui"));
}

TEST_F(ComponentsCommands, SyncHudModsSkipsVanillaProfiles) {
    ship_companion("1.21.4");
    add_profile("1.21.4", "vanilla", std::nullopt);
    add_profile("1.21.4", "fabric", std::nullopt);
    auto answer = call("sync_hud_mods");
    ASSERT_TRUE(answer.ok) << answer.error();
    // The vanilla profile does not appear as a skipped result, it is left out altogether. The
    // single entry belongs to the Fabric profile.
    EXPECT_EQ(answer.value().at("results").size(), 1u);
    EXPECT_EQ(answer.value().at("total_profiles_updated"), 1);
}

TEST_F(ComponentsCommands, TheHardwareOverviewAnswersAllNineteenKeys) {
    auto answer = call("get_hardware_metadata");
    ASSERT_TRUE(answer.ok) << answer.error();
    // Pins the number of keys, so adding or dropping one in the command must be matched here.
    EXPECT_EQ(answer.value().size(), 19u);
    EXPECT_EQ(answer.value().at("renderer"), "Native OpenGL");
    EXPECT_EQ(answer.value().at("arch"), "x86_64");
    // The amount depends on the machine running the test, so it is just required to be above zero.
    EXPECT_GT(answer.value().at("ramTotalMb").get<std::uint64_t>(), 0u);
}

TEST_F(ComponentsCommands, PrepareLauncherComponentsAnswersTheBootstrapResult) {
    skerry_test::FakeServer adoptium;
    // Points the adoptiumApi endpoint at the loopback server. The server has to exist first,
    // because its base URL goes into the override.
    skerry_test::EndpointsOverride endpoints{{{"adoptiumApi", adoptium.base_url()}}};
    TarGz().macos_jdk("jdk-25", "25.0.1").write(home.path() / "jdk.tar.gz");
    // The route spells out the expected request: the latest general release of Java 25 for macOS
    // on x64, as a JDK. A request for another version or platform would not find the archive.
    adoptium.serve_file("/v3/binary/latest/25/ga/mac/x64/jdk/hotspot/normal/eclipse", home.path() / "jdk.tar.gz");
    auto answer = call("prepare_launcher_components", {{"apiBaseUrl", nullptr}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value().at("ready"), true);
    EXPECT_EQ(answer.value().at("java25"), true);
    const auto events = host->events_named("bootstrap-progress");
    // back() needs at least one event, so an empty list stops the test here. The last event must
    // report completion.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().payload.at("stage"), "complete");
}

}  // namespace

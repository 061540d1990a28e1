// The quick-start commands through the real dispatcher with the Modrinth and Fabric metadata
// fakes: events and answers as the page sees them, and the per-profile feature states before and
// after a pack install.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "commands/command_fixture.hpp"
#include "commands/table.hpp"
#include "config/endpoints.hpp"
#include "core/profiles.hpp"
#include "core/storage.hpp"
#include "fakes/modrinth_fake.hpp"
#include "loaders/loader_services.hpp"
#include "quickstart_pack.hpp"
#include "support/scratch_dir.hpp"
#include "transfer/transfer_control.hpp"

namespace {

using namespace quickstart_test;
namespace profiles = skerryclient_lib::profiles;
namespace transfer_control = skerryclient_lib::transfer_control;

// Every role at a loopback server that knows nothing, then the fakes' own roles over them.
std::map<std::string, std::string> all_roles(skerry_test::FakeServer& nowhere,
                                             std::map<std::string, std::string> fakes) {
    std::map<std::string, std::string> out;
    for (const auto& role : skerryclient_lib::endpoints::roles()) out[role.key] = nowhere.base_url();
    // Runs after the loop above so that a fake's address replaces the default one for the same
    // role.
    for (auto& [k, v] : fakes) out[k] = v;
    return out;
}

// Each test drives commands through the host and state of the base fixture and reads back the
// answers and the progress events. The Modrinth fake serves sodium and the Fabric API for 1.21.4,
// and the metadata fake lists the loaders, so the default pack can be resolved in full.
class QuickStartCommands : public commands_test::CommandTest {
  protected:
    void SetUp() override {
        // The base goes first, because make() and progress() use the state and host it provides.
        CommandTest::SetUp();
        // Transfer control is reached through free functions and not through the fixture, so a
        // pause or cancel from one test could reach the next. It is reset here and again in
        // TearDown.
        transfer_control::reset();
        // The size of the whole jar is kept, not the 4000 bytes of padding, because the launch
        // plan is compared with what is really served.
        api_size = serve_mod(modrinth, "fabric-api", 4000, false).bytes.size();
        sodium_size = serve_mod(modrinth, "sodium", 9000, true).bytes.size();
        meta.server().serve_json(skerry_test::loaders::fabric_list_path("1.21.4"),
                                 skerry_test::loaders::fabric_loader_list("1.21.4", 2));
        pack = pack_of(Json::array({{{"slug", "sodium"}, {"name", "Sodium"}}}));
    }
    void TearDown() override { transfer_control::reset(); }

    // Creates a 1.21.4 profile that names its own Java. A failed creation is recorded as a test
    // failure and gives an empty id, since a function that returns a value cannot use the ASSERT
    // macros.
    std::string make(const std::string& name, const std::string& loader, std::optional<Json> quick,
                     std::optional<std::string> preset = std::nullopt) {
        profiles::NewProfile p;
        p.name = name;
        p.version = "1.21.4";
        p.java_path = "java";
        p.memory = 2048;
        p.mod_loader = loader;
        p.mod_preset = preset;
        p.quick_start = std::move(quick);
        auto made = profiles::create(state->paths, p);
        EXPECT_TRUE(made) << (made ? "" : made.error().chain());
        return made ? made->id : std::string();
    }
    // Fabric 0.19.3 for Minecraft 1.20.1, and Iris for it on the mod site.
    void serve_fabric_with_iris() {
        meta.server().serve_json(skerry_test::loaders::fabric_list_path("1.20.1"),
                                 skerry_test::loaders::fabric_loader_list("1.20.1", 2));
        // The fixture is named after loader 0.15.11 but is served at the path of 0.19.3, which is
        // the version the provisioning test expects to read back.
        meta.server().serve_text(skerry_test::loaders::fabric_profile_path("1.20.1", "0.19.3"),
                                 skerry_test::loaders::read_fixture("fabric-loader-0.15.11-1.20.1.json"));
        // Iris is served without the Fabric API requirement, because SetUp offers that API for
        // 1.21.4 only and 1.20.1 could not resolve it.
        serve_mod(modrinth, "iris", 5000, false, "1.20.1");
    }
    // Returns the events of the whole test so far, not of the last command. Tests that call
    // several commands therefore compare sizes before and after.
    std::vector<Json> progress() const {
        std::vector<Json> out;
        for (const auto& d : host->events_named("mod-install-progress")) out.push_back(d.payload);
        return out;
    }

    skerry_test::ModrinthFake modrinth;
    skerry_test::FakeServer nowhere;
    // Takes addresses from the two servers above while it is constructed, so it must stay below
    // them.
    skerry_test::loaders::LoaderServices meta{nullptr, all_roles(nowhere, modrinth.roles())};
    Json pack;
    std::size_t api_size = 0, sodium_size = 0;
};

TEST_F(QuickStartCommands, FeatureStatesBeforeAndAfterAPackInstall) {
    // With no profiles the answer is an empty object, not an error.
    EXPECT_EQ(call("get_profile_feature_states").value(), Json::object());
    const std::string quick = make("Quick", "fabric", pack);
    Json off = pack;
    // The same pack with its optimisation switched off must go on reading as not installed, even
    // after the other profile has its pack.
    off["optimizationMode"] = "none";
    const std::string disabled = make("Off", "fabric", off);
    // The preset name carries blanks and a capital, and this profile too must read as having no
    // pack.
    const std::string none_preset = make("Plain", "fabric", std::nullopt, " None ");

    const Json before = call("get_profile_feature_states").value();
    const Json not_installed = {
        {"loaderVersion", nullptr}, {"optimizationPackInstalled", false}, {"skerryUiInstalled", false}};
    EXPECT_EQ(before,
              (Json{{quick, not_installed}, {disabled, not_installed}, {none_preset, not_installed}}));

    auto installed = call("install_quick_start_pack", {{"profileId", quick}});
    ASSERT_TRUE(installed.ok) << installed.text;
    // One entry, although sodium also requires the Fabric API: the summary counts the mod the pack
    // lists, not the dependency that comes with it.
    EXPECT_EQ(installed.value()["installed"].size(), 1u);
    EXPECT_EQ(installed.value()["optimizationSettingsApplied"], true);

    const auto events = progress();
    // Only a lower bound, as downloads may add reports of their own. It also makes front() and
    // back() below valid.
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(
        events.front(),
        (Json{{"message", "Preparing API Quick Start pack"}, {"percentage", 5}, {"stage", "installing"}}));
    EXPECT_EQ(events.back(),
              (Json{{"message", "Quick Start pack ready"}, {"percentage", 100}, {"stage", "complete"}}));
    // Keyed by message, so a repeated message keeps its last stage. A message that was never sent
    // reads as an empty string and fails its comparison.
    std::map<std::string, std::string> stage_of;
    for (const auto& e : events) stage_of[e["message"]] = e["stage"];
    EXPECT_EQ(stage_of["Verifying Quick Start files"], "verifying");
    EXPECT_EQ(stage_of["Finalizing Quick Start pack"], "finalizing");
    EXPECT_EQ(stage_of["Applying Quick Start settings"], "finalizing");
    EXPECT_EQ(stage_of["Installing Sodium \u2022 1/1"], "installing");
    EXPECT_EQ(stage_of["Prepared Sodium \u2022 1/1 files"], "installing");

    const Json after = call("get_profile_feature_states").value();
    EXPECT_EQ(after[quick]["optimizationPackInstalled"], true);
    // Installing for one profile leaves the other two exactly as they were.
    EXPECT_EQ(after[disabled], not_installed);
    EXPECT_EQ(after[none_preset], not_installed);

    auto validated = call("validate_quick_start_pack", {{"profileId", quick}});
    // Once the pack is installed the answer has another shape: cached and installed take the place
    // of the checked count and the warnings sent for a pack that still has to be resolved.
    EXPECT_EQ(validated.value(), (Json{{"cached", true}, {"compatible", true}, {"installed", true}}));
}

TEST_F(QuickStartCommands, AProfileWithoutAPackIsRefusedAfterTheStartEvent) {
    const std::string plain = make("Plain", "fabric", std::nullopt);
    auto answer = call("install_quick_start_pack", {{"profileId", plain}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value(), "This profile is not linked to an API Quick Start preset");
    // The opening report at 5 percent goes out before the profile is examined, so a refusal leaves
    // that one event and no closing one.
    ASSERT_EQ(progress().size(), 1u);
    EXPECT_EQ(progress()[0]["percentage"], 5);
    // A refused command answers with its message as a plain string, which value() returns here.
    EXPECT_EQ(call("validate_quick_start_pack", {{"profileId", plain}}).value(),
              "This profile is not linked to an API Quick Start preset");
    EXPECT_EQ(call("install_quick_start_pack", {{"profileId", "nope"}}).value(), "Profile not found");
}

TEST_F(QuickStartCommands, ValidationReportsOptionalFailuresAndSkipsBlankSlugs) {
    // The project exists but has no version, so looking it up succeeds and finding a build for it
    // fails.
    modrinth.add_project(skerry_test::modrinth_project("P-ghost", "ghost", "Ghost"));
    // One mod that resolves, one optional mod without a build and one slug of blanks only.
    const Json stored = pack_of(Json::array({{{"slug", "sodium"}},
                                             {{"slug", "ghost"}, {"name", "Ghost"}, {"required", false}},
                                             {{"slug", "   "}}}));
    // The blanks around the loader name must not change which builds are looked up.
    const std::string id = make("Check", " Fabric ", stored);
    auto report = call("validate_quick_start_pack", {{"profileId", id}});
    ASSERT_TRUE(report.ok) << report.text;
    // Only sodium counts as checked: ghost moves to the warnings and the blank slug is dropped
    // without a word.
    EXPECT_EQ(report.value()["checked"], 1);
    EXPECT_EQ(report.value()["compatible"], true);
    EXPECT_EQ(report.value()["optionalWarnings"],
              Json::array({"Ghost: ghost has no fabric build for Minecraft 1.21.4"}));

    // Without a required flag the mod counts as required, so the missing build now fails the whole
    // check. With no name given either, the message falls back to the slug.
    const std::string required = make("Required", "fabric", pack_of(Json::array({{{"slug", "ghost"}}})));
    EXPECT_EQ(call("validate_quick_start_pack", {{"profileId", required}}).value(),
              "Optimization Pack preflight failed for ghost: ghost has no fabric build for Minecraft 1.21.4");

    // Nothing was installed or written by the checks.
    EXPECT_EQ(modrinth.cdn.requests().size(), 0u);
}

// A Cancel ends the page's wait on the pack check at once, while the check may still be in its
// loader-list request, which no cancel interrupts. The next Play, started at once, begins its
// downloads outside a transfer (the launch's version preparation); that cancel must not stop them.
TEST_F(QuickStartCommands, ACancelDuringThePackCheckDoesNotReachTheNextPlaysDownloads) {
    const std::string id = make("Held", "fabric", pack);
    const std::string list = skerry_test::loaders::fabric_list_path("1.21.4");
    // Holds the first loader-list answer back for 1.5 seconds, which leaves time to cancel while
    // the check is waiting on it. Later requests are not delayed.
    meta.server().fault(list, {.delay = std::chrono::milliseconds(1500), .times = 1});
    auto checking = host->invoke("validate_quick_start_pack", {{"profileId", id}});
    // Waits up to 5 seconds (500 rounds of 10 ms) for the request to arrive. Cancelling earlier
    // could hit the check before it is blocked, and the test would then prove nothing.
    for (int i = 0; i < 500 && meta.server().count(list) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(meta.server().count(list), 1u);
    EXPECT_EQ(call("cancel_transfer").text, R"({"cancelled":true,"paused":false})");
    {
        // Stands in for the next Play: work begun outside any transfer while the old check is
        // still held. A true checkpoint means it may go on.
        transfer_control::Activity next_play;
        EXPECT_TRUE(transfer_control::checkpoint());
    }
    // The bounded wait turns a hang into a failure. It comes after the checkpoint, since the old
    // check must still be running when that is taken.
    ASSERT_EQ(checking.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    checking.get();
    // The cancel must not outlast the check it was meant for.
    EXPECT_FALSE(transfer_control::status().cancelled);
}

TEST_F(QuickStartCommands, AVanillaPackWithModsIsRefusedWithoutARequest) {
    const std::string id = make("Vanilla", "vanilla", pack);
    EXPECT_EQ(call("validate_quick_start_pack", {{"profileId", id}}).value(),
              "This Quick Start preset contains mods but uses the Vanilla loader");
    // A pack with no mods key at all is accepted for vanilla and counts as zero checked mods.
    const std::string empty = make("Empty", " Vanilla ", Json{{"id", "empty"}});
    EXPECT_EQ(call("validate_quick_start_pack", {{"profileId", empty}}).value(),
              (Json{{"checked", 0}, {"compatible", true}, {"optionalWarnings", Json::array()}}));
    // Covers both profiles: neither the refusal nor the empty pack asks the mod site anything.
    EXPECT_EQ(modrinth.request_count(), 0u);
}

TEST_F(QuickStartCommands, ProvisioningAnUnknownProfileReportsTheFailureAsAnEvent) {
    // A null apiBaseUrl is accepted like a missing one, so the failure comes from the profile
    // lookup. The number 5 further down is refused as an argument instead.
    auto answer = call("provision_profile_dependencies", {{"profileId", "ghost"}, {"apiBaseUrl", nullptr}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value(), "Profile not found");
    const auto events = progress();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(
        events[0],
        (Json{{"message", "Preparing profile dependencies"}, {"percentage", 2}, {"stage", "preparing"}}));
    // The failed event carries the same text as the command's answer and closes at 100 percent, so
    // a progress display ends on failure too.
    EXPECT_EQ(events[1], (Json{{"message", "Profile not found"}, {"percentage", 100}, {"stage", "failed"}}));

    EXPECT_FALSE(call("provision_profile_dependencies", {{"profileId", "ghost"}, {"apiBaseUrl", 5}}).ok);
    EXPECT_EQ(progress().size(), 2u);  // an argument error sends nothing
}

TEST_F(QuickStartCommands, ProvisioningAForgePackProfileInstallsThePackAndLeavesTheLoaderToPlay) {
    // The pack lists no mods, so installing it needs nothing from the mod site.
    Json forge_pack = Json{{"id", "forge-pack"}, {"skerryClientHud", true}};
    const std::string id = make("Forge", "Forge", forge_pack);
    auto answer = call("provision_profile_dependencies", {{"profileId", id}});
    ASSERT_TRUE(answer.ok) << answer.text;
    // The loader is named in its tidied form, "forge", although the profile was made with "Forge".
    EXPECT_EQ(answer.value(), (Json{{"javaDownloaded", false},
                                    {"loader", "forge"},
                                    {"loaderDeferredToPlay", true},
                                    {"loaderPrepared", false},
                                    {"loaderVersion", nullptr},
                                    {"minecraftDownloaded", false},
                                    {"minecraftVersion", "1.21.4"},
                                    {"optimizationPackInstalled", true},
                                    {"profileId", id},
                                    {"skerryUiInstalled", false}}));
    std::vector<std::pair<std::string, int>> seen;
    for (const auto& e : progress()) seen.emplace_back(e["stage"], e["percentage"]);
    // The pack's own reports arrive as the "mods" stage, scaled into 15..75.
    const std::vector<std::pair<std::string, int>> expected{
        {"preparing", 2}, {"mods", 65}, {"mods", 70}, {"mods", 73}, {"complete", 100}};
    EXPECT_EQ(seen, expected);
    // Index 1 is the first report passed on from the pack install. Only the presence of its byte
    // counters is checked, not their values.
    EXPECT_TRUE(progress()[1].contains("downloaded"));
    EXPECT_TRUE(progress()[1].contains("total"));

    // Ready now: a second run installs nothing and sends only the frame's events.
    ASSERT_TRUE(call("provision_profile_dependencies", {{"profileId", id}}).ok);
    // The 5 events of the first run plus preparing and complete make 7.
    EXPECT_EQ(progress().size(), expected.size() + 2);
}

TEST_F(QuickStartCommands, TheLaunchPlanCountsThePackAndTurnsFailedEstimatesIntoWarnings) {
    const std::string id = make("Plan", "fabric", pack);
    auto plan = call("estimate_launch_download_plan", {{"profileId", id}});
    ASSERT_TRUE(plan.ok) << plan.text;
    EXPECT_EQ(plan.value()["java"], 0);  // the profile names its own Java
    // Sodium and the Fabric API it requires.
    const auto mods_bytes = plan.value()["mods"].get<std::uint64_t>();
    EXPECT_EQ(mods_bytes, sodium_size + api_size);
    // The total has to be the exact sum of the four parts, whatever the Minecraft and loader
    // estimates came to.
    EXPECT_EQ(plan.value()["total"], plan.value()["java"].get<std::uint64_t>() +
                                         plan.value()["minecraft"].get<std::uint64_t>() +
                                         plan.value()["loader"].get<std::uint64_t>() + mods_bytes);
    ASSERT_TRUE(plan.value()["warnings"].is_array());
    // The version metadata may be out of reach here, so warnings about Minecraft or the loader are
    // allowed. One about the pack would fail the prefix test.
    for (const auto& w : plan.value()["warnings"])
        EXPECT_TRUE(w.get<std::string>().starts_with("Minecraft size: ") ||
                    w.get<std::string>().starts_with("Loader size: "))
            << w;

    modrinth.add_project(skerry_test::modrinth_project("P-ghost", "ghost", "Ghost"));
    const std::string broken = make("Broken", "fabric", pack_of(Json::array({{{"slug", "ghost"}}})));
    // A size that cannot be worked out must not block the launch: the command still succeeds,
    // counts 0 bytes of mods and explains itself in a warning.
    auto warned = call("estimate_launch_download_plan", {{"profileId", broken}});
    ASSERT_TRUE(warned.ok) << warned.text;
    EXPECT_EQ(warned.value()["mods"], 0);
    // The pack's warning comes last, after any about Minecraft or the loader.
    EXPECT_EQ(warned.value()["warnings"].back(),
              "Quick Start pack size: Could not estimate required Quick Start mod ghost");
    EXPECT_EQ(call("estimate_launch_download_plan", {{"profileId", "nope"}}).value(), "Profile not found");
}

TEST_F(QuickStartCommands, ProvisioningAFabricPackProfileInstallsTheLoaderAndThePack) {
    serve_fabric_with_iris();
    // Built by hand because make() fixes the version at 1.21.4, while this loader is served for
    // 1.20.1.
    profiles::NewProfile p;
    p.name = "Fabric";
    p.version = "1.20.1";
    p.java_path = "java";
    p.memory = 2048;
    p.mod_loader = " Fabric ";
    p.quick_start =
        Json{{"id", "fabric-pack"}, {"mods", Json::array({{{"slug", "iris"}, {"name", "Iris"}}})}};
    auto made = profiles::create(state->paths, p);
    ASSERT_TRUE(made);
    const std::string id = made->id;

    auto answer = call("provision_profile_dependencies", {{"profileId", id}});
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.value()["loader"], "fabric");
    EXPECT_EQ(answer.value()["loaderPrepared"], true);
    EXPECT_EQ(answer.value()["loaderVersion"], "0.19.3");
    EXPECT_EQ(answer.value()["optimizationPackInstalled"], true);
    const auto events = progress();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[1],
              (Json{{"message", "Preparing Fabric loader"}, {"percentage", 8}, {"stage", "loader"}}));
    // Leaves out the preparing and loader events at the front and the closing one at the end. What
    // remains must be pack reports scaled into 15 to 75.
    for (std::size_t i = 2; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["stage"], "mods") << events[i];
        EXPECT_GE(events[i]["percentage"].get<int>(), 15);
        EXPECT_LE(events[i]["percentage"].get<int>(), 75);
    }
    EXPECT_EQ(events.back()["stage"], "complete");

    const Json states = call("get_profile_feature_states").value();
    // The version is now read from the profile's installed state, where an uninstalled profile
    // reports null.
    EXPECT_EQ(states[id]["loaderVersion"], "0.19.3");
    EXPECT_EQ(states[id]["optimizationPackInstalled"], true);
}

TEST_F(QuickStartCommands, TheClosingEventsAreSentOnceTheTransferIsClosed) {
    // Guards the list that the observer fills and the checks read, since events may arrive from
    // another thread.
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> seen;  // stage, whether a transfer was open
    // Samples the transfer state at the moment each event is sent. Asking after the command has
    // answered could not show the order of the two.
    host->observe_events([&](const std::string& event, const Json& payload) {
        if (event != "mod-install-progress") return;
        std::lock_guard lock(mutex);
        seen.emplace_back(payload["stage"].get<std::string>(), transfer_control::active());
    });
    const std::string quick = make("Quick", "fabric", pack);
    // Forge leaves its loader to Play, so provisioning this one runs only the pack install.
    const std::string forge = make("Forge", "Forge", Json{{"id", "forge-pack"}});
    // Checks one command's events and then empties the list, so the next command starts from
    // nothing. The early return keeps back() off an empty list.
    auto ended_closed = [&](const std::string& stage) {
        std::lock_guard lock(mutex);
        EXPECT_GE(seen.size(), 2u);
        if (seen.empty()) return;
        EXPECT_EQ(seen.back(), (std::pair<std::string, bool>{stage, false}));
        // The body's own reports came while the transfer was open.
        for (std::size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_TRUE(seen[i].second) << seen[i].first;
        seen.clear();
    };

    ASSERT_TRUE(call("install_quick_start_pack", {{"profileId", quick}}).ok);
    ended_closed("complete");
    ASSERT_TRUE(call("provision_profile_dependencies", {{"profileId", forge}}).ok);
    ended_closed("complete");
    // This failure sends just two events, so the check on reports in between has nothing to look
    // at and only the closing one counts.
    EXPECT_FALSE(call("provision_profile_dependencies", {{"profileId", "ghost"}}).ok);
    ended_closed("failed");
}

TEST_F(QuickStartCommands, AProvisioningBodyThatThrowsStillEndsWithTheFailedEvent) {
    namespace commands = skerryclient_lib::commands;
    const auto* real = commands::command_table().find("provision_profile_dependencies");
    ASSERT_NE(real, nullptr);
    // The command's own entry, its body replaced by one that throws.
    commands::Command broken = *real;
    // The rest of the copied entry stays as it was, so the opening and closing events still come
    // from the command's own frame around this body.
    broken.body = [](commands::Call&) -> commands::Reply { throw std::runtime_error("disk vanished"); };
    // The handler holds a reference to the altered entry, which is declared first and so outlives
    // the host.
    auto broken_host = testing_support::FakeHost::create([&broken](skerryclient_lib::shell::Invocation inv) {
        commands::run_command(broken, std::move(inv));
        return true;
    });
    broken_host->state().manage(state);
    // Starts out paused, so that the last check can show the flag being cleared even though the
    // body threw.
    transfer_control::set_paused(true);

    auto answer = broken_host->invoke("provision_profile_dependencies", {{"profileId", "any"}});
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const std::string error = answer.get().error();
    // The text between the two ends names the task and can differ from run to run, so only the
    // ends are compared.
    EXPECT_TRUE(error.starts_with("Background task failed: task ")) << error;
    EXPECT_TRUE(error.ends_with(R"(panicked with message "disk vanished")")) << error;
    const auto events = broken_host->events_named("mod-install-progress");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload["stage"], "preparing");
    // The page gets the very text that the caller gets.
    EXPECT_EQ(events[1].payload, (Json{{"message", error}, {"percentage", 100}, {"stage", "failed"}}));
    EXPECT_FALSE(transfer_control::status().paused);
}

// However the stored profile spells its loader (an older or hand-edited profile.json), and with
// blanks around a pack slug, every command reads the pack as the one the installs wrote.
TEST_F(QuickStartCommands, LoaderAndSlugSpellingsReadAsOnePack) {
    serve_fabric_with_iris();
    struct Case {
        std::string loader;
        std::string slug;
    };
    // The last slug is wrapped in a no-break space and a tab, so trimming plain spaces alone would
    // not be enough.
    const std::vector<Case> cases{
        {"Fabric", "iris"}, {" fabric ", "iris"}, {"FABRIC", " iris "}, {"fabric", "\u00a0iris\t"}};
    std::vector<std::string> ids;
    for (const auto& c : cases) {
        profiles::NewProfile p;
        // The distance from the start of the vector is the case's index, 0 to 3, which gives every
        // profile its own name.
        p.name = "Spelt " + std::to_string(&c - cases.data());
        p.version = "1.20.1";
        p.java_path = "java";
        p.memory = 2048;
        p.quick_start = Json{{"id", "spelt"}, {"mods", Json::array({{{"slug", c.slug}, {"name", "Iris"}}})}};
        auto made = profiles::create(state->paths, p);
        ASSERT_TRUE(made) << made.error().chain();
        // Creating a profile tidies its loader; a stored one is read as it stands.
        const auto file = state->paths.profiles_dir / made->id / "profile.json";
        Json stored = Json::parse(skerry_test::read_file(file));
        // Overwrites the loader in the file itself, since going through profile creation would
        // tidy the spelling under test.
        stored["modLoader"] = c.loader;
        ASSERT_TRUE(skerryclient_lib::fs::write_json_atomic(file, stored));
        ids.push_back(made->id);
    }

    // Before anything is installed, the download plan counts the same loader and pack for each.
    const Json first_plan = call("estimate_launch_download_plan", {{"profileId", ids.front()}}).value();
    // Both parts must be above zero, or the comparisons below could pass on plans that found
    // nothing.
    EXPECT_GT(first_plan["loader"], 0);
    EXPECT_GT(first_plan["mods"], 0);
    // Compared for all profiles before the first install, because an installed pack would no
    // longer count towards its plan.
    for (std::size_t i = 1; i < cases.size(); ++i)
        EXPECT_EQ(call("estimate_launch_download_plan", {{"profileId", ids[i]}}).value(), first_plan)
            << "loader '" << cases[i].loader << "'";

    for (const auto& c : cases) {
        SCOPED_TRACE("loader '" + c.loader + "', slug '" + c.slug + "'");
        const std::string& id = ids[static_cast<std::size_t>(&c - cases.data())];

        // Provisioning installs the pack and its receipt; the checks then read it ready.
        auto provisioned = call("provision_profile_dependencies", {{"profileId", id}});
        ASSERT_TRUE(provisioned.ok) << provisioned.text;
        EXPECT_EQ(call("validate_quick_start_pack", {{"profileId", id}}).value(),
                  (Json{{"cached", true}, {"compatible", true}, {"installed", true}}));
        EXPECT_EQ(call("get_profile_feature_states").value()[id]["optimizationPackInstalled"], true);

        // The pack command's receipt is the one provisioning rebuilds: nothing is installed again.
        auto installed = call("install_quick_start_pack", {{"profileId", id}});
        ASSERT_TRUE(installed.ok) << installed.text;
        // An empty list shows that the pack command accepted the receipt left by provisioning.
        EXPECT_EQ(installed.value()["installed"], Json::array());
        // Taken after the pack command, so the comparison covers the second provisioning run
        // alone.
        const std::size_t before = modrinth.request_count();
        const std::size_t events_before = progress().size();
        ASSERT_TRUE(call("provision_profile_dependencies", {{"profileId", id}}).ok);
        EXPECT_EQ(modrinth.request_count(), before);
        // One more than in the Forge test, because Fabric reports its loader stage even when it is
        // already in place.
        EXPECT_EQ(progress().size(), events_before + 3);  // preparing, loader, complete
    }
}

TEST_F(QuickStartCommands, TheCatalogueHoldsTheSevenBuiltInPacks) {
    const Json catalogue = call("get_optimization_pack_catalog").value();
    EXPECT_EQ(catalogue["schemaVersion"], 1);
    ASSERT_EQ(catalogue["packs"].size(), 7u);
    // The position is checked along with the id, so the order of the catalogue is part of what the
    // page relies on.
    EXPECT_EQ(catalogue["packs"][5]["id"], "fabric-1.21.4-performance");
    for (const auto& p : catalogue["packs"]) {
        EXPECT_EQ(p["settings"], (Json{{"enableVsync", false}, {"maxFps", 260}}));
        EXPECT_EQ(p["presetId"], "performance-plus");
    }
}

}  // namespace

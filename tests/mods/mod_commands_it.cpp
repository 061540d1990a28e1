// The mod and preset commands through the real dispatcher: argument keys, answers, events and the
// mods-folder commands on a real launcher home.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <thread>

#include "base/file_read.hpp"
#include "commands/command_fixture.hpp"
#include "core/profiles.hpp"
#include "fakes/modrinth_fake.hpp"
#include "mods/mod_paths.hpp"
#include "mods_catalog_fake.hpp"
#include "transfer/transfer_control.hpp"

namespace {

using commands_test::CommandTest;
using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

// A file that cannot be read gives an empty string, so comparing the result with some expected
// text also proves that the file is there.
std::string commands_test_read(const stdfs::path& p) {
    return skerryclient_lib::read_whole_file(p).value_or(std::string());
}

class ModCommands : public CommandTest {
  protected:
    // The transfer state is reached through free functions and outlives a single fixture, so it is
    // reset here lest a pause or byte count from an earlier test leak in. The profile is made
    // through the command itself, and its id is taken from the answer. A failed ASSERT in SetUp
    // keeps the test body from running with an empty id.
    void SetUp() override {
        CommandTest::SetUp();
        skerryclient_lib::transfer_control::reset();
        auto made = call("create_profile", {{"name", "Mods"},
                                            {"version", "1.21.1"},
                                            {"javaPath", "java"},
                                            {"memory", 2048},
                                            {"modLoader", "fabric"}});
        ASSERT_TRUE(made.ok) << made.text;
        profile = made.value()["id"].get<std::string>();
        mods = skerryclient_lib::mods::game_dir(state->paths, profile) / "mods";
    }
    // Creates the parent folders first, so tests can write into the mods folder whether or not it
    // exists yet.
    void write(const stdfs::path& p, const std::string& bytes) {
        stdfs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string profile;
    stdfs::path mods;
};

TEST_F(ModCommands, ModsFolderListRemoveAndManualInstall) {
    // Five names, of which two are listed: a.jar and the disabled jar. The extension in capitals,
    // the directory named like a jar and the symlink are all left out.
    write(mods / "sodium.jar.disabled", "s");
    write(mods / "Mod.JAR", "m");
    write(mods / "a.jar", "a");
    stdfs::create_directories(mods / "folder.jar");
    stdfs::create_symlink(mods / "a.jar", mods / "link.jar");

    auto listed = call("get_profile_mod_files", {{"profileId", profile}});
    ASSERT_TRUE(listed.ok) << listed.text;
    std::vector<std::string> names = listed.value();
    // The order in which a directory is read is unspecified, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.jar", "sodium.jar.disabled"}));

    // The deletion uses only the last component, a.jar, while removedCoreMods keeps the text as
    // the caller sent it, "sub/a.jar".
    auto removed = call("remove_profile_mod_file", {{"profileId", profile}, {"filename", "sub/a.jar"}});
    ASSERT_TRUE(removed.ok) << removed.text;
    EXPECT_FALSE(stdfs::exists(mods / "a.jar"));
    const Json p = removed.value();
    EXPECT_EQ(p["removedCoreMods"], Json::array({"sub/a.jar"}));
    EXPECT_EQ(p["modified"], true);
    EXPECT_EQ(p["supportState"]["coreModsRemoved"], true);
    const std::string first_time = p["supportState"]["modifiedAt"];
    // The jar is already gone, yet the same request succeeds. It adds no second "sub/a.jar" to the
    // list and keeps the modifiedAt of the first removal, so repeating the command is harmless.
    auto again = call("remove_profile_mod_file", {{"profileId", profile}, {"filename", "sub/a.jar"}});
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.value()["removedCoreMods"].size(), 1u);
    EXPECT_EQ(again.value()["supportState"]["modifiedAt"], first_time);

    // ".." has no plain last component, so it is refused before it can name a folder.
    EXPECT_EQ(call("remove_profile_mod_file", {{"profileId", profile}, {"filename", ".."}}).error(),
              "Invalid mod filename");
    EXPECT_EQ(call("remove_profile_mod_file", {{"profileId", "nobody"}, {"filename", "x.jar"}}).error(),
              "Profile not found");

    const stdfs::path source = home.path() / "picked" / "My Mod.jar";
    write(source, "manual bytes");
    auto manual = call("install_manual_mod", {{"profileId", profile}, {"sourcePath", source.string()}});
    ASSERT_TRUE(manual.ok) << manual.text;
    // The size 12 is the length of "manual bytes", and both name and slug are the file name
    // without ".jar". The whole text can be compared because the JSON object writes its keys in
    // sorted order.
    EXPECT_EQ(
        manual.text,
        R"({"file_size":12,"filename":"My Mod.jar","name":"My Mod","slug":"My Mod","source":"manual"})");
    // The same bytes again are already in place; other bytes under that name stay out, and the
    // player's copy stays as it is.
    EXPECT_EQ(call("install_manual_mod", {{"profileId", profile}, {"sourcePath", source.string()}})
                  .value()["file_size"],
              12);
    // The picked file now differs from the installed one of the same name, which turns the
    // harmless repeat above into a conflict.
    write(source, "longer manual bytes");
    EXPECT_EQ(
        call("install_manual_mod", {{"profileId", profile}, {"sourcePath", source.string()}}).error(),
        "Could not install mods/My Mod.jar: a file of that name that the launcher did not install is in the "
        "way (remove or rename it, then try again)");
    EXPECT_EQ(commands_test_read(mods / "My Mod.jar"), "manual bytes");

    // A jar picked from the mods folder itself stays whole.
    auto same =
        call("install_manual_mod", {{"profileId", profile}, {"sourcePath", (mods / "My Mod.jar").string()}});
    ASSERT_TRUE(same.ok) << same.text;
    // Source and destination are the same file here. A copy that opened the destination for
    // writing first would cut it to zero bytes before reading it.
    EXPECT_EQ(stdfs::file_size(mods / "My Mod.jar"), 12u);

    // ".jar" is a bare extension with no name before it, "mod.Jar" has the extension in another
    // case, and "missing.jar" is never written. All three get the same message.
    for (const char* bad : {".jar", "mod.Jar", "missing.jar"}) {
        const stdfs::path p = home.path() / "picked" / bad;
        if (std::string(bad) != "missing.jar") write(p, "x");
        EXPECT_EQ(call("install_manual_mod", {{"profileId", profile}, {"sourcePath", p.string()}}).error(),
                  "Choose a valid .jar mod file")
            << bad;
    }
}

TEST_F(ModCommands, AManualInstallNeverWritesThroughALinkAtTheDestination) {
    const stdfs::path outside = home.path() / "outside.jar";
    write(outside, "not yours");
    stdfs::create_directories(mods);
    // The link has the name of the picked jar, so the install's destination is the link. Writing
    // through it would replace the content of outside.jar.
    stdfs::create_symlink(outside, mods / "Link.jar");
    const stdfs::path source = home.path() / "picked" / "Link.jar";
    write(source, "picked");
    // The link is the player's: it stays, and so does what it points at.
    EXPECT_FALSE(call("install_manual_mod", {{"profileId", profile}, {"sourcePath", source.string()}}).ok);
    EXPECT_EQ(commands_test_read(outside), "not yours");
    EXPECT_TRUE(stdfs::is_symlink(mods / "Link.jar"));

    // Once it is out of the way, the copy lands as a file of its own.
    stdfs::remove(mods / "Link.jar");
    ASSERT_TRUE(call("install_manual_mod", {{"profileId", profile}, {"sourcePath", source.string()}}).ok);
    EXPECT_EQ(commands_test_read(outside), "not yours");
    // Checking the type as well as the bytes tells a real copy from a link that merely leads to
    // the right content.
    EXPECT_FALSE(stdfs::is_symlink(mods / "Link.jar"));
    EXPECT_EQ(commands_test_read(mods / "Link.jar"), "picked");
}

TEST_F(ModCommands, RecordCommandsAndClearing) {
    EXPECT_EQ(call("get_profile_custom_mods", {{"profileId", profile}}).text, "[]");
    EXPECT_EQ(call("get_installed_mods").text, "[]");
    write(mods / "x.jar", "x");
    // The record lies beside the mods folder, in the game directory. It is written by hand here so
    // that the project id, PX, differs from the slug, x.
    write(mods.parent_path() / ".skerryclient-managed-mods.json",
          R"([{"slug":"x","filename":"x.jar","project_id":"PX","provider":"modrinth"}])");
    auto all = call("get_installed_mods");
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(all.value()[0]["profileId"], profile);
    // The argument is called slug but also accepts a project id: "PX" finds the line with slug
    // "x", and its jar is deleted with it.
    EXPECT_TRUE(call("remove_custom_mod", {{"profileId", profile}, {"slug", "PX"}}).ok);
    EXPECT_FALSE(stdfs::exists(mods / "x.jar"));
    write(mods / "y.jar", "y");
    EXPECT_EQ(call("clear_profile_mods", {{"profileId", profile}}).text, "null");
    EXPECT_TRUE(stdfs::is_empty(mods));
    // clear_mods takes no profile id and works on every profile, whereas clear_profile_mods above
    // was told which one to empty.
    write(mods / "z.jar", "z");
    EXPECT_EQ(call("clear_mods").text, "null");
    EXPECT_TRUE(stdfs::is_empty(mods));
}

TEST_F(ModCommands, SyncAnswers) {
    auto presets = call("get_presets");
    ASSERT_TRUE(presets.ok);
    // This count and the 15 below are fixed numbers, so adding or removing a preset or a supported
    // mod means changing them too.
    EXPECT_EQ(presets.value().size(), 5u);
    auto support = call("get_mod_compatibility");
    ASSERT_TRUE(support.ok);
    EXPECT_EQ(support.value().size(), 15u);
    EXPECT_EQ(call("get_fabric_status", {{"profileId", "nobody"}}).error(), "Profile not found");
    // Only the profile id is sent; the version in the answer is the one the profile was created
    // with in SetUp.
    EXPECT_EQ(call("get_fabric_status", {{"profileId", profile}}).value()["minecraft_version"], "1.21.1");
}

TEST_F(ModCommands, ArgumentChecks) {
    // profileId is required even though the answer does not depend on a real profile. The error
    // has to name the absent key so that the caller can tell which one it was.
    EXPECT_NE(call("get_mod_dependencies", {{"slug", "x"}, {"minecraftVersion", "1.21.1"}})
                  .error()
                  .find("profileId"),
              std::string::npos);
    // A null modLoader is refused here, unlike in install_custom_mod, where null stands for the
    // default loader.
    EXPECT_NE(call("get_preset_compatibility", {{"minecraftVersion", "1.21.1"}, {"modLoader", nullptr}})
                  .error()
                  .find("modLoader"),
              std::string::npos);
    EXPECT_TRUE(host->events_named("mod-install-progress").empty());
    EXPECT_NE(call("install_mod_preset",
                   {{"profileId", profile}, {"minecraftVersion", "1.21.1"}, {"modLoader", "fabric"}})
                  .error()
                  .find("presetId"),
              std::string::npos);
    // The arguments are checked before the first progress event is sent. Otherwise the interface
    // would show an install that had begun and never ends.
    EXPECT_TRUE(host->events_named("mod-install-progress").empty());
}

TEST_F(ModCommands, HostileTextsAreAnsweredInOurOwnWords) {
    // The catalogue and download addresses point at port 1 of this machine, so a command that gets
    // as far as the network fails quickly and locally instead of reaching the real services.
    skerry_test::EndpointsOverride closed(
        std::map<std::string, std::string>{{"modrinthApi", "https://127.0.0.1:1"},
                                           {"modrinthCdn", "https://127.0.0.1:1"},
                                           {"fabricMaven", "https://127.0.0.1:1"}});
    // The explicit length 3 is needed for the text with a NUL inside; without it the string would
    // end at the NUL and be just "a". The others cover parent folders, an over-long name,
    // percent-encoded dots, the Unicode right-to-left override and a Windows path.
    const std::vector<Json> texts{"",
                                  "..",
                                  "/",
                                  "../../etc/passwd",
                                  std::string("a\0b", 3),
                                  std::string(5000, 'x'),
                                  "%2e%2e",
                                  "\u202e.jar",
                                  "C:\\x.jar"};
    // Each command is listed with the text keys it is sent. The first key matters twice, as it is
    // also the one given a number at the end of the loop.
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands{
        {"remove_custom_mod", {"profileId", "slug"}},
        {"remove_profile_mod_file", {"profileId", "filename"}},
        {"install_manual_mod", {"profileId", "sourcePath"}},
        {"get_profile_custom_mods", {"profileId"}},
        {"get_profile_mod_files", {"profileId"}},
        {"clear_profile_mods", {"profileId"}},
        {"get_fabric_status", {"profileId"}},
        {"update_fabric_components", {"profileId"}},
        {"repair_mod_preset_compatibility", {"profileId", "presetId", "minecraftVersion", "modLoader"}},
        {"install_mod_preset", {"profileId", "presetId", "minecraftVersion", "modLoader"}},
        {"install_custom_mod", {"profileId", "slug", "minecraftVersion"}},
        {"get_mod_dependencies", {"slug", "minecraftVersion", "profileId"}},
        {"get_preset_compatibility", {"minecraftVersion", "modLoader"}},
    };
    for (const auto& [command, keys] : commands) {
        for (const Json& text : texts) {
            Json args = Json::object();
            // All the keys of a command get the same text at once, so the 13 commands and 9 texts
            // make 117 calls.
            for (const auto& k : keys) args[k] = text;
            auto answer = call(command, args);
            // Success or failure is left open, since some of these texts may be acceptable to some
            // commands. What counts is that an answer comes back and that it carries no wording
            // from exceptions of the JSON or standard library.
            EXPECT_FALSE(answer.command.empty()) << command;
            for (const char* internal :
                 {"json.exception", "basic_string", "filesystem error", "panicked", "std::"})
                EXPECT_EQ(answer.text.find(internal), std::string::npos) << command << ": " << answer.text;
        }
        // A number where text belongs has to be refused, not turned into "5".
        EXPECT_FALSE(call(command, Json{{keys.front(), 5}}).ok) << command;
    }
    // Nothing was made outside the launcher's home.
    EXPECT_FALSE(stdfs::exists("/etc/passwd.skerryclient.part"));
}

class ModCommandsOnline : public ModCommands {
  protected:
    skerry_test::ModrinthFake modrinth;
    // Declared after the fake because its initialiser calls modrinth.roles(). Members are
    // destroyed in reverse order, so the override ends before the fake it points to. Both exist
    // before SetUp runs, so the profile is already created with the fake in place.
    skerry_test::EndpointsOverride endpoints{modrinth.roles()};
};

TEST_F(ModCommandsOnline, InstallCustomModSendsItsEventsAndDefaultsToFabricWithDependencies) {
    modrinth.add_project(skerry_test::modrinth_project("PB", "beta", "Beta"));
    modrinth.add_project(skerry_test::modrinth_project("PA", "alpha", "Alpha"));
    modrinth.add_version(skerry_test::modrinth_version("vb", "PB", "1", "beta.jar", "1.21.1", "fabric"),
                         skerry_test::fabric_jar("beta", "1"));
    // Alpha names beta by project id, not by slug, so resolving the dependency means looking PB up
    // to learn its slug, title and icon.
    modrinth.add_version(skerry_test::modrinth_version(
                             "va", "PA", "1", "alpha.jar", "1.21.1", "fabric",
                             Json::array({Json{{"dependency_type", "required"}, {"project_id", "PB"}}})),
                         skerry_test::fabric_jar("alpha", "1"));

    // The profileId key must be there, but no profile of that id exists and the answer comes all
    // the same.
    auto deps = call("get_mod_dependencies",
                     {{"slug", "alpha"}, {"minecraftVersion", "1.21.1"}, {"profileId", "ignored"}});
    ASSERT_TRUE(deps.ok) << deps.text;
    EXPECT_EQ(
        deps.text,
        R"([{"icon_url":"https://cdn.modrinth.com/data/PB/icon.png","project_id":"PB","required":true,"slug":"beta","title":"Beta"}])");

    // With modLoader null and nothing said about dependencies, the install takes fabric and brings
    // beta along, hence two installed mods.
    auto answer = call(
        "install_custom_mod",
        {{"profileId", profile}, {"slug", "alpha"}, {"minecraftVersion", "1.21.1"}, {"modLoader", nullptr}});
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.value()["installed"].size(), 2u);
    // The events follow the command and not the single jars: beta is installed too but adds none,
    // so there is one at the start and one at the end.
    auto events = host->events_named("mod-install-progress");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload,
              (Json{{"message", "Installing alpha"}, {"percentage", 10}, {"stage", "installing"}}));
    EXPECT_EQ(events[1].payload,
              (Json{{"message", "Installed alpha"}, {"percentage", 100}, {"stage", "complete"}}));
    // Decoded, the query is loaders=["fabric"]&game_versions=["1.21.1"].
    EXPECT_EQ(modrinth.api.requests().front().query,
              "loaders=%5B%22fabric%22%5D&game_versions=%5B%221.21.1%22%5D");

    auto failed = call("install_custom_mod",
                       {{"profileId", profile}, {"slug", "gone"}, {"minecraftVersion", "1.21.1"}});
    EXPECT_FALSE(failed.ok);
    // The host keeps its events across calls: two from the successful install and the opening one
    // of this attempt.
    EXPECT_EQ(host->events_named("mod-install-progress").size(), 3u);  // no completion after a failure
}

// The repair downloads as a transfer of its own: a pause left from before does not hold it, its
// byte counters start at zero, and a cancel stops it.
TEST_F(ModCommandsOnline, RepairRunsAsATransfer) {
    mods_test::fill_preset_mods(modrinth, {.preset = "performance"});
    namespace transfer_control = skerryclient_lib::transfer_control;
    // The pause and the million bytes play the part of state left by an earlier transfer. A repair
    // that did not reset them would stay held, or report a million bytes too many.
    transfer_control::set_paused(true);
    transfer_control::add_downloaded(1'000'000);
    const Json args = {{"profileId", profile},
                       {"presetId", "performance"},
                       {"minecraftVersion", "1.21.1"},
                       {"modLoader", "fabric"}};
    auto repaired = call("repair_mod_preset_compatibility", args);
    ASSERT_TRUE(repaired.ok) << repaired.text;
    EXPECT_EQ(repaired.value()["repaired"].size(), 8u);
    // The expected count is taken from the sizes on disk. A jar fetched twice, or a counter not
    // set back to zero, would make the downloaded figure larger than this sum.
    std::uintmax_t placed = 0;
    for (const auto& f : stdfs::directory_iterator(mods)) placed += stdfs::file_size(f.path());
    const auto after = transfer_control::status();
    EXPECT_EQ(after.downloaded, placed);  // each jar once, counted from zero
    EXPECT_FALSE(after.paused);

    // A cancel while the optional FerriteCore is on its way ends the repair there.
    auto made = call("create_profile", {{"name", "Second"},
                                        {"version", "1.21.1"},
                                        {"javaPath", "java"},
                                        {"memory", 2048},
                                        {"modLoader", "fabric"}});
    ASSERT_TRUE(made.ok);
    // Another profile is needed because the first now has its jars in place; only the profile id
    // differs in the arguments.
    Json second = args;
    second["profileId"] = made.value()["id"];
    const std::string slow = skerry_test::ModrinthFake::path_of(
        "https://cdn.modrinth.com/data/P-ferrite-core/versions/v-ferrite-core-1.21.1/ferrite-core-1.0.0.jar");
    // Five seconds give the test time to cancel while this one download is still unanswered.
    modrinth.cdn.fault(slow, {.delay = std::chrono::milliseconds(5000)});
    // The first repair already fetched this jar. Unless the log is emptied, the count below would
    // be 1 at once and the loop would not wait for the new request.
    modrinth.cdn.clear_log();
    // invoke returns a future where call gives the finished answer, so the cancel can be sent
    // while the repair is still running.
    auto pending = host->invoke("repair_mod_preset_compatibility", second);
    // Waits up to 2000 times 10 ms, about 20 seconds, for the request to arrive. Cancelling sooner
    // could hit the repair before it had reached this jar, and the test would prove something
    // else.
    for (int i = 0; i < 2000 && modrinth.cdn.count(slow) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(modrinth.cdn.count(slow), 1u);
    ASSERT_TRUE(call("cancel_transfer").ok);
    // The wait has a limit so that a cancel that is not noticed shows up as a failed check here.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(pending.get().error(), "Transfer cancelled");
    // No request for this other jar means that the cancel ended the whole repair and was not taken
    // for the failure of one optional mod, after which the rest would go on.
    EXPECT_EQ(modrinth.cdn.count(skerry_test::ModrinthFake::path_of(
                  "https://cdn.modrinth.com/data/P-entityculling/versions/v-entityculling-1.21.1/"
                  "entityculling-1.0.0.jar")),
              0u);
    const auto status = call("get_transfer_status").value();
    // The cancel flag is down again once the repair has ended, so it does not show as a cancelled
    // state afterwards.
    EXPECT_EQ(status["cancelled"], false);
    EXPECT_EQ(status["paused"], false);
}

TEST_F(ModCommandsOnline, PresetCommands) {
    // The preset "none" is a valid choice with nothing to install, so it gives two empty lists and
    // no error.
    auto none = call("install_mod_preset", {{"profileId", profile},
                                            {"presetId", "none"},
                                            {"minecraftVersion", "1.21.1"},
                                            {"modLoader", "fabric"}});
    ASSERT_TRUE(none.ok) << none.text;
    EXPECT_EQ(none.text, R"({"installed":[],"skipped":[]})");
    // Both events are sent even though nothing is installed, so a listener waiting for the closing
    // one is not left hanging.
    auto events = host->events_named("mod-install-progress");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload["message"], "Preparing SkerryClient performance pack");
    EXPECT_EQ(events[0].payload["percentage"], 5);
    EXPECT_EQ(events[1].payload["message"], "Performance pack ready");

    // A loader without any matching preset gives an empty list, not an error.
    auto forge = call("get_preset_compatibility", {{"minecraftVersion", "1.21.1"}, {"modLoader", "forge"}});
    EXPECT_EQ(forge.text, "[]");
    // An unknown preset id is no error for the repair: nothing is required, so the profile counts
    // as compatible and the repaired list is empty.
    auto repair = call("repair_mod_preset_compatibility", {{"profileId", profile},
                                                           {"presetId", "turbo"},
                                                           {"minecraftVersion", "1.21.1"},
                                                           {"modLoader", "fabric"}});
    EXPECT_EQ(repair.text, R"({"compatible":true,"repaired":[]})");

    // A NeoForge preset cannot be the Fabric components of a profile; the message names the
    // preset's own loader, as every other resolution does.
    auto stored = skerryclient_lib::profiles::get(state->paths, profile);
    // Two layers are checked: the read has to succeed, and it has to have found a profile. Only
    // then is the double dereference below valid.
    ASSERT_TRUE(stored && *stored);
    auto p = **stored;
    // The preset is set through storage and not by a command, which leaves the profile with the
    // fabric loader from SetUp and a preset made for neoforge.
    p.mod_preset = "neo-performance";
    ASSERT_TRUE(skerryclient_lib::profiles::save(state->paths, p));
    EXPECT_EQ(call("update_fabric_components", {{"profileId", profile}}).error(),
              "neo-performance requires the neoforge loader");
    EXPECT_EQ(call("update_fabric_components", {{"profileId", "nobody"}}).error(), "Profile not found");
}

}  // namespace

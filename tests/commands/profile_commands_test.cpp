/*
 * Runs the profile commands the way the page does, from JSON arguments to the answer's text, and
 * compares the result with the files on disk where both matter. Profiles are mostly made through a
 * helper that fills in the required arguments and returns the stored record, whose id later calls
 * use. The tests build up state step by step within one test, so the order of calls matters: the
 * selection, for example, depends on which profile was created or deleted last.
 */
#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "core/core_test_home.hpp"
#include "core/profiles.hpp"

namespace {

using commands_test::CommandTest;
using skerryclient_lib::Json;
namespace profiles = skerryclient_lib::profiles;

class ProfileCommands : public CommandTest {
protected:
    const skerryclient_lib::paths::AppPaths& paths() { return state->paths; }
    // Members of extra replace the defaults of the same name, so a test names just what differs.
    Json create(const std::string& name, Json extra = Json::object()) {
        Json args{{"name", name}, {"version", "1.21.1"}, {"javaPath", "auto"}, {"memory", 4096}};
        args.update(extra);
        auto answer = call("create_profile", args);
        EXPECT_TRUE(answer.ok) << answer.text;
        return answer.value();
    }
};

TEST_F(ProfileCommands, CreateListSelectUpdateDeleteThroughThePage) {
    EXPECT_EQ(call("get_profiles").text, "[]");
    EXPECT_EQ(call("get_selected_profile").text, "null");

    // A null quickStart counts as not given and stays out of the record, and the loader name is
    // trimmed and put in lower case.
    const Json a = create("Alpha", {{"quickStart", nullptr}, {"modLoader", " Fabric "}});
    EXPECT_FALSE(a.contains("quickStart"));
    EXPECT_FALSE(a.contains("accountId"));
    EXPECT_EQ(a["modLoader"], "fabric");
    // The extra member x has to survive, so quickStart is kept as it was sent and not cut down to
    // known members.
    const Json b = create("Beta", {{"quickStart", {{"minecraftVersion", "1.21.1"}, {"loader", "vanilla"}, {"x", 1}}},
                                   {"modpackName", "Starter"}});
    EXPECT_EQ(b["quickStart"]["x"], 1);

    // Answers are the compact record, members in declared order.
    const auto listed = call("get_profiles");
    ASSERT_TRUE(listed.ok);
    // rfind with position 0 tests for a prefix, here on the raw text, because parsing it would
    // lose the order of the members.
    EXPECT_EQ(listed.text.rfind("[{\"id\":\"" + a["id"].get<std::string>() + "\",\"name\":\"Alpha\",\"version\"", 0), 0u)
        << listed.text;
    // Creating a profile also selects it, so the later one is current.
    EXPECT_EQ(call("get_selected_profile").value()["id"], b["id"]);
    EXPECT_EQ(call("set_selected_profile", {{"id", a["id"]}}).text, "null");
    EXPECT_EQ(call("get_selected_profile").value()["id"], a["id"]);
    EXPECT_EQ(call("set_selected_profile", {{"id", "nope"}}).error(), "Profile not found");

    // Memory 0 asks for automatic memory: the record gets 1024 and memoryAuto true. What the call
    // leaves out is cleared, so quickStart disappears and modpackName becomes null.
    auto updated = call("update_profile", {{"id", b["id"]}, {"name", "Beta"}, {"memory", 0}, {"version", "1.21.4"}});
    ASSERT_TRUE(updated.ok) << updated.text;
    EXPECT_EQ(updated.value()["memory"], 1024);
    EXPECT_EQ(updated.value()["memoryAuto"], true);
    EXPECT_FALSE(updated.value().contains("quickStart"));
    EXPECT_EQ(updated.value()["modpackName"], nullptr);
    updated = call("update_profile",
                   {{"id", b["id"]}, {"name", "Beta"}, {"memory", 2048}, {"memoryAuto", false}, {"version", "1.21.4"}});
    EXPECT_EQ(updated.value()["memoryAuto"], false);

    EXPECT_EQ(call("delete_profile", {{"id", a["id"]}}).text, "null");
    // The deleted profile was the selected one, so the selection moves on to the one that remains.
    // Its file holds the bare id without quotes.
    EXPECT_EQ(call("get_selected_profile").value()["id"], b["id"]);
    EXPECT_EQ(core_test::read_file(paths().selected_profile_file), b["id"].get<std::string>());
    EXPECT_EQ(call("clear_all_profiles").text, "null");
    EXPECT_EQ(call("get_profiles").text, "[]");
    EXPECT_EQ(core_test::read_file(paths().profiles_file), "[]");
}

TEST_F(ProfileCommands, ArgumentsAreDecodedBeforeAnyWork) {
    // One value for each way to fail as an unsigned 32-bit number: negative, fractional, one above
    // the maximum of 4294967295, and a string.
    for (const Json& memory : {Json(-1), Json(1.5), Json(4294967296LL), Json("4096")}) {
        auto answer = call("create_profile", {{"name", "X"}, {"version", "1.21.1"}, {"javaPath", "auto"}, {"memory", memory}});
        EXPECT_FALSE(answer.ok) << memory;
        EXPECT_NE(answer.error().find("memory"), std::string::npos) << answer.error();
    }
    // None of the refused calls may have left a profile behind.
    EXPECT_EQ(call("get_profiles").text, "[]");
    EXPECT_FALSE(call("delete_profile").ok);
}

TEST_F(ProfileCommands, ServiceErrorsReachThePageUnchanged) {
    // This profile is what the name "MAIN" collides with below, as names are compared without
    // regard to case.
    create("Main");
    const struct {
        Json args;
        const char* message;
    } cases[] = {
        {{{"name", " "}, {"version", "1.21.1"}, {"javaPath", "a"}, {"memory", 1}}, "Please enter a profile name."},
        {{{"name", "x.."}, {"version", "1.21.1"}, {"javaPath", "a"}, {"memory", 1}}, "Profile name cannot end with .."},
        {{{"name", "MAIN"}, {"version", "1.21.1"}, {"javaPath", "a"}, {"memory", 1}}, "A profile with that name already exists"},
        {{{"name", "Y"}, {"version", ""}, {"javaPath", "a"}, {"memory", 1}}, "Choose a Minecraft version"},
    };
    for (const auto& c : cases) EXPECT_EQ(call("create_profile", c.args).error(), c.message);
    // The other arguments are well formed, so the unknown id is what gets refused.
    EXPECT_EQ(call("update_profile", {{"id", "missing"}, {"name", "n"}, {"memory", 1}, {"version", "v"}}).error(),
              "Profile not found");
}

TEST_F(ProfileCommands, TemporaryProfilesModsAndVanillaSettings) {
    // The answer is the number of folders removed.
    std::filesystem::create_directories(paths().profiles_dir / "temp-1");
    EXPECT_EQ(call("clean_temp_profiles").text, "1");

    core_test::write_file(profiles::game_dir(paths(), "a") / "mods" / "m.jar", "m");
    EXPECT_EQ(call("move_profile_mods", {{"fromProfileId", "a"}, {"toProfileId", "b"}}).text, "{\"moved\":1}");
    // A source without mods is no error; zero files are moved.
    EXPECT_EQ(call("move_profile_mods", {{"fromProfileId", "none"}, {"toProfileId", "b"}}).text, "{\"moved\":0}");

    {
        // An empty optional unsets the variable. The block restores it before the next override
        // begins, so the two do not overlap.
        core_test::ScopedEnv no_appdata("APPDATA", std::nullopt);
        EXPECT_EQ(call("copy_minecraft_settings", {{"profileId", "a"}}).error(),
                  "The Windows Minecraft directory could not be found");
    }
    core_test::ScopedEnv appdata("APPDATA", (home.path() / "AppData").string());
    core_test::write_file(home.path() / "AppData" / ".minecraft" / "servers.dat", "s");
    // One of the four files exists and is copied. The others are reported as skipped and do not
    // fail the call.
    EXPECT_EQ(call("copy_minecraft_settings", {{"profileId", "a"}}).text,
              R"({"copied":["servers.dat"],"skipped":["options.txt","optionsof.txt","servers.dat_old"]})");
}

}  // namespace

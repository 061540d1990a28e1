/*
 * Drives the settings and game directory commands through the command fixture and checks both what
 * they answer and what ends up on disk. The settings file is read directly beside `get_settings`,
 * because the stored text and the effective settings can differ: a value that is absent or not
 * usable is filled in on reading and left alone in the file. Directory moves are also followed
 * through the progress events that the host records.
 */
#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "core/core_test_home.hpp"

namespace {

using commands_test::CommandTest;
using skerryclient_lib::Json;

class SettingsCommands : public CommandTest {
protected:
    const skerryclient_lib::paths::AppPaths& paths() { return state->paths; }
    // Payloads come in the order the host recorded them and add up over the whole test, so two
    // calls in one test show up in one list.
    std::vector<Json> migration_events() {
        std::vector<Json> out;
        for (const auto& d : host->events_named("migration-progress")) out.push_back(d.payload);
        return out;
    }
};

TEST_F(SettingsCommands, GetAnswersTheEffectiveSettingsAndSaveStoresWhatWasSent) {
    const auto first = call("get_settings");
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.value()["maxMemory"], 16384);
    // `rfind` with position 0 can match only at the very start, so this also pins the order of the
    // first two keys.
    EXPECT_EQ(first.text.rfind("{\"autoOpenConsole\":false,\"autoRepair\":true,", 0), 0u) << first.text;

    // Any JSON is stored exactly as sent, even an array, a string or null. The effective settings
    // still come out whole: `{"language":"fr"}` names no Java path, so "auto" is filled in.
    for (const Json& sent : {Json::array({1, 2}), Json("text"), Json(nullptr), Json{{"language", "fr"}}}) {
        EXPECT_EQ(call("save_settings", {{"settings", sent}}).text, "null");
        EXPECT_EQ(Json::parse(core_test::read_file(paths().settings_file)), sent);
        const Json effective = call("get_settings").value();
        EXPECT_EQ(effective["javaPath"], "auto") << sent;
        EXPECT_EQ(effective["gameDirectory"], paths().default_game_dir.string());
    }
    // Leaving the argument out is refused, while an explicit null was accepted above.
    EXPECT_FALSE(call("save_settings").ok);
}

TEST_F(SettingsCommands, GameDirectoryMoveReportsProgressAndTheSizeFollowsIt) {
    // The 1000 bytes give a lower bound only; the exact size is kept in `before` to compare after
    // the move.
    core_test::write_file(paths().default_game_dir / "saves" / "W" / "level.dat", std::string(1000, 'x'));
    const std::uint64_t before = call("get_game_dir_size").value().get<std::uint64_t>();
    EXPECT_GE(before, 1000u);

    const auto target = home.path() / "elsewhere";
    // The blanks around the path are trimmed: the answer and the stored setting hold the bare
    // path.
    const auto moved = call("change_game_directory", {{"newPath", " " + target.string() + " "}});
    ASSERT_TRUE(moved.ok) << moved.text;
    EXPECT_EQ(moved.value(), target.string());
    const auto events = migration_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (Json{{"stage", "copying"}, {"message", "Copying Minecraft data safely\u2026"}}));
    EXPECT_EQ(events[1], (Json{{"stage", "complete"}, {"message", "Game directory migration complete"}}));
    // The events come before the answer, in order.
    const auto deliveries = host->deliveries();
    ASSERT_FALSE(deliveries.empty());
    EXPECT_EQ(deliveries.back().kind, testing_support::Delivery::Kind::answer);

    EXPECT_EQ(call("get_game_dir_size").value().get<std::uint64_t>(), before);
    EXPECT_EQ(call("get_settings").value()["gameDirectory"], target.string());
}

TEST_F(SettingsCommands, RefusedMoveSendsOnlyTheFirstEvent) {
    EXPECT_EQ(call("change_game_directory", {{"newPath", "   "}}).error(), "Choose a game directory first");
    EXPECT_EQ(call("change_game_directory", {{"newPath", (paths().default_game_dir / "sub").string()}}).error(),
              "Choose a directory outside the current game directory.");
    // Each refused call sends its own "copying" event and no "complete", so two calls leave two
    // events.
    const auto events = migration_events();
    ASSERT_EQ(events.size(), 2u);
    for (const auto& e : events) EXPECT_EQ(e["stage"], "copying");
}

// Runs the body with the process's working folder set to `dir`, then puts it back.
template <typename F>
void in_working_folder(const std::filesystem::path& dir, F&& body) {
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    body();
    std::filesystem::current_path(before);
}

TEST_F(SettingsCommands, ARelativeGameDirectoryIsRefusedBeforeAnythingIsCreated) {
    // The depth matters: from home/a/b/work, "../../x" would land on home/a/x, which is checked
    // below along with home/x.
    const auto cwd = home.path() / "a" / "b" / "work";
    std::filesystem::create_directories(cwd);
    // Settings are read once before the snapshot, so anything that first read stores is already
    // part of `before`.
    call("get_settings");
    const std::string before = core_test::read_file(paths().settings_file);
    in_working_folder(cwd, [&] {
        // None of these starts at the root, so all get the same refusal, whether they look like an
        // option, a home shorthand or an encoded parent folder.
        for (const std::string relative : {"../../x", "%2e%2e/x", "--help", "~/.ssh", "a\nb", "games", "./", ".."}) {
            EXPECT_EQ(call("change_game_directory", {{"newPath", relative}}).error(),
                      "The game directory must be an absolute path")
                << relative;
        }
    });
    EXPECT_TRUE(std::filesystem::is_empty(cwd));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "a" / "x"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "x"));
    EXPECT_EQ(core_test::read_file(paths().settings_file), before);
}

TEST_F(SettingsCommands, AStoredRelativeGameDirectoryCountsAsNotSet) {
    core_test::write_file(paths().settings_file, R"({"localSkinMultiplayerPolicyV2Migrated": true, "gameDirectory": "games/mine"})");
    const std::string stored = core_test::read_file(paths().settings_file);
    // Both commands must agree on the default folder although the file still says "games/mine".
    EXPECT_EQ(call("get_game_directory").value(), paths().default_game_dir.string());
    EXPECT_EQ(call("get_settings").value()["gameDirectory"], paths().default_game_dir.string());
    // The file is not rewritten for it.
    EXPECT_EQ(core_test::read_file(paths().settings_file), stored);
}

}  // namespace

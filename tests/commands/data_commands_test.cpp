/*
 * Checks the data commands against real files in a temporary home: what the clean-up of partial
 * downloads counts and deletes, and how a missing game directory is measured.
 */
#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "core/core_test_home.hpp"

namespace {

using commands_test::CommandTest;

class DataCommands : public CommandTest {};

TEST_F(DataCommands, PartialDownloadsAreCountedAndRemoved) {
    const auto& paths = state->paths;
    core_test::write_file(paths.default_game_dir / "versions" / "1.21" / "client.jar.skerryclient.part", "p");
    core_test::write_file(paths.temp_dir / "x.tmp", "t");
    core_test::write_file(paths.default_game_dir / "versions" / "1.21" / "client.jar", "keep");
    // A staging folder of a modpack import whose launcher is gone (no process has that id).
    const auto staging = paths.profiles_dir / "p1" / "game" / ".skerryclient-staging-2147483647-1";
    core_test::write_file(staging / "1", "a");
    core_test::write_file(staging / "2", "b");
    // The answer counts files, not folders: one ".part", one ".tmp" and the two inside the staging
    // folder make 4. The finished client.jar beside the partial one must stay.
    EXPECT_EQ(call("clear_partial_downloads").text, "4");
    EXPECT_FALSE(std::filesystem::exists(staging));
    EXPECT_TRUE(std::filesystem::exists(paths.default_game_dir / "versions" / "1.21" / "client.jar"));
    EXPECT_EQ(call("clear_partial_downloads").text, "0");
}

TEST_F(DataCommands, AMissingGameDirectoryMeasuresZero) {
    const auto missing = home.path() / "not-there";
    // The directory is saved through the settings command but not created, so the size command
    // meets a configured path that does not exist.
    ASSERT_TRUE(call("save_settings", {{"settings", {{"gameDirectory", missing.string()}}}}).ok);
    EXPECT_EQ(call("get_game_dir_size").text, "0");
}

}  // namespace

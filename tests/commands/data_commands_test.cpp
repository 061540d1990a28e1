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
    EXPECT_EQ(call("clear_partial_downloads").text, "2");
    EXPECT_TRUE(std::filesystem::exists(paths.default_game_dir / "versions" / "1.21" / "client.jar"));
    EXPECT_EQ(call("clear_partial_downloads").text, "0");
}

TEST_F(DataCommands, AMissingGameDirectoryMeasuresZero) {
    const auto missing = home.path() / "not-there";
    ASSERT_TRUE(call("save_settings", {{"settings", {{"gameDirectory", missing.string()}}}}).ok);
    EXPECT_EQ(call("get_game_dir_size").text, "0");
}

}  // namespace

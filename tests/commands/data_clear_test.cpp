// "clear_data_directory" when the root cannot be listed: the system's text, nothing rebuilt.
#include <gtest/gtest.h>

#include "command_fixture.hpp"

namespace {

using commands_test::CommandTest;

class ClearDataDirectoryFails : public CommandTest {};

TEST_F(ClearDataDirectoryFails, AMissingRootAnswersTheSystemErrorAndIsNotRecreated) {
    std::filesystem::remove_all(state->paths.root);
    auto answer = call("clear_data_directory");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(std::filesystem::exists(state->paths.root));
}

}  // namespace

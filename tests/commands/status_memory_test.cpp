/*
 * Checks how a gigabyte figure becomes whole megabytes at its edges, and that the command answers
 * the same unit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "command_fixture.hpp"
#include "commands/status_commands.hpp"

namespace {

using skerryclient_lib::commands::total_memory_mb;

TEST(TotalMemory, TruncatesAndSaturates) {
    // 15.999 * 1024 is 16382.976, and the fraction is dropped.
    EXPECT_EQ(total_memory_mb(15.999), 16382u);
    EXPECT_EQ(total_memory_mb(16.0), 16384u);
    // The result is unsigned, so a negative figure or NaN becomes 0.
    EXPECT_EQ(total_memory_mb(-1.0), 0u);
    EXPECT_EQ(total_memory_mb(std::nan("")), 0u);
    EXPECT_EQ(total_memory_mb(1e300), std::numeric_limits<std::uint64_t>::max());
}

class MemoryCommand : public commands_test::CommandTest {};

TEST_F(MemoryCommand, AnswersFromTheHardwareRecord) { EXPECT_EQ(call("get_total_memory_mb").text, "16384"); }

}  // namespace

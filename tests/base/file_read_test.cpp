/*
 * Checks that reading a whole file gives back its exact bytes, and that a failure comes back as an
 * error value carrying the system's text and number.
 */
#include "base/file_read.hpp"

#include <gtest/gtest.h>

#include "support/scratch_dir.hpp"

using namespace skerryclient_lib;
namespace stdfs = std::filesystem;
using skerry_test::ScratchDir;

namespace {

TEST(ReadWholeFile, ReadsBytesAsTheyAre) {
    ScratchDir dir;
    std::string bytes(200000, 'x');
    // Handling the content as a C string would cut it at byte 5.
    bytes[5] = '\0';
    bytes[199999] = '\xff';
    dir.write("a.bin", bytes);
    dir.write("empty", "");
    EXPECT_EQ(read_whole_file(dir / "a.bin").value(), bytes);
    EXPECT_EQ(read_whole_file(dir / "empty").value(), "");
}

TEST(ReadWholeFile, FailuresAreValuesWithTheSystemsText) {
    ScratchDir dir;
    stdfs::create_directories(dir / "folder/inner");
    // On Linux a directory can be opened for reading and fails at the read itself, so both steps
    // have to report errors.
    const struct {
        stdfs::path path;
        const char* message;
    } cases[] = {
        {dir / "folder", "Is a directory (os error 21)"},
        {dir / "missing", "No such file or directory (os error 2)"},
        {dir / "folder/inner/x/y", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto read = read_whole_file(c.path);
        ASSERT_FALSE(read) << c.path;
        EXPECT_EQ(read.error().message(), c.message) << c.path;
    }
}

}  // namespace

// The desktop opener as a real child process: a stand-in xdg-open on PATH records its arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "command_fixture.hpp"
#include "platform/opener.hpp"

namespace {

using namespace skerryclient_lib;

class SystemOpener : public ::testing::Test {
protected:
    void SetUp() override {
        record_ = dir_.path() / "args";
        const auto script = dir_.path() / "xdg-open";
        // The script writes each argument on a line of its own, which shows where one ends and the
        // next begins. Its exit status is 0 unless FAKE_OPEN_STATUS says otherwise.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record_.string()
                              << "'; done\nexit ${FAKE_OPEN_STATUS:-0}\n";
        ::chmod(script.c_str(), 0755);
        // Copied into a string because setenv may replace the value that getenv points to. The
        // script's folder goes in front, so it is found before an installed xdg-open.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        ::unsetenv("FAKE_OPEN_STATUS");
    }
    std::string recorded() {
        // Without a record file this gives an empty string, meaning that the script did not run.
        std::ifstream in(record_);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    commands_test::TempDir dir_;
    std::filesystem::path record_;
    std::string old_path_;
};

TEST_F(SystemOpener, PassesTheTargetAsOneArgument) {
    // Spaces and the semicolon arrive in one line, so no shell has split them.
    ASSERT_TRUE(opener::system_open("/tmp/a folder; rm -rf x"));
    EXPECT_EQ(recorded(), "/tmp/a folder; rm -rf x\n");
}

TEST_F(SystemOpener, NonZeroExitIsAFailure) {
    ::setenv("FAKE_OPEN_STATUS", "3", 1);
    EXPECT_FALSE(opener::system_open("https://example.com/"));
}

TEST_F(SystemOpener, RefusesTargetsThatLookLikeOptions) {
    EXPECT_FALSE(opener::system_open("--help"));
    EXPECT_EQ(recorded(), "");
}

}  // namespace

// A start-up that cannot go on, as a player meets it: the real development host with a broken
// endpoints file stops with its message and a failure status, not with a crash.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "support/devhost_process.hpp"
#include "support/scratch_dir.hpp"

namespace {

TEST(StartupStop, ABadEndpointsFileEndsWithItsMessageAndStatus101) {
    skerry_test::ScratchDir home;
    const auto endpoints = home.path() / "endpoints.json";
    const std::pair<const char*, const char*> cases[] = {
        {R"({"noSuchRole": "https://127.0.0.1:9"})", "Unknown endpoint role \"noSuchRole\""},
        {"not json", "Bad SKERRYCLIENT_ENDPOINTS file "},
    };
    for (const auto& [text, message] : cases) {
        std::ofstream(endpoints, std::ios::trunc) << text;
        std::filesystem::remove(home.path() / "devhost.err");
        testing_support::DevhostProcess devhost;
        ASSERT_FALSE(devhost.start(home.path(), {{"SKERRYCLIENT_ENDPOINTS", endpoints.string()}})) << text;
        auto ended = devhost.wait_for_exit(std::chrono::seconds(60));
        ASSERT_TRUE(ended) << ended.error().chain();
        ASSERT_TRUE(ended->has_value()) << "the devhost did not stop";
        EXPECT_EQ(**ended, (skerryclient_lib::process::ExitStatus{101, std::nullopt}))
            << (*ended)->describe();
        const std::string err = skerry_test::read_file(home.path() / "devhost.err");
        EXPECT_NE(err.find(std::string("Bad SKERRYCLIENT_ENDPOINTS file ") + endpoints.string()),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find(message), std::string::npos) << err;
    }
}

}  // namespace

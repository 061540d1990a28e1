/*
 * Checks the download-size estimate of one small version against a sum built from the same version
 * document that the server hands out. A MiniInstall made afresh for each test supplies the game
 * folder, the server and the editable document. A test alters the folder, the document or the
 * server's answers, asks for the estimate, then compares the bytes and the logged requests. Edits
 * to the document have to be published before the estimate is asked for.
 */
#include "minecraft/download_planner.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "minecraft/install.hpp"
#include "mini_install.hpp"
#include "transfer/transfer_control.hpp"

namespace mc = skerryclient_lib::minecraft;
namespace tc = skerryclient_lib::transfer_control;
namespace stdfs = std::filesystem;
using skerryclient_lib::Json;
using namespace skerry_test::minecraft;

namespace {

class Planner : public ::testing::Test {
protected:
    std::uint64_t native_size() { return mini_.version()["libraries"][1]["downloads"]["classifiers"]["natives-osx"]["size"]; }
    // The version document itself counts, at the length of its two-space dump. It is dumped again
    // on each call, so the sum follows edits a test has made.
    std::uint64_t everything() {
        return mini_.version().dump(2).size() + 318 + 313 + native_size() + 249 + 694 + 1323;
    }
    MiniInstall mini_;
};

TEST_F(Planner, CountsEveryFileOfAVersionNotYetInstalledAndWritesNothing) {
    auto bytes = mc::estimate_version_download_bytes(mini_.game_dir(), kMiniVersion);
    ASSERT_TRUE(bytes) << bytes.error().chain();
    EXPECT_EQ(*bytes, everything());
    EXPECT_TRUE(stdfs::is_empty(mini_.game_dir()));
    EXPECT_EQ(mini_.server().count(kClientUrlPath), 0u) << "sizes come from the metadata";
    EXPECT_EQ(mini_.server().count(kWindowsUrlPath), 0u);
}

TEST_F(Planner, InstalledVersionCostsNothingAndAsksNobody) {
    tc::open();
    EventLog log;
    ASSERT_TRUE(mc::install_version(log, mini_.game_dir(), kMiniVersion));
    tc::close();
    mini_.server().clear_log();
    EXPECT_EQ(*mc::estimate_version_download_bytes(mini_.game_dir(), kMiniVersion), 0u);
    EXPECT_TRUE(mini_.server().requests().empty());

    // A file of the wrong size counts again in full, with nothing taken off for the bytes already
    // there, and so does a missing one.
    write_file(mini_.game_dir() / "libraries/com/atlauncher/test/1.0/test-1.0.jar", "short");
    stdfs::remove(mini_.game_dir() / "versions/1.16.4/1.16.4.jar");
    EXPECT_EQ(*mc::estimate_version_download_bytes(mini_.game_dir(), kMiniVersion), 313u + 318u);
}

TEST_F(Planner, LibraryWithoutSizeIsProbed) {
    // The entry has a name and no download details, so the path comes from the coordinate (dots in
    // the group become slashes) and the size has to come from the server.
    mini_.version()["libraries"].push_back(Json{{"name", "net.fabricmc:intermediary:1.16.4"}});
    mini_.server().serve_text("/net/fabricmc/intermediary/1.16.4/intermediary-1.16.4.jar", std::string(777, 'i'));
    mini_.publish();
    auto bytes = mc::estimate_version_download_bytes(mini_.game_dir(), kMiniVersion);
    ASSERT_TRUE(bytes) << bytes.error().chain();
    // everything() runs after the edit, so it includes the longer document; 777 is the length of
    // the served body.
    EXPECT_EQ(*bytes, everything() + 777);
    EXPECT_EQ(mini_.server().count("/net/fabricmc/intermediary/1.16.4/intermediary-1.16.4.jar"), 1u);
}

TEST_F(Planner, ErrorsAndSaturation) {
    auto unknown = mc::estimate_version_download_bytes(mini_.game_dir(), "9.9");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), "Minecraft 9.9 was not found in Mojang's version manifest");

    // This is 2^63, so a and b together make 2^64, one more than the type holds. A plain sum would
    // wrap to 0 instead of stopping at the maximum.
    const auto big = std::numeric_limits<std::uint64_t>::max() / 2 + 1;
    mini_.server().serve_json(kIndexUrlPath, Json{{"objects", {{"a", {{"hash", std::string(40, 'a')}, {"size", big}}},
                                                                {"b", {{"hash", std::string(40, 'b')}, {"size", big}}},
                                                                {"c", {{"hash", std::string(40, 'b')}, {"size", big}}}}}});
    auto bytes = mc::estimate_version_download_bytes(mini_.game_dir(), kMiniVersion);
    ASSERT_TRUE(bytes) << bytes.error().chain();
    EXPECT_EQ(*bytes, std::numeric_limits<std::uint64_t>::max());

    // Valid JSON, but an array where an object is expected, so it is the shape that is refused and
    // not the syntax.
    mini_.server().serve_text(kIndexUrlPath, "[]");
    EXPECT_EQ(mc::estimate_version_download_bytes(mini_.game_dir(), kMiniVersion).error().message(),
              "Minecraft asset index could not be parsed while calculating download size");
}

}  // namespace

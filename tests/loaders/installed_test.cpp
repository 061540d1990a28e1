// Installed loader versions answered from the folders under versions/.
#include <gtest/gtest.h>

#include "loader_test_files.hpp"
#include "loaders/installed.hpp"
#include "minecraft/temp_dir.hpp"

namespace {

using namespace skerryclient_lib::loaders;
using skerry_test::loaders::add_version_folder;
using skerry_test::loaders::set_mtime;
using skerry_test::loaders::write_bytes;

// Each test lays out folders in a temporary game directory and asks the lookup functions what they
// find there. The checks climb from a yes or no (is_version_installed), through one exact version
// (installed_version), to the version to use (resolved_installed_version), which falls back to the
// folder that changed last. The final test hands such a folder to the download estimate. Tests
// share no state, because gtest builds a new fixture, and with it a new directory, for each one.
class Installed : public testing::Test {
  protected:
    skerry_test::minecraft::TempDir game;
    const std::filesystem::path& dir() const { return game.path(); }
};

TEST_F(Installed, AnyVersionOfALoaderCountsOnlyWithItsOwnProfileFile) {
    EXPECT_FALSE(is_version_installed(dir(), "1.20.1", "forge"));  // no versions folder at all
    add_version_folder(dir(), "1.20.1-forge-47.2.0");
    add_version_folder(dir(), "Fabric-Loader-0.16.9-1.20.1");
    // Both folders have the right prefix for 1.20.1 but lack ID/ID.json: one is empty and the
    // other holds JSON under a different name. The neoforge check must stay false until 20.1.7 is
    // added.
    std::filesystem::create_directories(dir() / "versions" / "neoforge-20.1.5");  // no profile inside
    write_bytes(dir() / "versions" / "neoforge-20.1.6" / "other.json", "{}");

    EXPECT_TRUE(is_version_installed(dir(), "1.20.1", "Forge "));
    EXPECT_TRUE(is_version_installed(dir(), "1.20.1", "fabric"));  // names compared in lower case
    EXPECT_FALSE(is_version_installed(dir(), "1.20.1", "neoforge"));
    // The folder "1.20.1-forge-47.2.0" also begins with "1.20", so this fails if the game version
    // is compared as a bare text prefix.
    EXPECT_FALSE(is_version_installed(dir(), "1.20", "forge"));
    EXPECT_FALSE(is_version_installed(dir(), "1.20.1", "quilt"));

    add_version_folder(dir(), "neoforge-20.1.7");
    // NeoForge folders leave out the leading "1." of the game version: 1.20.1 looks for
    // "neoforge-20.1.", while 1.20.4 would need "neoforge-20.4.".
    EXPECT_TRUE(is_version_installed(dir(), "1.20.1", "neoforge"));
    EXPECT_FALSE(is_version_installed(dir(), "1.20.4", "neoforge"));
    EXPECT_FALSE(is_version_installed(dir(), "snapshot", "neoforge"));  // no prefix never matches
}

TEST_F(Installed, AGivenVersionIsLookedUpExactlyAndLatestMeansAny) {
    add_version_folder(dir(), "fabric-loader-0.15.7-1.20.1");
    EXPECT_TRUE(installed_version(dir(), "1.20.1", "Fabric", std::string("0.15.7")));
    EXPECT_TRUE(installed_version(dir(), "1.20.1", "fabric", std::string(" 0.15.7 ")));
    EXPECT_FALSE(installed_version(dir(), "1.20.1", "fabric", std::string("0.16.0")));
    EXPECT_TRUE(installed_version(dir(), "1.20.1", "fabric", std::string("LATEST")));
    // Blank text counts as no version given, so it accepts the installed 0.15.7 just as nullopt
    // does.
    EXPECT_TRUE(installed_version(dir(), "1.20.1", "fabric", std::string("  ")));
    EXPECT_TRUE(installed_version(dir(), "1.20.1", "fabric", std::nullopt));
    EXPECT_FALSE(installed_version(dir(), "1.20.1", "vanilla", std::string("0.15.7")));
}

TEST_F(Installed, VersionsThatLeaveTheVersionsFolderAreNeverInstalled) {
    // Unchecked, the id "1.20.1-forge-/../../x" would make versions/ID/ID.json name game/x.json.
    add_version_folder(dir(), "1.20.1-forge-");
    // The system walks each ".." through a real folder, so both folders must exist. The path goes
    // versions/1.20.1-forge-, up two to game, down to x/1.20.1-forge-, up two to game again, then
    // x.json.
    std::filesystem::create_directories(dir() / "x" / "1.20.1-forge-");
    write_bytes(dir() / "x.json", "{}");
    // Shows that the raw path does reach a file, so the false answers below come from refusing the
    // version and not from a missing file.
    ASSERT_TRUE(std::filesystem::is_regular_file(
        dir() / "versions/1.20.1-forge-/../../x/1.20.1-forge-/../../x.json"));

    EXPECT_FALSE(profile_installed(dir(), "1.20.1", "forge", "/../../x"));
    EXPECT_FALSE(installed_version(dir(), "1.20.1", "forge", std::string("/../../x")));
    for (const char* version : {"../../x", "a/b", "a\\b", ".."}) {
        SCOPED_TRACE(version);
        EXPECT_FALSE(installed_version(dir(), "1.20.1", "neoforge", std::string(version)));
    }
}

TEST_F(Installed, TheNewestInstalledFolderIsResolvedWhenTheGivenVersionIsMissing) {
    // The times run against the version numbers: 0.15.7 has 2000 and 0.16.0 has 1000, so picking
    // the highest version would give the wrong answer. The 1.21 folder has the latest time of the
    // three but belongs to another game version.
    set_mtime(add_version_folder(dir(), "fabric-loader-0.15.7-1.20.1"), 2000);
    set_mtime(add_version_folder(dir(), "fabric-loader-0.16.0-1.20.1"), 1000);
    set_mtime(add_version_folder(dir(), "fabric-loader-0.17.0-1.21"), 3000);
    std::filesystem::create_directories(dir() / "versions" / "fabric-loader-0.18.0-1.20.1");  // no profile

    EXPECT_EQ(resolved_installed_version(dir(), "1.20.1", "fabric", std::nullopt), "0.15.7");
    EXPECT_EQ(resolved_installed_version(dir(), "1.20.1", " FABRIC", std::string("latest")), "0.15.7");
    EXPECT_EQ(resolved_installed_version(dir(), "1.20.1", "fabric", std::string("0.16.0")), "0.16.0");
    // Named but not installed: the installed one that changed last.
    EXPECT_FALSE(installed_version(dir(), "1.20.1", "fabric", std::string("0.14.0")));
    EXPECT_EQ(resolved_installed_version(dir(), "1.20.1", "fabric", std::string("0.14.0")), "0.15.7");

    // Raising the time of 0.16.0 from 1000 to 5000 flips the answer, so folder times must be read
    // anew on each call.
    set_mtime(dir() / "versions" / "fabric-loader-0.16.0-1.20.1", 5000);
    EXPECT_EQ(resolved_installed_version(dir(), "1.20.1", "fabric", std::nullopt), "0.16.0");
    EXPECT_FALSE(resolved_installed_version(dir(), "1.20.1", "quilt", std::nullopt));
    EXPECT_FALSE(resolved_installed_version(dir(), "1.19", "fabric", std::nullopt));
}

TEST_F(Installed, ForgeAndNeoForgeVersionsComeFromTheLowerCasedFolderName) {
    set_mtime(add_version_folder(dir(), "1.20.1-Forge-47.2.0-RC"), 10);
    // Its version would be empty text, so it must be passed over and not returned as a version.
    add_version_folder(dir(), "1.20.1-forge-");  // no version part
    set_mtime(add_version_folder(dir(), "neoforge-21.1.248"), 10);
    set_mtime(add_version_folder(dir(), "NeoForge-21.1.300"), 20);
    EXPECT_EQ(resolved_installed_version(dir(), "1.20.1", "forge", std::nullopt), "47.2.0-rc");
    EXPECT_EQ(resolved_installed_version(dir(), "1.21.1", "neoforge", std::nullopt), "21.1.300");
    EXPECT_FALSE(resolved_installed_version(dir(), "1.21.4", "neoforge", std::nullopt));
}

TEST_F(Installed, AnInstalledLoaderNeedsNoDownload) {
    add_version_folder(dir(), "1.20.1-forge-47.2.0");
    auto bytes = estimate_download_bytes(dir(), "1.20.1", "forge", std::string("47.2.0"));
    ASSERT_TRUE(bytes) << bytes.error().message();
    EXPECT_EQ(*bytes, 0u);
}

}  // namespace

// The "asset" scheme's scope over real folders: what its patterns let through, and spellings
// that must not leave an allowed folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/asset_scope.hpp"

namespace {

namespace stdfs = std::filesystem;
using skerryclient_lib::shell::AssetScope;
using skerryclient_lib::shell::ScopeFolders;

// The first folder handed to ScopeFolders stands for "$HOME/Library/Application Support", so in
// these tests support/SkerryClient/skins/a.png falls under the first pattern.
const std::vector<std::string> kPatterns = {"$HOME/Library/Application Support/SkerryClient/**", "$APPDATA/**",
                                            "$RESOURCE/**"};

class AssetScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's
        // folders.
        root = stdfs::temp_directory_path() / ("skerry-scope-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (const char* d : {"support/SkerryClient/skins", "support/Other", "data", "res", "outside"})
            stdfs::create_directories(root / d);
        for (const char* f : {"support/SkerryClient/skins/a.png", "support/Other/b.png", "data/c.json",
                              "res/d.txt", "outside/secret"})
            std::ofstream(root / f) << "x";
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing.
        stdfs::remove_all(root, ec);
    }
    stdfs::path root;
};

TEST_F(AssetScopeTest, AllowsOnlyFilesUnderTheThreeFolders) {
    AssetScope scope(kPatterns, ScopeFolders{root / "support", root / "data", root / "res"});
    struct Case {
        stdfs::path path;
        bool allowed;
    };
    // The path with ".." begins with an allowed folder as text but names a file outside it, so
    // comparing prefixes alone would let it through.
    const std::vector<Case> cases = {
        {root / "support/SkerryClient/skins/a.png", true},
        {root / "data/c.json", true},
        {root / "res/d.txt", true},
        {root / "support/Other/b.png", false},  // beside the launcher's own support folder
        {root / "outside/secret", false},
        {root / "data/../outside/secret", false},
        {"data/c.json", false},  // relative paths name nothing
    };
    for (const auto& c : cases) EXPECT_EQ(scope.allows(c.path), c.allowed) << c.path;
}

TEST_F(AssetScopeTest, SymbolicLinkOutOfAnAllowedFolderIsRefused) {
    // The requested path has no ".." and lies under data as text; only following the link shows
    // that it leaves.
    stdfs::create_symlink(root / "outside", root / "data/link");
    AssetScope scope(kPatterns, ScopeFolders{root / "support", root / "data", root / "res"});
    EXPECT_FALSE(scope.allows(root / "data/link/secret"));
}

TEST_F(AssetScopeTest, UnknownFolderNeverWidensTheScope) {
    // The working directory holds files of no allowed folder.
    const auto before = stdfs::current_path();
    // If an empty folder were read as a relative path, the scope would cover this directory and
    // let `secret` through.
    stdfs::current_path(root / "outside");
    AssetScope scope(kPatterns, ScopeFolders{{}, root / "data", {}});
    const bool outside = scope.allows(root / "outside/secret");
    const bool data = scope.allows(root / "data/c.json");
    // Restored before the checks, so teardown does not delete the process's working directory.
    stdfs::current_path(before);
    EXPECT_FALSE(outside);
    EXPECT_TRUE(data);
    EXPECT_EQ(scope.patterns().size(), 1u);
}

}  // namespace

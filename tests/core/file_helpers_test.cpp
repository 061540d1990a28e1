/*
 * Exercises two file-system walks on real scratch trees: directory_size, which adds up file sizes,
 * and remove_partial_downloads, which deletes leftover .part and .tmp files below two roots and
 * returns how many it removed. Neither may go through a symbolic link, so the links here lead to
 * content whose size or loss would show in the expected results. The last test adds PartFile
 * handles: a file held by a live handle must survive the sweep and becomes removable once the
 * handle gives it up.
 */
#include "core/file_helpers.hpp"

#include <gtest/gtest.h>

#include "support/scratch_dir.hpp"
#include "transfer/part_file.hpp"

using namespace skerryclient_lib;
namespace stdfs = std::filesystem;
using skerry_test::ScratchDir;

namespace {

TEST(DirectorySize, CountsRegularFilesOnlyAndNeverFollowsLinks) {
    ScratchDir dir;
    // The sizes add up to 100 + 23 = 123. The 50000 bytes outside the tree would show at once in
    // the sum if either link were followed.
    dir.write("tree/a.bin", std::string(100, 'a'));
    dir.write("tree/sub/b.bin", std::string(23, 'b'));
    dir.write("outside/big.bin", std::string(50000, 'c'));
    stdfs::create_symlink(dir / "outside/big.bin", dir / "tree/link-to-file");
    stdfs::create_directory_symlink(dir / "outside", dir / "tree/link-to-dir");
    EXPECT_EQ(commands::directory_size(dir / "tree"), 123u);
    EXPECT_EQ(commands::directory_size(dir / "missing"), 0u);
    EXPECT_EQ(commands::directory_size(dir / "tree/a.bin"), 100u);  // the path itself is the first entry
}

TEST(DirectorySize, SkipsUnreadableFolders) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    ScratchDir dir;
    dir.write("tree/a.bin", std::string(10, 'a'));
    dir.write("tree/locked/b.bin", std::string(20, 'b'));
    stdfs::permissions(dir / "tree/locked", stdfs::perms::none);
    EXPECT_EQ(commands::directory_size(dir / "tree"), 10u);
    // The permissions are given back because a folder without them cannot be listed or emptied
    // when the scratch tree is cleaned up.
    stdfs::permissions(dir / "tree/locked", stdfs::perms::owner_all);
}

TEST(RemovePartialDownloads, DeletesPartAndTmpFilesInBothTrees) {
    ScratchDir dir;
    const auto game = dir / "game";
    const auto temp = dir / "temp";
    // The suffix needs its dot but no stem: ".tmp" is deleted, while the plain names "tmp" and
    // "part" in the next list stay. The folder "a.part" stays too, since the rule is for files.
    for (const char* name : {"versions/1.21/1.21.jar.skerryclient.part", "y.tmp", "libraries/.tmp", "x.part"})
        dir.write("game/" + std::string(name), "partial");
    for (const char* name : {"z.partial", "tmp", "keep.jar", "a.part/inner.txt", "part"})
        dir.write("game/" + std::string(name), "keep");
    dir.write("temp/download.tmp", "partial");
    dir.write("elsewhere/linked.part", "keep");
    stdfs::create_directory_symlink(dir / "elsewhere", game / "link");

    // Four files from the first list plus temp/download.tmp make 5.
    EXPECT_EQ(commands::remove_partial_downloads(game, temp), 5u);
    EXPECT_FALSE(stdfs::exists(game / "versions/1.21/1.21.jar.skerryclient.part"));
    EXPECT_FALSE(stdfs::exists(game / "libraries/.tmp"));
    EXPECT_FALSE(stdfs::exists(temp / "download.tmp"));
    for (const char* kept : {"z.partial", "tmp", "keep.jar", "a.part/inner.txt", "part"})
        EXPECT_TRUE(stdfs::exists(game / kept)) << kept;
    EXPECT_TRUE(stdfs::is_directory(game / "a.part"));
    EXPECT_TRUE(stdfs::exists(dir / "elsewhere/linked.part"));  // not reached through the link

    // The temporary folder usually lies inside the game folder: nothing is counted twice.
    dir.write("game/cache/temp/late.part", "partial");
    // The first sweep left nothing else to delete, so late.part is the one match. Both roots reach
    // it, and the result must be 1, not 2.
    EXPECT_EQ(commands::remove_partial_downloads(game, game / "cache/temp"), 1u);
    EXPECT_EQ(commands::remove_partial_downloads(dir / "missing", dir / "missing-too"), 0u);
}

TEST(RemovePartialDownloads, LeavesThePartFileADownloadHolds) {
    ScratchDir dir;
    const auto game = dir / "game";
    const auto temp = dir / "temp";
    dir.write("game/versions/1.21/1.21.jar.skerryclient.part", "left by a killed launcher");
    dir.write("temp/x.tmp", "left");
    stdfs::create_directories(game / "libraries");
    // The handle must stay in scope during the sweep, because holding it is what marks the file as
    // in use.
    auto live = skerryclient_lib::part_file::PartFile::create(game / "libraries/lwjgl.0-1.skerryclient.part");
    ASSERT_TRUE(live) << live.error().message();
    ASSERT_TRUE(live->write("being fetched"));
    auto archive = skerryclient_lib::part_file::PartFile::create(temp / "temurin-25-jdk.tar.gz.part");
    ASSERT_TRUE(archive) << archive.error().message();

    // The two removed files are the old jar part and x.tmp. The two files with open handles match
    // by name as well but are passed over.
    EXPECT_EQ(commands::remove_partial_downloads(game, temp), 2u);
    EXPECT_EQ(skerry_test::read_file(game / "libraries/lwjgl.0-1.skerryclient.part"), "being fetched");
    EXPECT_TRUE(stdfs::exists(temp / "temurin-25-jdk.tar.gz.part"));
    EXPECT_FALSE(stdfs::exists(game / "versions/1.21/1.21.jar.skerryclient.part"));
    EXPECT_FALSE(stdfs::exists(temp / "x.tmp"));

    // Once the download lets go, the file is a leftover like any other.
    ASSERT_TRUE(live->finish());
    // The first file has to remain on disk after its handle lets go, or the next sweep would have
    // nothing to count. The move then makes this handle hold the archive, so one sweep sees a
    // released file and a file that is still held.
    live->keep();
    *live = std::move(*archive);
    EXPECT_EQ(commands::remove_partial_downloads(game, temp), 1u);
    EXPECT_FALSE(stdfs::exists(game / "libraries/lwjgl.0-1.skerryclient.part"));
    EXPECT_TRUE(stdfs::exists(temp / "temurin-25-jdk.tar.gz.part"));
}

}  // namespace

// What a killed launcher leaves in a game directory: its own stale staging folders and part files
// go, while work in progress (a live process's folder, a locked part file) and the player's own
// files stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "base/process.hpp"
#include "content/leftovers.hpp"
#include "support/scratch_dir.hpp"
#include "transfer/part_file.hpp"

namespace {

namespace stdfs = std::filesystem;
namespace content = skerryclient_lib::content;
namespace process = skerryclient_lib::process;

// No process ever has this id (the kernel's limit is far below it).
constexpr pid_t kGonePid = INT_MAX;

std::string staging(pid_t pid, int n = 1) {
    return ".skerryclient-staging-" + std::to_string(pid) + "-" + std::to_string(n);
}

void age(const stdfs::path& path, int seconds) {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    const struct timespec times[2] = {{st.st_atime - seconds, 0}, {st.st_mtime - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class Leftovers : public ::testing::Test {
  protected:
    void TearDown() override {
        if (sleeper_.pid() > 0) (void)sleeper_.kill();
    }
    pid_t live_pid() {
        auto child = process::spawn("sleep", {"120"});
        EXPECT_TRUE(child) << child.error().message();
        sleeper_ = std::move(*child);
        return sleeper_.pid();
    }

    skerry_test::ScratchDir dir_;
    stdfs::path game_ = dir_.path() / "game";
    process::Child sleeper_;
};

TEST_F(Leftovers, StaleStagingAndPartFilesGoAndEverythingElseStays) {
    const pid_t live = live_pid();
    dir_.write("game/" + staging(kGonePid) + "/1", "half a jar");
    dir_.write("game/" + staging(kGonePid, 2) + "/sub/2", "x");
    dir_.write("game/" + staging(::getpid(), 7) + "/1", "this process, no import open");
    dir_.write("game/" + staging(live) + "/1", "a running launcher's");
    // A running process that started after the folder last changed is not the one that made it.
    dir_.write("game/" + staging(live, 2) + "/1", "an id passed on");
    age(game_ / staging(live, 2), 3600);
    dir_.write("game/resourcepacks/Faithful.zip.skerryclient.part", "half a pack");
    dir_.write("game/shaderpacks/Soft.zip.skerryclient.part", "");
    dir_.write("game/saves/My World/datapacks/dp.zip.skerryclient.part", "half");

    const std::vector<std::string> kept = {
        ".skerryclient-staging-abc",          // not a name this launcher gives
        ".skerryclient-staging-12-",          // nor this
        "mods/" + staging(kGonePid) + "/1",   // staging folders live at the top only
        "resourcepacks/notes.part",           // the player's
        "resourcepacks/Faithful.zip",         // installed content
        "mods/sodium.jar.skerryclient.part",  // the mod downloads' own business
        "world.skerryclient.part",            // not a content folder
    };
    for (const auto& name : kept) dir_.write("game/" + name, "keep");

    EXPECT_EQ(content::remove_stale_leftovers(game_), 7u);
    for (const auto& gone : {staging(kGonePid), staging(kGonePid, 2), staging(::getpid(), 7),
                             staging(live, 2), std::string("resourcepacks/Faithful.zip.skerryclient.part"),
                             std::string("shaderpacks/Soft.zip.skerryclient.part"),
                             std::string("saves/My World/datapacks/dp.zip.skerryclient.part")})
        EXPECT_FALSE(stdfs::exists(game_ / gone)) << gone;
    for (const auto& name : kept) EXPECT_EQ(skerry_test::read_file(game_ / name), "keep") << name;
    EXPECT_TRUE(stdfs::exists(game_ / staging(live) / "1"));
    EXPECT_EQ(content::remove_stale_leftovers(game_), 0u);
}

TEST_F(Leftovers, WorkInProgressInThisProcessIsLeftAlone) {
    auto open = content::StagingFolder::create(game_);
    ASSERT_TRUE(open) << open.error().message();
    dir_.write(((*open)->next()).lexically_relative(dir_.path()).string(), "being fetched");
    auto part =
        skerryclient_lib::part_file::PartFile::create(game_ / "resourcepacks/Faithful.zip.skerryclient.part");
    ASSERT_FALSE(part);  // the folder is missing; the part file never makes folders
    stdfs::create_directories(game_ / "resourcepacks");
    part =
        skerryclient_lib::part_file::PartFile::create(game_ / "resourcepacks/Faithful.zip.skerryclient.part");
    ASSERT_TRUE(part) << part.error().message();
    ASSERT_TRUE(part->write("being written"));
    // A replacement in progress: the old file moved aside while the new one is written.
    dir_.write("game/resourcepacks/Faithful.zip.skerryclient.previous", "old");

    EXPECT_EQ(content::remove_stale_leftovers(game_), 0u);
    EXPECT_TRUE(stdfs::exists((*open)->path() / "1"));
    EXPECT_EQ(skerry_test::read_file(game_ / "resourcepacks/Faithful.zip.skerryclient.part"),
              "being written");
    EXPECT_TRUE(stdfs::exists(game_ / "resourcepacks/Faithful.zip.skerryclient.previous"));

    // Once let go (as a killed launcher would), both are leftovers; the moved-aside file goes
    // back under its name.
    const stdfs::path folder = (*open)->path();
    part->keep();
    part = skerryclient_lib::fail("dropped");
    EXPECT_EQ(content::remove_stale_leftovers(game_), 1u);
    EXPECT_EQ(skerry_test::read_file(game_ / "resourcepacks/Faithful.zip"), "old");
    EXPECT_TRUE(stdfs::exists(folder));  // still open here
    open->reset();
    EXPECT_FALSE(stdfs::exists(folder));
}

TEST_F(Leftovers, AFileMovedAsideByAKilledReplacementIsSettled) {
    // Killed after the new file went in: the old copy is no longer needed.
    dir_.write("game/resourcepacks/A.zip", "new");
    dir_.write("game/resourcepacks/A.zip.skerryclient.previous", "old");
    // Killed before: nothing took its place, so it goes back.
    dir_.write("game/shaderpacks/B.zip.skerryclient.previous", "old shader");
    dir_.write("game/shaderpacks/B.zip.skerryclient.part", "half");

    EXPECT_EQ(content::remove_stale_leftovers(game_), 2u);
    EXPECT_EQ(skerry_test::snapshot(game_),
              (std::map<std::string, std::string>{{"resourcepacks/", ""},
                                                  {"resourcepacks/A.zip", "new"},
                                                  {"shaderpacks/", ""},
                                                  {"shaderpacks/B.zip", "old shader"}}));
}

TEST(StagingFolderName, OnlyTheLaunchersOwnNamesCarryAProcess) {
    EXPECT_EQ(content::staging_folder_pid(".skerryclient-staging-4321-7"), 4321);
    for (const char* other :
         {".skerryclient-staging-", ".skerryclient-staging-12", ".skerryclient-staging--1-2",
          ".skerryclient-staging-0-1", ".skerryclient-staging-1x-2", ".skerryclient-staging-1-2x",
          "skerryclient-staging-1-2", ".skerryclient-staging-1-2/"})
        EXPECT_FALSE(content::staging_folder_pid(other)) << other;
}

}  // namespace

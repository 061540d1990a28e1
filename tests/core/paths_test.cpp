/*
 * Tests where the application keeps its files and how older layouts are brought into the current
 * one. AppPaths::discover finds the root from the environment, moves migration folders and old
 * directories into place, and creates the missing tree and seed files. Each test lays out files in
 * a temporary home, calls discover and then looks at what moved, what stayed and what was removed.
 * Calling it again stands for a second start, which must not overwrite what the first one left.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/paths.hpp"
#include "core_test_home.hpp"

namespace core_test {
namespace {

using skerryclient_lib::paths::AppPaths;

class PathsTest : public TempHome {
protected:
    // A failure is recorded with its whole error chain, and an empty AppPaths is returned so that
    // the test can go on to its other checks. Tests that expect an error call AppPaths::discover
    // themselves.
    AppPaths discover() {
        auto paths = AppPaths::discover();
        EXPECT_TRUE(paths) << (paths ? "" : paths.error().chain());
        return paths ? *paths : AppPaths{};
    }
    // Merging compares modification times, and files written moments apart may be too close to
    // tell apart. A negative offset puts the time safely in the past.
    void set_mtime(const stdfs::path& p, int seconds_from_now) {
        stdfs::last_write_time(p, stdfs::file_time_type::clock::now() + std::chrono::seconds(seconds_from_now));
    }
};

TEST_F(PathsTest, FirstStartCreatesTheTreeAndSeedsThatASecondStartLeavesAlone) {
    const AppPaths paths = discover();
    EXPECT_EQ(paths, AppPaths::for_root(root));
    EXPECT_EQ(paths.selected_profile_file, data / "cache" / "selected-profile.txt");
    EXPECT_EQ(paths.default_game_dir, data);
    for (const auto& dir : {data / "assets", data / "libraries", data / "versions", data / "profiles",
                            data / "cache", data / "hud-cache", root / "offline-skins", root / "components",
                            data / "runtimes" / "Eclipse-Temurin-Bundle", data / "cache" / "renderers",
                            root / "logs", data / "cache" / "temp"})
        EXPECT_TRUE(stdfs::is_directory(dir)) << dir;
    EXPECT_EQ(read_file(root / "profiles.json"), "[]");
    EXPECT_EQ(read_file(root / "modrinth_cache.json"), "{}");
    EXPECT_EQ(read_file(root / "skin-library.json"), "{\n  \"accounts\": {}\n}");
    // Unlike the three seeded files, the settings file is not created on a first start.
    EXPECT_FALSE(stdfs::exists(root / "settings.json"));

    // Existing files, even broken ones, are never touched.
    write_file(root / "profiles.json", "");
    write_file(root / "skin-library.json", "not json");
    discover();
    EXPECT_EQ(read_file(root / "profiles.json"), "");
    EXPECT_EQ(read_file(root / "skin-library.json"), "not json");
    EXPECT_EQ(read_file(root / "modrinth_cache.json"), "{}");
}

TEST_F(PathsTest, MigrationFoldersAreSortedIntoPlaceAndRemoved) {
    // Names are matched without regard to letter case. The settings file still keeps its own
    // spelling in the root, while the contents of "JAVA" go to the runtimes folder.
    write_file(root / "skerryclient-migrations" / "Settings.JSON", "{\"from\":\"migration\"}");
    write_file(root / "skerryclient-migrations" / "JAVA" / "jdk-21" / "release", "21");
    // A name that no rule knows is not thrown away: it ends up in cache/migration-recovery.
    write_file(root / "skerryclient-migrations" / "notes.txt", "keep me");
    write_file(root / "skerryclient-migrations" / "Versions" / "1.21" / "1.21.json", "{}");
    write_file(root / ".skerryclient-migrations" / "runtimes" / "jdk-17" / "release", "17");
    // An existing target wins; the migrated copy is dropped.
    write_file(root / "accounts.json", "current");
    write_file(root / ".skerryclient-migrations" / "accounts.json", "stale");

    discover();
    EXPECT_EQ(read_file(root / "Settings.JSON"), "{\"from\":\"migration\"}");
    EXPECT_EQ(read_file(data / "runtimes" / "jdk-21" / "release"), "21");
    EXPECT_EQ(read_file(data / "runtimes" / "jdk-17" / "release"), "17");
    EXPECT_EQ(read_file(data / "cache" / "migration-recovery" / "notes.txt"), "keep me");
    EXPECT_TRUE(stdfs::exists(data / "Versions" / "1.21" / "1.21.json"));
    EXPECT_EQ(read_file(root / "accounts.json"), "current");
    EXPECT_FALSE(stdfs::exists(root / "skerryclient-migrations"));
    EXPECT_FALSE(stdfs::exists(root / ".skerryclient-migrations"));
}

TEST_F(PathsTest, OldRootLayoutMovesIntoTheDataDirectory) {
    write_file(root / "profiles" / "p1" / "profile.json", "{}");
    write_file(root / "java" / "jdk" / "release", "java");
    write_file(root / "temp" / "x.part", "partial");
    write_file(root / "secure-tokens" / "t", "token");
    // R/minecraft merges into D itself: a newer old copy replaces, an older one does not.
    write_file(data / "options.txt", "current options");
    write_file(data / "servers.dat", "current servers");
    write_file(root / "minecraft" / "options.txt", "newer options");
    write_file(root / "minecraft" / "servers.dat", "older servers");
    write_file(root / "minecraft" / "saves" / "World" / "level.dat", "world");
    // The old options.txt is 100 seconds newer than the current one and replaces it. The old
    // servers.dat is 200 seconds in the past, so the file just written in the data directory wins.
    set_mtime(data / "options.txt", -100);
    set_mtime(root / "minecraft" / "options.txt", 0);
    set_mtime(root / "minecraft" / "servers.dat", -200);

    discover();
    EXPECT_EQ(read_file(data / "profiles" / "p1" / "profile.json"), "{}");
    EXPECT_EQ(read_file(data / "runtimes" / "jdk" / "release"), "java");
    EXPECT_EQ(read_file(data / "cache" / "temp" / "x.part"), "partial");
    EXPECT_EQ(read_file(data / "cache" / "secure-tokens" / "t"), "token");
    EXPECT_EQ(read_file(data / "options.txt"), "newer options");
    EXPECT_EQ(read_file(data / "servers.dat"), "current servers");
    EXPECT_EQ(read_file(data / "saves" / "World" / "level.dat"), "world");
    // The old folders must be gone even where a file lost the comparison, as the older servers.dat
    // in "minecraft" did.
    for (const char* gone : {"profiles", "java", "temp", "secure-tokens", "minecraft"})
        EXPECT_FALSE(stdfs::exists(root / gone)) << gone;
}

TEST_F(PathsTest, SelectedProfileMovesOnlyWhenTheNewPlaceIsFree) {
    write_file(root / "selected-profile.txt", "old-id");
    discover();
    EXPECT_EQ(read_file(data / "cache" / "selected-profile.txt"), "old-id");
    EXPECT_FALSE(stdfs::exists(root / "selected-profile.txt"));

    // The target now exists, so both files stay as they are: the stored selection is kept and the
    // old file is not deleted.
    write_file(root / "selected-profile.txt", "older-id");
    discover();
    EXPECT_EQ(read_file(data / "cache" / "selected-profile.txt"), "old-id");
    EXPECT_EQ(read_file(root / "selected-profile.txt"), "older-id");
}

TEST_F(PathsTest, ARootThatCannotBeCreatedIsReported) {
    // A plain file stands where a parent directory is needed, so creating the root fails with
    // error 20, which is ENOTDIR on Linux and macOS. The message names the root, and the system
    // error is kept as its cause.
    write_file(home / "data", "a file where the data home should be");
    auto paths = AppPaths::discover();
    ASSERT_FALSE(paths);
    EXPECT_EQ(paths.error().message(), "Could not create SkerryClient root " + root.string());
    ASSERT_NE(paths.error().cause(), nullptr);
    EXPECT_NE(paths.error().cause()->message().find("(os error 20)"), std::string::npos);
}

TEST_F(PathsTest, NoHomeMeansNoApplicationDataDirectory) {
    // Both variables have to be cleared, since the XDG rule falls back to a folder below HOME when
    // XDG_DATA_HOME is not set.
    ScopedEnv no_home("HOME", std::nullopt);
    ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    auto paths = AppPaths::discover();
    ASSERT_FALSE(paths);
    EXPECT_EQ(paths.error().message(), "Could not resolve the application data directory");
}

TEST_F(PathsTest, EnsureNamesTheDirectoryItCouldNotCreate) {
    // for_root with a direct ensure() call tests the creation step without the moves that discover
    // makes.
    auto paths = AppPaths::for_root(root);
    write_file(root / "logs", "a file in the way");
    auto made = paths.ensure();
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message(), "Could not create " + (root / "logs").string());
}

TEST_F(PathsTest, MoveFallsBackToAMergingCopyWhenTheTargetExists) {
    using skerryclient_lib::paths::move_dir_or_copy;
    // A folder cannot simply be renamed over one that has content, so this forces the copy. The
    // newer a.txt replaces the old one, sub/b.txt is added, and the source is removed at the end.
    write_file(home / "src" / "a.txt", "new a");
    write_file(home / "src" / "sub" / "b.txt", "b");
    write_file(home / "dst" / "a.txt", "old a");
    set_mtime(home / "dst" / "a.txt", -100);
    ASSERT_TRUE(move_dir_or_copy(home / "src", home / "dst"));
    EXPECT_EQ(read_file(home / "dst" / "a.txt"), "new a");
    EXPECT_EQ(read_file(home / "dst" / "sub" / "b.txt"), "b");
    EXPECT_FALSE(stdfs::exists(home / "src"));
    // A source that is not there is nothing to do.
    EXPECT_TRUE(move_dir_or_copy(home / "missing", home / "dst"));
}

}  // namespace
}  // namespace core_test

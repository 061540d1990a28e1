/*
 * Fills a launcher root, clears it and checks what is left: links are removed without touching
 * their targets, and the basic layout is back. A root that does not exist is reported as an error.
 */
#include <gtest/gtest.h>

#include "core/data_directory.hpp"
#include "core_test_home.hpp"

namespace core_test {
namespace {

using namespace skerryclient_lib;

class ClearRoot : public TempHome {};

TEST_F(ClearRoot, EmptiesTheRootRebuildsTheLayoutAndNeverFollowsLinks) {
    const auto paths = tree();
    write_file(paths.settings_file, "{\"language\":\"de\"}");
    write_file(paths.profiles_file, "[{\"id\":\"x\"}]");
    write_file(paths.profiles_dir / "x" / "profile.json", "{}");
    write_file(home / "outside" / "keep.txt", "keep");
    stdfs::create_directory_symlink(home / "outside", root / "linked");
    stdfs::create_symlink(home / "outside" / "keep.txt", root / "file-link");

    ASSERT_TRUE(paths::clear_root(paths));
    EXPECT_EQ(read_file(home / "outside" / "keep.txt"), "keep");
    // symlink_status looks at the link itself. A plain exists() would follow it and answer for the
    // target, which is still there.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(root / "linked")));
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(root / "file-link")));
    EXPECT_FALSE(stdfs::exists(paths.settings_file));
    EXPECT_FALSE(stdfs::exists(paths.profiles_dir / "x"));
    // The profile list comes back as an empty array, while the settings file stays absent.
    EXPECT_EQ(read_file(paths.profiles_file), "[]");
    EXPECT_TRUE(stdfs::is_directory(paths.temp_dir));
}

TEST_F(ClearRoot, AMissingRootIsAnError) {
    // The paths are built without tree(), which would have created the folders. The failed clear
    // must not create the root either.
    const auto paths = paths::AppPaths::for_root(home / "absent");
    auto cleared = paths::clear_root(paths);
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error().message(), "No such file or directory (os error 2)");
    EXPECT_FALSE(stdfs::exists(home / "absent"));
}

}  // namespace
}  // namespace core_test

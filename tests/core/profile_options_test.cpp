/*
 * Tests the code that writes a profile's options.txt, a list of key:value lines. There are three
 * writers: one copies files from the Windows Minecraft folder, one applies an optimization pack's
 * settings once per pack, and one adds defaults for keys that are absent. The pack writer leaves a
 * marker file in the game folder after success, and later calls for the same marker name change
 * nothing. The tests compare whole file contents, so line order and line ends count too.
 */
#include <gtest/gtest.h>

#include "core/profile_options.hpp"
#include "core/profiles.hpp"
#include "core_test_home.hpp"

namespace core_test {
namespace {

using namespace skerryclient_lib;

// The game folder is derived from paths, which must therefore be declared first. options() reads
// the file anew on each call, so it shows the state after the latest write.
class ProfileOptionsTest : public TempHome {
protected:
    paths::AppPaths paths = tree();
    stdfs::path game = profiles::game_dir(paths, "p1");
    std::string options() { return read_file(game / "options.txt"); }
};

TEST_F(ProfileOptionsTest, CopyVanillaSettingsNeedsTheWindowsDirectory) {
    ScopedEnv no_appdata("APPDATA", std::nullopt);
    auto result = profiles::copy_vanilla_settings(paths, "p1");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "The Windows Minecraft directory could not be found");
    EXPECT_FALSE(stdfs::exists(game));
}

TEST_F(ProfileOptionsTest, CopyVanillaSettingsCopiesWhatIsThereAndListsTheRest) {
    ScopedEnv appdata("APPDATA", (home / "AppData").string());
    write_file(home / "AppData" / ".minecraft" / "options.txt", "fov:90\n");
    // A directory with the right name is not a file to copy, so servers.dat is listed as skipped
    // together with the two names that are absent.
    stdfs::create_directories(home / "AppData" / ".minecraft" / "servers.dat");
    write_file(game / "options.txt", "old");
    auto result = profiles::copy_vanilla_settings(paths, "p1");
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(to_compact_json(*result).value(),
              R"({"copied":["options.txt"],"skipped":["servers.dat","optionsof.txt","servers.dat_old"]})");
    EXPECT_EQ(options(), "fov:90\n");
}

TEST_F(ProfileOptionsTest, PackSettingsReplaceFirstLinesAndAppendTheRest) {
    // A key is replaced at its first line that starts with it: maxFps:60 becomes 144, while the
    // indented line and the second maxFps stay. The pack gives no guiScale, so the default 2
    // replaces 3. The missing enableVsync is appended, and the unended lang line gets its line
    // break first.
    write_file(game / "options.txt", "maxFps:60\r\nguiScale:3\n  maxFps:30\nmaxFps:10\nlang:en_us");
    auto applied = profiles::apply_optimization_pack_settings(paths, "p1", "fabric perf/1",
                                                              Json{{"enableVsync", true}, {"maxFps", 144}});
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_TRUE(*applied);
    EXPECT_EQ(options(), "maxFps:144\nguiScale:2\n  maxFps:30\nmaxFps:10\nlang:en_us\nenableVsync:true\n");
    const stdfs::path marker = game / ".skerryclient-optimization-settings-v1-fabric_perf_1";
    EXPECT_EQ(read_file(marker), "fabric perf/1\n");

    // The marker makes the next call a no-op, even with other settings and a changed file.
    write_file(game / "options.txt", "user:edit\n");
    EXPECT_FALSE(profiles::apply_optimization_pack_settings(paths, "p1", "fabric perf/1", Json{{"maxFps", 1}}).value());
    // This other key maps to the same marker name as "fabric perf/1", because both the blank and
    // the slash become underscores, so it counts as already applied.
    EXPECT_FALSE(profiles::apply_optimization_pack_settings(paths, "p1", "fabric_perf_1", Json()).value());
    EXPECT_EQ(options(), "user:edit\n");
}

TEST_F(ProfileOptionsTest, PackSettingValuesFallBackToDefaults) {
    const struct {
        Json settings;
        const char* expected;
    } cases[] = {
        {Json(), "enableVsync:false\nmaxFps:260\nguiScale:2\n"},
        {Json{{"maxFps", -1}, {"guiScale", 1.5}, {"enableVsync", "yes"}}, "enableVsync:false\nmaxFps:260\nguiScale:2\n"},
        {Json{{"maxFps", 120.5}}, "enableVsync:false\nmaxFps:260\nguiScale:2\n"},
        {Json{{"maxFps", 0}, {"guiScale", 4}}, "enableVsync:false\nmaxFps:0\nguiScale:4\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        stdfs::remove(game / "options.txt");
        // Each case needs a new key, because the marker left by the previous one would turn the
        // call into a no-op.
        const std::string key = "pack-" + std::to_string(n++);
        ASSERT_TRUE(profiles::apply_optimization_pack_settings(paths, "p1", key, c.settings).value());
        EXPECT_EQ(options(), c.expected) << c.settings;
    }
}

TEST_F(ProfileOptionsTest, PackSettingsOverAFolderNamedOptionsTxtFailWithTheWriteError) {
    // The read counts as empty; the write then fails with its own message, and no marker is left.
    stdfs::create_directories(game / "options.txt" / "inner");
    auto applied = profiles::apply_optimization_pack_settings(paths, "p1", "fabric", Json::object());
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message(), "Could not write " + (game / "options.txt").string());
    ASSERT_NE(applied.error().cause(), nullptr);
    EXPECT_NE(applied.error().cause()->message().find("Is a directory"), std::string::npos);
    // Without a marker, a later call can try again once the file can be written.
    EXPECT_FALSE(stdfs::exists(game / profiles::optimization_marker_name("fabric")));
}

TEST(OptimizationMarker, ReplacesEveryCharacterOutsideTheSafeSetOnce) {
    // Replacement works on characters, not bytes: the two bytes of the accented letter become one
    // underscore. The dot, the blank and the slash are replaced as well, and the hyphen stays.
    EXPECT_EQ(profiles::optimization_marker_name("Fabric-1.21 x/\xC3\xA9"),
              ".skerryclient-optimization-settings-v1-Fabric-1_21_x__");
    // No dot or slash of the key survives, so the marker name cannot lead out of the game folder.
    EXPECT_EQ(profiles::optimization_marker_name("../../etc"), ".skerryclient-optimization-settings-v1-______etc");
}

TEST_F(ProfileOptionsTest, CreationDefaultsOnlyAddMissingKeys) {
    // An indented key counts as present here, unlike in the pack writer, so "  maxFps:30" gains
    // just enableVsync after a line break. A file that has both keys keeps its bytes, including
    // the Windows line ends.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "enableVsync:false\nmaxFps:260\n"},
        {"  maxFps:30", "  maxFps:30\nenableVsync:false\n"},
        {"enableVsync:true\r\nmaxFps:60\r\n", "enableVsync:true\r\nmaxFps:60\r\n"},
    };
    for (const auto& c : cases) {
        write_file(game / "options.txt", c.before);
        ASSERT_TRUE(profiles::add_default_options(game));
        EXPECT_EQ(options(), c.after) << c.before;
    }
}

}  // namespace
}  // namespace core_test

/*
 * Checks how settings are loaded, defaulted, corrected and migrated, and how the game directory is
 * moved. Most tests write a settings file by hand, load it with a made-up amount of installed
 * memory, and compare both the returned JSON and the file, because some changes are saved and
 * others exist only in the result. The directory tests add a small tree of game files and check
 * that the setting changes only when the whole copy succeeds.
 */
#include <gtest/gtest.h>

#include "core/settings.hpp"
#include "core_test_home.hpp"

namespace core_test {
namespace {

using namespace skerryclient_lib;

class SettingsTest : public TempHome {
protected:
    paths::AppPaths paths = tree();
    // A fixed 16 GiB keeps the expected defaults, 3072 and 16384, independent of the machine
    // running the tests.
    hardware::HardwareInfo hw = with_memory(16);

    static hardware::HardwareInfo with_memory(double gib) {
        hardware::HardwareInfo h;
        h.total_memory_gb = gib;
        return h;
    }
    Json stored() { return Json::parse(read_file(paths.settings_file)); }
    void store(const Json& j) { write_file(paths.settings_file, j.dump()); }
};

TEST_F(SettingsTest, MemoryDefaultsFollowInstalledMemory) {
    const struct {
        double gib;
        int default_mib, max_mib;
    } cases[] = {{16, 3072, 16384}, {4, 1024, 4096}, {6, 2048, 6144}, {1, 1024, 2048}, {512, 3072, 262144},
                 {8.0001, 2048, 8192}, {8.001, 3072, 8193}, {0, 1024, 2048}};
    for (const auto& c : cases) {
        const Json d = settings::defaults(paths, with_memory(c.gib));
        EXPECT_EQ(d["defaultMemory"], c.default_mib) << c.gib;
        EXPECT_EQ(d["maxMemory"], c.max_mib) << c.gib;
    }
}

TEST_F(SettingsTest, FirstLoadWritesTheDefaultsSortedAndIndented) {
    const Json s = settings::load(paths, hw);
    EXPECT_EQ(s, settings::defaults(paths, hw));
    // The directory is inserted without JSON escaping, so this comparison needs a temporary path
    // free of quotes and backslashes.
    const std::string expected =
        "{\n"
        "  \"autoOpenConsole\": false,\n"
        "  \"autoRepair\": true,\n"
        "  \"autoUpdate\": true,\n"
        "  \"closeOnLaunch\": false,\n"
        "  \"defaultMemory\": 3072,\n"
        "  \"disableCreateNoWindow\": false,\n"
        "  \"discordRichPresence\": true,\n"
        "  \"downloadConcurrency\": 8,\n"
        "  \"downloadRetries\": 3,\n"
        "  \"extraJavaArgs\": \"\",\n"
        "  \"gameDirectory\": \"" + data.string() + "\",\n"
        "  \"hide3dViewer\": false,\n"
        "  \"ignoredLauncherBuild\": \"\",\n"
        "  \"javaPath\": \"auto\",\n"
        "  \"javaSetupComplete\": false,\n"
        "  \"language\": \"en\",\n"
        "  \"localSkinMultiplayerPolicyV2Migrated\": true,\n"
        "  \"maxMemory\": 16384,\n"
        "  \"rendererMode\": \"mojo\",\n"
        "  \"rendererUserVisible\": true,\n"
        "  \"showSnapshots\": false,\n"
        "  \"skinsEnabled\": true,\n"
        "  \"skinsEnabledMigrated\": true,\n"
        "  \"useLocalSkinOnMultiplayer\": false,\n"
        "  \"useSystemJava\": false\n"
        "}";
    EXPECT_EQ(read_file(paths.settings_file), expected);
}

TEST_F(SettingsTest, StoredValuesWinAndAreCorrectedOnlyWhereTheRulesSay) {
    // With 16 GiB installed: 512 is raised to the minimum, 9000 is cut to the stored maximum, and
    // text instead of a number gives the default 3072. A maximum that is not a number sets no
    // limit, so 4096 stays.
    const struct {
        Json stored;
        Json default_memory;
    } cases[] = {
        {{{"defaultMemory", 512}}, 1024},
        {{{"defaultMemory", 9000}, {"maxMemory", 8192}}, 8192},
        {{{"defaultMemory", "4096"}}, 3072},
        {{{"defaultMemory", 4096}, {"maxMemory", "big"}}, 4096},
        {{{"defaultMemory", 4096}, {"maxMemory", 512}}, 1024},  // no valid range: the minimum
    };
    for (const auto& c : cases) {
        Json file = c.stored;
        // Marks the skin policy migration as done; otherwise loading would rewrite the file whose
        // content is checked below.
        file["localSkinMultiplayerPolicyV2Migrated"] = true;
        store(file);
        const Json s = settings::load(paths, hw);
        EXPECT_EQ(s["defaultMemory"], c.default_memory) << c.stored;
        if (c.stored.contains("maxMemory")) {
            // The maximum comes back as stored, even when it is text or too small; only the
            // default memory is corrected.
            EXPECT_EQ(s["maxMemory"], c.stored["maxMemory"]);
        }
        // The correction is not written back: the file keeps what the user stored.
        EXPECT_EQ(stored()["defaultMemory"], c.stored["defaultMemory"]);
    }
}

TEST_F(SettingsTest, SkinPolicyMigrationRunsOnceAndKeepsUnknownKeys) {
    // Without the migrated flag, a stored true is reset to false once and the flag is saved.
    store({{"useLocalSkinOnMultiplayer", true}, {"futureKey", {{"nested", 1}}}, {"language", "de"}});
    Json s = settings::load(paths, hw);
    EXPECT_EQ(s["useLocalSkinOnMultiplayer"], false);
    EXPECT_EQ(s["language"], "de");
    EXPECT_EQ(stored()["useLocalSkinOnMultiplayer"], false);
    EXPECT_EQ(stored()["localSkinMultiplayerPolicyV2Migrated"], true);
    EXPECT_EQ(stored()["futureKey"], (Json{{"nested", 1}}));

    // With the flag now in the file, turning the option on again is the user's choice and survives
    // loading.
    Json again = stored();
    again["useLocalSkinOnMultiplayer"] = true;
    store(again);
    EXPECT_EQ(settings::load(paths, hw)["useLocalSkinOnMultiplayer"], true);
}

TEST_F(SettingsTest, LegacyGameDirectoryPointsBackToTheDataDirectory) {
    // The old location is recognised with and without a trailing slash, and unlike the memory
    // correction the replacement is saved.
    for (const std::string& legacy : {(root / "minecraft").string(), (root / "minecraft").string() + "/"}) {
        store({{"localSkinMultiplayerPolicyV2Migrated", true}, {"gameDirectory", legacy}});
        EXPECT_EQ(settings::load(paths, hw)["gameDirectory"], data.string());
        EXPECT_EQ(stored()["gameDirectory"], data.string());
    }
    // Another directory is used as stored, while a blank one falls back to the default.
    store({{"localSkinMultiplayerPolicyV2Migrated", true}, {"gameDirectory", "/nowhere/games"}});
    EXPECT_EQ(settings::game_directory(paths, hw), stdfs::path("/nowhere/games"));
    store({{"localSkinMultiplayerPolicyV2Migrated", true}, {"gameDirectory", "   "}});
    EXPECT_EQ(settings::game_directory(paths, hw), paths.default_game_dir);
}

TEST_F(SettingsTest, ABrokenFileReadsAsDefaultsAndIsNotOverwritten) {
    // In turn: an empty file, JSON cut off midway, and two valid documents that are not objects.
    for (const std::string broken : {"", "{\"language\": \"fr\",", "[1, 2]", "null"}) {
        write_file(paths.settings_file, broken);
        EXPECT_EQ(settings::load(paths, hw), settings::defaults(paths, hw)) << broken;
        EXPECT_EQ(read_file(paths.settings_file), broken);
    }
}

TEST_F(SettingsTest, ADeeplyNestedFileReadsAsDefaultsAndIsNotOverwritten) {
    // Valid JSON, far deeper than any real settings file: unreadable, like a broken one.
    const std::string deep =
        R"({"language": "fr", "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    write_file(paths.settings_file, deep);
    // Equality with the defaults also shows that "fr" was not picked up from the part before the
    // nesting.
    EXPECT_EQ(settings::load(paths, hw), settings::defaults(paths, hw));
    EXPECT_EQ(read_file(paths.settings_file), deep);
}

TEST(MergeJson, MergesObjectsDeeplyAndIgnoresOtherShapes) {
    Json target = {{"a", 1}, {"o", {{"x", 1}, {"y", 2}}}, {"r", {{"k", 1}}}};
    // Objects merge key by key, so o keeps x, takes the new y and gains z. Any other value
    // replaces what was there, as 5 does for r, and null is stored as a value instead of deleting
    // the key.
    settings::merge_json(target, {{"o", {{"y", 3}, {"z", 4}}}, {"r", 5}, {"b", nullptr}});
    EXPECT_EQ(target, (Json{{"a", 1}, {"o", {{"x", 1}, {"y", 3}, {"z", 4}}}, {"r", 5}, {"b", nullptr}}));
    // If either side is not an object, the target stays as it was.
    Json array = Json::array({1});
    settings::merge_json(array, {{"a", 1}});
    EXPECT_EQ(array, Json::array({1}));
    settings::merge_json(target, Json::array({1}));
    EXPECT_EQ(target["a"], 1);
}

class GameDirectoryChange : public SettingsTest {
protected:
    // Covers what the copy must tell apart: a nested file, a top-level file, an empty folder and a
    // symbolic link.
    void SetUp() override {
        write_file(data / "saves" / "World" / "level.dat", "world");
        write_file(data / "options.txt", "fov:90");
        stdfs::create_directories(data / "empty-dir");
        stdfs::create_symlink("/etc/hostname", data / "link");
    }
};

TEST_F(GameDirectoryChange, CopiesTheTreeAndPointsTheSettingThere) {
    const stdfs::path target = home / "games" / "new";
    auto moved = settings::change_game_directory(paths, hw, "  " + target.string() + " \n");
    ASSERT_TRUE(moved) << moved.error().chain();
    EXPECT_EQ(*moved, target.string());
    EXPECT_EQ(read_file(target / "saves" / "World" / "level.dat"), "world");
    EXPECT_EQ(read_file(target / "options.txt"), "fov:90");
    EXPECT_TRUE(stdfs::is_directory(target / "empty-dir"));
    // symlink_status looks at the link itself, so even a copied link that points nowhere would be
    // noticed.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(target / "link")));
    // The old directory keeps everything.
    EXPECT_EQ(read_file(data / "saves" / "World" / "level.dat"), "world");
    EXPECT_EQ(stored()["gameDirectory"], target.string());
    EXPECT_EQ(settings::game_directory(paths, hw), target);
}

TEST_F(GameDirectoryChange, RefusalsLeaveTheSettingAlone) {
    // Loading first creates the settings file, so there is content to compare after the refusals.
    settings::load(paths, hw);
    const std::string before = read_file(paths.settings_file);
    // The alias is a different path to the same directory, so comparing path text would not be
    // enough to refuse it.
    stdfs::create_symlink(data, home / "alias");
    // A regular file as parent makes creating the folder below it fail.
    write_file(home / "a-file", "x");
    const struct {
        std::string input, message;
    } cases[] = {
        {"   ", "Choose a game directory first"},
        {(home / "alias").string(), "The selected directory is the same as the current one."},
        {(data / "saves").string(), "Choose a directory outside the current game directory."},
        {(home / "a-file" / "sub").string(), "Could not create " + (home / "a-file" / "sub").string()},
    };
    for (const auto& c : cases) {
        auto moved = settings::change_game_directory(paths, hw, c.input);
        ASSERT_FALSE(moved) << c.input;
        EXPECT_EQ(moved.error().message(), c.message);
    }
    EXPECT_EQ(read_file(paths.settings_file), before);
}

TEST_F(GameDirectoryChange, AFileThatCannotBeCopiedFailsWithItsPathAndKeepsTheSetting) {
    settings::load(paths, hw);
    const stdfs::path target = home / "blocked";
    // A folder where the copy of a file has to go.
    stdfs::create_directories(target / "saves" / "World" / "level.dat");
    auto moved = settings::change_game_directory(paths, hw, target.string());
    ASSERT_FALSE(moved);
    // The message names the file relative to the old game directory. The setting still points
    // there, as it changes only after a complete copy.
    EXPECT_EQ(moved.error().message(), "Could not migrate saves/World/level.dat");
    EXPECT_EQ(stored()["gameDirectory"], data.string());
    EXPECT_EQ(read_file(data / "saves" / "World" / "level.dat"), "world");
}

}  // namespace
}  // namespace core_test

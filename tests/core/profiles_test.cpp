/*
 * Exercises creating, listing, updating, selecting, deleting and cleaning up profiles against real
 * files in a temporary home. The tests call the library with the fixture's paths, then compare the
 * returned values with the disk: a profile.json in the profile's folder, the index file and the
 * file naming the selected profile. Where the content of a stored record matters, tests write it
 * by hand to control ids, names and dates. googletest builds a new fixture for each test, so no
 * test can rely on profiles made by another.
 */
#include <gtest/gtest.h>

#include "core/profiles.hpp"
#include "core_test_home.hpp"

namespace core_test {
namespace {

using namespace skerryclient_lib;
using models::Profile;

class ProfilesTest : public TempHome {
protected:
    paths::AppPaths paths = tree();

    // A refusal is recorded as a failure, but EXPECT_TRUE does not stop the test, so the helper
    // then returns an empty Profile and later checks run against blank fields.
    Profile create(const std::string& name, std::optional<std::string> loader = std::nullopt, std::uint32_t memory = 4096) {
        auto p = profiles::create(paths, {.name = name, .version = "1.21.1", .java_path = "auto", .memory = memory,
                                          .mod_loader = std::move(loader)});
        EXPECT_TRUE(p) << name << ": " << (p ? "" : p.error().message());
        return p ? *p : Profile{};
    }
    std::vector<std::string> listed_names() {
        std::vector<std::string> names;
        auto listed = profiles::list(paths);  // kept alive: a range over .value() of a temporary dangles
        EXPECT_TRUE(listed);
        if (listed)
            for (const auto& p : *listed) names.push_back(p.name);
        return names;
    }
    std::string selected_file() { return read_file(paths.selected_profile_file); }
    // A record written by hand into a profile folder.
    void put_record(const std::string& dir, const Json& record) {
        // Folder name and record id are independent: the folder d1 holds id-gamma, for example.
        write_file(paths.profiles_dir / dir / "profile.json", record.dump());
    }
    // Leaves out members that a created profile stores, such as memoryAuto and supportState;
    // listing accepts the record without them, but not without createdAt.
    static Json record(const std::string& id, const std::string& name, std::optional<std::string> last_played = {}) {
        Json j{{"id", id}, {"name", name}, {"version", "1.20.1"}, {"javaPath", "auto"}, {"memory", 2048},
               {"modLoader", "vanilla"}, {"createdAt", "2024-01-01T00:00:00+00:00"}};
        if (last_played) j["lastPlayed"] = *last_played;
        return j;
    }
};

// Pads the first line and each line after a newline, the way a nested value looks in indented
// JSON.
std::string indent(const std::string& text, const std::string& pad) {
    std::string out = pad;
    for (char c : text) {
        out += c;
        if (c == '\n') out += pad;
    }
    return out;
}

TEST_F(ProfilesTest, CreateWritesTheRecordTheGameFolderTheIndexAndTheSelection) {
    // The name is trimmed, the loader is trimmed and lower-cased, and 512 is raised to the minimum
    // of 1024.
    const Profile p = create("  Survival  ", "  Fabric ", 512);
    EXPECT_EQ(p.name, "Survival");
    EXPECT_EQ(p.mod_loader, "fabric");
    EXPECT_EQ(p.memory, 1024u);
    EXPECT_TRUE(p.memory_auto);
    EXPECT_EQ(p.id.size(), 36u);
    // In a textual UUID the version digit follows 8 + 1 + 4 + 1 characters, which puts it at index
    // 14; 4 marks a random one.
    EXPECT_EQ(p.id[14], '4');
    EXPECT_TRUE(p.created_at.ends_with("+00:00")) << p.created_at;

    // The whole text is compared, so member order, indentation, explicit nulls and the missing
    // final newline all count. A new stored member has to be added here too.
    const std::string stored =
        "{\n"
        "  \"id\": \"" + p.id + "\",\n"
        "  \"name\": \"Survival\",\n"
        "  \"version\": \"1.21.1\",\n"
        "  \"javaPath\": \"auto\",\n"
        "  \"memory\": 1024,\n"
        "  \"memoryAuto\": true,\n"
        "  \"modLoader\": \"fabric\",\n"
        "  \"modPreset\": null,\n"
        "  \"loaderVersion\": null,\n"
        "  \"modpackName\": null,\n"
        "  \"createdAt\": \"" + p.created_at + "\",\n"
        "  \"lastPlayed\": null,\n"
        "  \"supportState\": {\n"
        "    \"coreModsRemoved\": false,\n"
        "    \"modpackFilesRemoved\": false,\n"
        "    \"modifiedAt\": null\n"
        "  },\n"
        "  \"modified\": false,\n"
        "  \"removedCoreMods\": [],\n"
        "  \"removedModpackFiles\": []\n"
        "}";
    const stdfs::path dir = paths.profiles_dir / p.id;
    EXPECT_EQ(read_file(dir / "profile.json"), stored);
    // The index is an array holding the same record text one level deeper.
    EXPECT_EQ(read_file(paths.profiles_file), "[\n" + indent(stored, "  ") + "\n]");
    EXPECT_EQ(selected_file(), p.id);
    EXPECT_EQ(read_file(dir / "game" / "options.txt"), "enableVsync:false\nmaxFps:260\n");
    for (const char* sub : {"mods", "config", "saves", "resourcepacks", "shaderpacks", "screenshots"})
        EXPECT_TRUE(stdfs::is_directory(dir / "game" / sub)) << sub;
}

TEST_F(ProfilesTest, CreationRefusesBadNamesAndVersions) {
    create("Main");
    // The third name clashes with Main only after trimming and ignoring case.
    const struct {
        std::string name, version, message;
    } cases[] = {
        {"   ", "1.21.1", "Please enter a profile name."},
        {"World..", "1.21.1", "Profile name cannot end with .."},
        {" mAIN ", "1.21.1", "A profile with that name already exists"},
        {"Other", "  ", "Choose a Minecraft version"},
    };
    for (const auto& c : cases) {
        auto p = profiles::create(paths, {.name = c.name, .version = c.version, .java_path = "auto", .memory = 2048});
        ASSERT_FALSE(p) << c.name;
        EXPECT_EQ(p.error().message(), c.message);
    }
    EXPECT_EQ(create(".").name, ".");
    // Too much memory is cut to the upper limit of 262144 rather than refused.
    EXPECT_EQ(create("Big", "", 300000).memory, 262144u);
    // None of the three profiles has been played, so they sort as ".", "Big", "Main". The last is
    // Main, created without naming a loader.
    EXPECT_EQ(profiles::list(paths).value().back().mod_loader, "vanilla");
}

TEST_F(ProfilesTest, ListOrderPlayedFirstThenNamesIgnoringCase) {
    put_record("d1", record("id-gamma", "gamma"));
    put_record("d2", record("id-old", "Old", "2024-05-01T10:00:00+00:00"));
    put_record("d3", record("id-Beta", "Beta"));
    put_record("d4", record("id-new", "New", "2024-06-01T10:00:00.5+00:00"));
    put_record("d5", record("id-alpha", "alpha"));
    // Plain byte order would put Beta before alpha, as ASCII capitals come first.
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"New", "Old", "alpha", "Beta", "gamma"}));
}

TEST_F(ProfilesTest, UnreadableRecordsAreSkippedSilently) {
    put_record("good", record("id-good", "Good"));
    // None of these entries yields a profile: an array instead of an object, JSON cut off midway,
    // a record without createdAt, a folder without profile.json, and a file lying among the
    // profile folders.
    write_file(paths.profiles_dir / "array" / "profile.json", "[\"id-x\", \"X\"]");
    write_file(paths.profiles_dir / "broken" / "profile.json", "{\"id\": ");
    put_record("no-created", [] {
        Json j = record("id-c", "C");
        j.erase("createdAt");
        return j;
    }());
    stdfs::create_directories(paths.profiles_dir / "empty");
    write_file(paths.profiles_dir / "loose-file.json", "{}");
    EXPECT_EQ(listed_names(), std::vector<std::string>{"Good"});
}

TEST_F(ProfilesTest, ADeeplyNestedRecordIsSkippedLikeAnUnreadableOne) {
    put_record("good", record("id-good", "Good"));
    Json deep = record("id-deep", "Deep");
    std::string text = deep.dump();
    // Position 1 is just behind the opening brace, so the text stays well-formed JSON. Only the
    // nesting sets it apart from a readable record; a parser that recurses per level could exhaust
    // the stack on it.
    text.insert(1, "\"x\":" + std::string(100000, '[') + std::string(100000, ']') + ",");
    write_file(paths.profiles_dir / "deep" / "profile.json", text);
    EXPECT_EQ(listed_names(), std::vector<std::string>{"Good"});
    // Left as it was: nothing rewrites a record it cannot read.
    EXPECT_EQ(read_file(paths.profiles_dir / "deep" / "profile.json"), text);
}

TEST_F(ProfilesTest, LegacyMembersAreRewrittenOnce) {
    Json legacy = record("id-l", "Legacy");
    legacy["accountId"] = "acc-1";
    legacy["futureMember"] = 7;
    put_record("legacy", legacy);
    const auto listed = profiles::list(paths).value();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_FALSE(listed[0].account_id);
    const std::string rewritten = read_file(paths.profiles_dir / "legacy" / "profile.json");
    Json expected = legacy;
    expected.erase("accountId");
    EXPECT_EQ(rewritten, to_pretty_json(expected).value());  // sorted keys, unknown member kept
    // The second listing has nothing left to migrate. The unchanged time shows that it did not
    // write, which comparing content alone could not.
    const auto mtime = stdfs::last_write_time(paths.profiles_dir / "legacy" / "profile.json");
    profiles::list(paths).value();
    EXPECT_EQ(stdfs::last_write_time(paths.profiles_dir / "legacy" / "profile.json"), mtime);
}

TEST_F(ProfilesTest, AFailedMigrationWriteStillListsTheMigratedProfile) {
    Json old = record("id-e", "Engine");
    old["version"] = "26.3";
    // The engine member overrides the record's own modLoader: sodium is listed as fabric, not
    // vanilla.
    old["engine"] = "sodium";
    put_record("engine", old);
    // A folder where the temporary file has to go makes the write-back fail.
    stdfs::create_directories(paths.profiles_dir / "engine" / "profile.json.tmp");
    // The blocked write leaves the old record in place, so the second round must migrate the same
    // content again and reach the same result.
    for (int i = 0; i < 2; ++i) {
        const auto listed = profiles::list(paths).value();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].mod_loader, "fabric");
        EXPECT_EQ(Json::parse(read_file(paths.profiles_dir / "engine" / "profile.json"))["engine"], "sodium");
    }
}

TEST_F(ProfilesTest, UpdateRules) {
    auto fabric = profiles::create(paths, {.name = "Pack", .version = "1.21.1", .java_path = "/opt/java", .memory = 4096,
                                           .mod_loader = "fabric", .mod_preset = "perf", .loader_version = "0.16",
                                           .modpack_name = "Cool Pack",
                                           .quick_start = Json{{"minecraftVersion", "1.21.1"}, {"loader", "Fabric"}}})
                      .value();
    create("Other");

    // Version and loader are unchanged, so modpack name and quick start survive. The preset is
    // replaced, the omitted loader version is cleared, and the Java path, also omitted, is kept.
    // Unlike creation, an update accepts a name ending in two dots.
    auto same = profiles::update(paths, fabric.id, {.name = " Pack.. ", .memory = 8192, .version = "1.21.1",
                                                    .mod_loader = "fabric", .mod_preset = "perf2"});
    ASSERT_TRUE(same) << same.error().message();
    EXPECT_EQ(same->name, "Pack..");
    EXPECT_TRUE(same->quick_start);
    EXPECT_EQ(same->modpack_name, "Cool Pack");
    EXPECT_EQ(same->mod_preset, "perf2");
    EXPECT_FALSE(same->loader_version);
    EXPECT_EQ(same->java_path, "/opt/java");
    EXPECT_EQ(same->created_at, fabric.created_at);

    // With a different version and loader, the modpack name and quick start are cleared. Vanilla
    // also drops the preset and loader version, even though the request supplies them.
    auto vanilla = profiles::update(paths, fabric.id, {.name = "Pack", .memory = 100, .memory_auto = false,
                                                       .version = "1.21.4", .mod_loader = "Vanilla",
                                                       .mod_preset = "perf", .loader_version = "0.16"});
    ASSERT_TRUE(vanilla);
    EXPECT_EQ(vanilla->mod_loader, "vanilla");
    EXPECT_FALSE(vanilla->mod_preset);
    EXPECT_FALSE(vanilla->loader_version);
    EXPECT_FALSE(vanilla->quick_start);
    EXPECT_FALSE(vanilla->modpack_name);
    EXPECT_EQ(vanilla->memory, 1024u);
    EXPECT_FALSE(vanilla->memory_auto);
    // Reading it back shows that the corrected values were stored, not just returned.
    EXPECT_EQ(profiles::get(paths, fabric.id).value(), vanilla.value());

    const struct {
        std::string id, name, version, message;
    } refusals[] = {
        {"missing", "X", "1.21.1", "Profile not found"},
        {fabric.id, " ", "1.21.1", "Please enter a profile name."},
        {fabric.id, "OTHER", "1.21.1", "A profile with that name already exists"},
        {fabric.id, "Pack", "", "Choose a Minecraft version"},
    };
    for (const auto& r : refusals) {
        auto u = profiles::update(paths, r.id, {.name = r.name, .memory = 2048, .version = r.version});
        ASSERT_FALSE(u) << r.message;
        EXPECT_EQ(u.error().message(), r.message);
    }
}

TEST_F(ProfilesTest, SelectionFollowsDeletesAndFallsBack) {
    const Profile a = create("Alpha");
    const Profile b = create("Beta");
    EXPECT_EQ(selected_file(), b.id);
    // Ids are matched exactly, leading space included. For get, an unknown id is a success holding
    // no profile; for select it is an error.
    EXPECT_FALSE(profiles::get(paths, " " + a.id).value());
    EXPECT_FALSE(profiles::select(paths, "nope"));
    EXPECT_EQ(profiles::select(paths, "nope").error().message(), "Profile not found");

    ASSERT_TRUE(profiles::delete_profile(paths, b.id));
    EXPECT_EQ(selected_file(), a.id);
    EXPECT_FALSE(stdfs::exists(paths.profiles_dir / b.id));

    // White space around the stored id is ignored. An id without a profile falls back to a
    // remaining one, and that choice is written back to the file.
    write_file(paths.selected_profile_file, "  " + a.id + "\n");
    EXPECT_EQ(profiles::selected(paths).value()->id, a.id);
    write_file(paths.selected_profile_file, "gone");
    EXPECT_EQ(profiles::selected(paths).value()->id, a.id);
    EXPECT_EQ(selected_file(), a.id);

    // Deleting the last profile removes the selection file instead of emptying it. Deleting an
    // unknown id succeeds, so a delete can be repeated.
    ASSERT_TRUE(profiles::delete_profile(paths, a.id));
    EXPECT_FALSE(stdfs::exists(paths.selected_profile_file));
    EXPECT_EQ(read_file(paths.profiles_file), "[]");
    EXPECT_FALSE(profiles::selected(paths).value());
    EXPECT_TRUE(profiles::delete_profile(paths, "never-existed"));
}

TEST_F(ProfilesTest, IdsNeverReachOutsideTheProfilesFolder) {
    // Two folders named victim show which one the id "../victim" reaches: the leading path part is
    // dropped, so the one inside profiles_dir goes and the other stays.
    write_file(paths.data_dir / "victim" / "keep.txt", "keep");
    write_file(paths.profiles_dir / "victim" / "x", "x");
    ASSERT_TRUE(profiles::delete_profile(paths, "../victim"));
    EXPECT_EQ(read_file(paths.data_dir / "victim" / "keep.txt"), "keep");
    EXPECT_FALSE(stdfs::exists(paths.profiles_dir / "victim"));
    EXPECT_EQ(profiles::game_dir(paths, "../../x"), paths.profiles_dir / "x" / "game");
}

TEST_F(ProfilesTest, ClearAllAndCleanTemporary) {
    create("One");
    // Folders with the exact prefix "temp-" are removed, here temp-1 and temp-, hence 2. The
    // others lack the hyphen or differ in case, and temp-file is a regular file.
    for (const char* name : {"temp-1", "temp-", "temp", "tempo", "Temp-1"}) stdfs::create_directories(paths.profiles_dir / name);
    write_file(paths.profiles_dir / "temp-file", "a file, not a profile");
    EXPECT_EQ(profiles::clean_temporary(paths).value(), 2u);
    for (const char* kept : {"temp", "tempo", "Temp-1", "temp-file"}) EXPECT_TRUE(stdfs::exists(paths.profiles_dir / kept));

    // Clearing also removes entries that never were profiles, but keeps the folder itself.
    ASSERT_TRUE(profiles::clear_all(paths));
    EXPECT_TRUE(stdfs::is_empty(paths.profiles_dir));
    EXPECT_EQ(read_file(paths.profiles_file), "[]");
    EXPECT_FALSE(stdfs::exists(paths.selected_profile_file));
}

TEST_F(ProfilesTest, MoveModsReplacesFilesAndCopiesTheFeatureRecords) {
    const stdfs::path from = profiles::game_dir(paths, "from");
    const stdfs::path to = profiles::game_dir(paths, "to");
    write_file(from / "mods" / "a.jar", "new a");
    write_file(from / "mods" / "b.jar", "b");
    write_file(from / "mods" / "nested" / "c.jar", "c");
    write_file(to / "mods" / "a.jar", "old a");
    write_file(from / ".skerryclient-managed-mods.json", "{\"managed\":1}");
    // Counts the two jars directly under mods, one of which replaced a file; nested folders are
    // not entered. The managed-mods record is copied rather than moved and is not counted.
    EXPECT_EQ(profiles::move_mods(paths, "from", "to").value(), 2u);
    EXPECT_EQ(read_file(to / "mods" / "a.jar"), "new a");
    EXPECT_EQ(read_file(to / "mods" / "b.jar"), "b");
    EXPECT_TRUE(stdfs::exists(from / "mods" / "nested" / "c.jar"));
    EXPECT_FALSE(stdfs::exists(from / "mods" / "a.jar"));
    EXPECT_EQ(read_file(to / ".skerryclient-managed-mods.json"), "{\"managed\":1}");
    EXPECT_TRUE(stdfs::exists(from / ".skerryclient-managed-mods.json"));
    // A source that does not exist means nothing to move, not an error.
    EXPECT_EQ(profiles::move_mods(paths, "nothing-here", "to").value(), 0u);
}

}  // namespace
}  // namespace core_test

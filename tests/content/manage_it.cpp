// The installed listing, worlds, removal and the update check of a profile's content.
#include "content/mod_bridge.hpp"
#include "content_fixture.hpp"
#include "core/profiles.hpp"

namespace {

using skerryclient_lib::Json;
namespace stdfs = std::filesystem;
namespace profiles = skerryclient_lib::profiles;

// Builds one content-record row with workable defaults. The project id and version id derive from
// the slug, so "sodium" gives "sodium-id" and "sodium-v1"; tests that pair a row with a managed
// mod or a published release depend on those values or override them.
Json entry(const std::string& slug, const std::string& type, Json files, Json extra = Json::object()) {
    Json e{{"provider", "modrinth"}, {"slug", slug}, {"project_id", slug + "-id"}, {"name", slug}, {"content_type", type},
           {"installed_files", files}, {"world_name", nullptr}, {"version_id", slug + "-v1"}};
    // Merged after the defaults, so a key given in extra replaces the default of the same name and
    // a new key is added.
    for (auto& [k, v] : extra.items()) e[k] = v;
    return e;
}

// Writes the two record files by hand, so a test starts from a chosen state without running an
// install. Both helpers replace the whole file rather than appending to it.
class Manage : public content_test::ContentTest {
protected:
    // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper alone; the
    // test that called it carries on.
    void put_record(const std::vector<Json>& entries) {
        ASSERT_TRUE(skerryclient_lib::fs::write_json_atomic(game_dir() / ".skerryclient-content.json", entries));
    }
    void put_managed(const std::vector<Json>& entries) {
        ASSERT_TRUE(skerryclient_lib::fs::write_json_atomic(game_dir() / ".skerryclient-managed-mods.json", entries));
    }
    // The world defaults to JSON null, which is what kinds not tied to a world send. A refused
    // call is reported here but does not stop the test, so refusals are checked through call()
    // directly.
    Json installed(const std::string& kind, Json world = nullptr) {
        auto answer = call("get_installed_content", {{"profileId", "p1"}, {"contentType", kind}, {"worldName", world}});
        EXPECT_TRUE(answer.ok) << answer.error();
        return answer.value();
    }
    // Keeps the listing's order, so comparing the result checks the sorting as well as the
    // contents. An item without a name shows up as "?".
    static std::vector<std::string> names(const Json& listing) {
        std::vector<std::string> out;
        for (const auto& i : listing["items"]) out.push_back(i.value("name", "?"));
        return out;
    }
};

TEST_F(Manage, ModsListRecordEntriesManagedModsAndLooseFilesOnce) {
    put_record({entry("sodium", "mod", {"mods/sodium.jar"}), entry("faithful", "resourcepack", {"resourcepacks/F.zip"})});
    // The first row shares its project id and its jar with the recorded sodium entry though the
    // slug differs, so the two must merge into one item. The two lithium rows share a slug, and
    // the first of them is the one that is listed.
    put_managed({Json{{"slug", "sodium-other-slug"}, {"project_id", "sodium-id"}, {"filename", "sodium.jar"}, {"name", "Sodium"}},
                 Json{{"slug", "lithium"}, {"project_id", "L1"}, {"filename", "lithium.jar"}, {"name", "lithium"}},
                 Json{{"slug", "lithium"}, {"project_id", "L2"}, {"filename", "lithium-2.jar"}, {"name", "Lithium again"}}});
    // Five cases: two jars that an item already owns, a loose jar with an upper-case extension, a
    // disabled jar that is listed as "foo", and a text file that is no mod and goes to
    // untracked_files.
    for (const char* f : {"mods/sodium.jar", "mods/lithium.jar", "mods/Alpha.JAR", "mods/foo.jar.disabled", "mods/notes.txt"})
        write(game_dir() / f, "x");
    // A directory with a jar's name must appear neither as an item nor among the untracked files.
    stdfs::create_directories(game_dir() / "mods/folder.jar");

    const Json listing = installed("mod");
    // Four items come from one content entry of this kind, three managed rows and four mod files
    // on disk. The resource pack entry is left out because the listing is for mods.
    EXPECT_EQ(names(listing), (std::vector<std::string>{"Alpha", "foo", "lithium", "sodium"}));
    const Json& lithium = listing["items"][2];
    EXPECT_EQ(lithium["is_managed"], true);
    EXPECT_EQ(lithium["content_type"], "mod");
    EXPECT_EQ(lithium["world_name"], nullptr);
    EXPECT_EQ(lithium["installed_files"], Json::array({"mods/lithium.jar"}));
    EXPECT_FALSE(listing["items"][3].contains("is_managed"));  // the record entry, unchanged
    const Json& alpha = listing["items"][0];
    // The slug of a loose file keeps the full file name, extension included, while the shown name
    // drops it. This slug is what remove_installed_content takes to find the file again.
    EXPECT_EQ(alpha["slug"], "local:Alpha.JAR");
    EXPECT_EQ(alpha["provider"], "local");
    EXPECT_EQ(alpha["is_managed"], false);
    EXPECT_EQ(alpha["description"], "Local file in this profile.");
    EXPECT_EQ(alpha["installed_files"], Json::array({"mods/Alpha.JAR"}));
    EXPECT_EQ(alpha["file_size"], 1);
    EXPECT_EQ(listing["untracked_files"], Json::array({"notes.txt"}));
}

TEST_F(Manage, ListingsSortStablyAndCheckTheKind) {
    // Neither entry claims a file, so alpha.zip counts as loose and is listed too. Its name
    // differs from the recorded "Alpha" in case alone, and the recorded one is expected first.
    put_record({entry("a", "resourcepack", Json::array(), {{"name", "Alpha"}}), entry("b", "resourcepack", Json::array(), {{"name", "beta"}})});
    write(game_dir() / "resourcepacks/alpha.zip", "x");
    EXPECT_EQ(names(installed("resourcepack")), (std::vector<std::string>{"Alpha", "alpha", "beta"}));

    // The kind is matched exactly, so "Mod" is refused just like a kind that does not exist.
    for (const char* kind : {"plugin", "texture", "Mod"}) {
        auto refused = call("get_installed_content", {{"profileId", "p1"}, {"contentType", kind}});
        EXPECT_EQ(refused.error(), std::string("Unsupported content type: ") + kind);
    }
    // Data packs live inside a world, so this kind cannot be listed without a worldName.
    EXPECT_EQ(call("get_installed_content", {{"profileId", "p1"}, {"contentType", "datapack"}}).error(), "Choose a world first");
    EXPECT_EQ(installed("mod", nullptr), installed("mod"));
    // A profile that does not exist gives an empty listing, not an error. get_content_updates
    // differs here and refuses such a profile.
    auto empty = call("get_installed_content", {{"profileId", "nobody"}, {"contentType", "mod"}});
    EXPECT_EQ(empty.value(), (Json{{"items", Json::array()}, {"untracked_files", Json::array()}}));
}

TEST_F(Manage, DataPacksAndModpacksAreListedForTheirWorldAndWithoutAFolderScan) {
    // The same slug is installed in two worlds, so world_name is all that tells the first two
    // entries apart.
    put_record({entry("terra", "datapack", {"saves/World 1/datapacks/T.zip"}, {{"world_name", "World 1"}}),
                entry("terra", "datapack", {"saves/Other/datapacks/T.zip"}, {{"world_name", "Other"}}),
                entry("cozy", "modpack", {"mods/a.jar"})});
    write(game_dir() / "saves/World 1/datapacks/T.zip", "t");
    write(game_dir() / "saves/World 1/datapacks/Loose.zip", "l");
    write(game_dir() / "saves/World 1/level.dat", "d");
    // Writing below level.dat makes it a directory. A world needs level.dat as a regular file, so
    // "Other" is missing from get_profile_worlds even though a data pack is recorded for it.
    write(game_dir() / "saves/Other/level.dat/inner", "folder, not a file");
    // A plain file directly under saves must not be taken for a world.
    write(game_dir() / "saves/loose-file", "x");
    const Json world = installed("datapack", "World 1");
    // One loose zip found in this world's datapacks folder plus its recorded terra; the terra of
    // "Other" is filtered out.
    ASSERT_EQ(world["items"].size(), 2u);
    EXPECT_EQ(world["items"][0]["slug"], "local:Loose.zip");
    EXPECT_EQ(world["items"][0]["world_name"], "World 1");
    EXPECT_EQ(world["items"][1]["world_name"], "World 1");
    // Modpacks are listed from the record alone: mods/a.jar was never written, and the entry still
    // appears.
    const Json packs = installed("modpack");
    EXPECT_EQ(packs["items"].size(), 1u);
    EXPECT_EQ(packs["untracked_files"], Json::array());

    EXPECT_EQ(call("get_profile_worlds", {{"profileId", "p1"}}).value(), Json::array({"World 1"}));
    EXPECT_EQ(call("get_profile_worlds", {{"profileId", "nobody"}}).value(), Json::array());
}

TEST_F(Manage, RemovalDeletesRecordedFilesAndReportsThoseThatStay) {
    write(game_dir() / "resourcepacks/F.zip", "f");
    write(game_dir() / "resourcepacks/F2.zip", "f2");
    // A recorded path may name a directory. Removal must leave it standing and mention it in
    // neither list.
    stdfs::create_directories(game_dir() / "resourcepacks/folder");
    skerry_test::ScratchDir outside_dir;
    // One level above the game directory, which is where the recorded "../outside.zip" points.
    const auto outside = game_dir().parent_path() / "outside.zip";
    write(outside, "keep");
    // Six paths with different fates: one shared with another entry, one to delete, one already
    // gone, one directory, one outside the game directory and one of the client's own record
    // files.
    put_record({entry("faithful", "resourcepack",
                      {"resourcepacks/F.zip", "resourcepacks/F2.zip", "resourcepacks/gone.zip", "resourcepacks/folder", "../outside.zip",
                       ".skerryclient-managed-mods.json"}),
                entry("Faithful", "resourcepack", {"resourcepacks//F.zip"})});
    auto answer = call("remove_installed_content", {{"profileId", "p1"}, {"slug", "faithful"}, {"contentType", "resourcepack"}, {"provider", "modrinth"}});
    ASSERT_TRUE(answer.ok) << answer.error();
    // F.zip is still the other entry's (the slug comparison is exact), under another spelling.
    EXPECT_EQ(answer.value(), (Json{{"preserved_files", {"../outside.zip", ".skerryclient-managed-mods.json"}},
                                    {"removed_files", {"resourcepacks/F2.zip"}}}));
    EXPECT_EQ(skerry_test::read_file(game_dir() / "resourcepacks/F.zip"), "f");
    EXPECT_EQ(skerry_test::read_file(outside), "keep");
    EXPECT_TRUE(stdfs::is_directory(game_dir() / "resourcepacks/folder"));
    ASSERT_EQ(record().size(), 1u);
    EXPECT_EQ(record()[0]["slug"], "Faithful");
}

TEST_F(Manage, RemovingDataPacksWithAndWithoutAWorld) {
    // Three entries differ in their world alone, so the counts below show how far each removal
    // reaches.
    put_record({entry("terra", "datapack", Json::array(), {{"world_name", "A"}}), entry("terra", "datapack", Json::array(), {{"world_name", "B"}}),
                entry("terra", "datapack", Json::array(), {{"world_name", "C"}})});
    // With a worldName the removal is limited to that world, taking three entries down to two.
    ASSERT_TRUE(call("remove_installed_content", {{"profileId", "p1"}, {"slug", "terra"}, {"contentType", "datapack"}, {"provider", "modrinth"},
                                                  {"worldName", "B"}}).ok);
    EXPECT_EQ(record().size(), 2u);
    // Without a worldName the slug's entries go from the remaining worlds as well.
    ASSERT_TRUE(call("remove_installed_content", {{"profileId", "p1"}, {"slug", "terra"}, {"contentType", "datapack"}, {"provider", "modrinth"}}).ok);
    EXPECT_EQ(record(), Json::array());
}

TEST_F(Manage, RemovingLocalFilesAndModrinthMods) {
    write(game_dir() / "mods/foo.jar", "foo");
    // The "local:" slug names a file in the folder of the kind, here mods/foo.jar, and needs no
    // record entry.
    auto local = call("remove_installed_content", {{"profileId", "p1"}, {"slug", "local:foo.jar"}, {"contentType", "mod"}, {"provider", "local"}});
    ASSERT_TRUE(local.ok) << local.error();
    EXPECT_EQ(local.value()["removed_files"], Json::array({"mods/foo.jar"}));
    EXPECT_FALSE(stdfs::exists(game_dir() / "mods/foo.jar"));
    EXPECT_EQ(record(), Json::array());  // written even though nothing was on record
    // What follows the prefix must be a single, non-empty file name. A step to the parent, an
    // empty name and a nested path are refused before anything is looked up on disk.
    for (const char* bad : {"local:../foo.jar", "local:", "local:a/b"})
        EXPECT_EQ(call("remove_installed_content", {{"profileId", "p1"}, {"slug", bad}, {"contentType", "mod"}, {"provider", "local"}}).error(),
                  "Invalid local filename") << bad;
    // Removing a file that is already gone succeeds with two empty lists, so a repeated request is
    // no error.
    auto gone = call("remove_installed_content", {{"profileId", "p1"}, {"slug", "local:foo.jar"}, {"contentType", "mod"}, {"provider", "local"}});
    EXPECT_EQ(gone.value(), (Json{{"preserved_files", Json::array()}, {"removed_files", Json::array()}}));

    write(game_dir() / "mods/sodium.jar", "s");
    write(game_dir() / "mods/iris.jar", "i");
    // Sodium stands in both records and iris in the managed one alone, so the two removals below
    // take different routes.
    put_record({entry("sodium", "mod", {"mods/sodium.jar"})});
    put_managed({Json{{"slug", "sodium"}, {"project_id", "AANobbMI"}, {"filename", "sodium.jar"}},
                 Json{{"slug", "iris"}, {"project_id", "YL57xq9U"}, {"filename", "iris.jar"}}});
    // Both records name this jar, yet it is reported once.
    auto mod = call("remove_installed_content", {{"profileId", "p1"}, {"slug", "sodium"}, {"contentType", "mod"}, {"provider", "modrinth"}});
    EXPECT_EQ(mod.value()["removed_files"], Json::array({"mods/sodium.jar"}));
    // Iris is addressed by its project id instead of its slug, and that is enough to find the
    // managed row and delete its jar.
    auto managed_only = call("remove_installed_content", {{"profileId", "p1"}, {"slug", "YL57xq9U"}, {"contentType", "mod"}, {"provider", "modrinth"}});
    EXPECT_EQ(managed_only.value(), (Json{{"preserved_files", Json::array()}, {"removed_files", {"mods/iris.jar"}}}));
    EXPECT_FALSE(stdfs::exists(game_dir() / "mods/iris.jar"));
    // Both rows are gone, so removing sodium through its content entry dropped its managed row
    // too.
    EXPECT_EQ(Json(skerryclient_lib::fs::read_json(game_dir() / ".skerryclient-managed-mods.json", std::vector<Json>{})), Json::array());
}

// Works on a profile that really exists, because the update check needs its game version and
// loader to ask for matching releases.
class Updates : public Manage {
protected:
    void SetUp() override {
        Manage::SetUp();
        auto made = profiles::create(state->paths, {.name = "Updates", .version = "1.21.1", .java_path = "auto", .memory = 2048,
                                                    .mod_loader = std::string("fabric")});
        ASSERT_TRUE(made) << made.error().message();
        id = made->id;
        modrinth.add_project(Json{{"id", "PrOj0001"}, {"slug", "proj"}});
        // The beta sits between V2 and V3, which leaves V3 as the newest full release for every
        // test here.
        for (const char* v : {"V1", "V2", "B2", "V3"}) {  // oldest first: the newest ends up first
            const bool beta = std::string(v) == "B2";
            modrinth.add_release("PrOj0001", Json{{"id", v}, {"version_number", std::string(v) + ".0"}, {"game_versions", {"1.21.1"}},
                                                  {"loaders", {"fabric", "minecraft"}}, {"version_type", beta ? "beta" : "release"}},
                                 std::string(v) + ".jar", v);
        }
    }
    Json updates(const std::string& kind) {
        auto answer = call("get_content_updates", {{"profileId", id}, {"contentType", kind}});
        EXPECT_TRUE(answer.ok) << answer.error();
        return answer.value()["items"];
    }
    // Hides Manage::put_record so that the entries land in the directory of the created profile,
    // the one updates() asks about.
    void put_record(const std::vector<Json>& entries) {
        ASSERT_TRUE(skerryclient_lib::fs::write_json_atomic(skerryclient_lib::content::game_directory(state->paths, id) / ".skerryclient-content.json", entries));
    }
    std::string id;
};

TEST_F(Updates, NewerFullReleasesAreOfferedAndBetasIgnored) {
    // Items come back in record order here, not sorted by name, so the indexes below follow this
    // list. A project_id that is not a string, as in "proj", makes the check fall back to the
    // slug.
    put_record({entry("newest", "resourcepack", Json::array(), {{"project_id", "PrOj0001"}, {"version_id", "V1"}}),
                entry("current", "resourcepack", Json::array(), {{"project_id", "PrOj0001"}, {"version_id", "V3"}}),
                entry("beta", "resourcepack", Json::array(), {{"project_id", "PrOj0001"}, {"version_id", "B2"}}),
                entry("proj", "resourcepack", Json::array(), {{"project_id", 5}, {"version_id", "V2"}}),
                entry("local", "resourcepack", Json::array(), {{"provider", "local"}})});
    const Json items = updates("resourcepack");
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0]["update_available"], true);
    EXPECT_EQ(items[0]["latest_version"], "V3.0");
    EXPECT_EQ(items[0]["latest_version_id"], "V3");
    // The newest release is still reported for an entry that already has it; only the flag
    // differs.
    EXPECT_EQ(items[1]["update_available"], false);
    EXPECT_EQ(items[1]["latest_version_id"], "V3");
    // An entry on the beta gets no offer, not even the later V3, and no latest_version field at
    // all.
    EXPECT_EQ(items[2]["update_available"], false);
    EXPECT_FALSE(items[2].contains("latest_version"));
    EXPECT_EQ(items[3]["update_available"], true);  // looked up by its slug
    // A local entry has no service to ask, so it passes through without version fields.
    EXPECT_FALSE(items[4].contains("latest_version"));
    // Resource packs are filtered by the game version only.
    for (const auto& r : modrinth.api().requests()) EXPECT_EQ(r.query, "game_versions=%5B%221.21.1%22%5D");
}

TEST_F(Updates, ManagedModsAreCheckedWithTheLoaderAndAnUnreachableServiceShowsNoUpdates) {
    ASSERT_TRUE(skerryclient_lib::fs::write_json_atomic(skerryclient_lib::content::game_directory(state->paths, id) / ".skerryclient-managed-mods.json",
                                                        std::vector<Json>{Json{{"provider", "modrinth"}, {"slug", "proj"}, {"project_id", "PrOj0001"},
                                                                               {"version_id", "V2"}, {"filename", "V2.jar"}}}));
    Json items = updates("mod");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["is_managed"], true);
    EXPECT_EQ(items[0]["update_available"], true);
    // Decoded, the query asks for game_versions ["1.21.1"] and loaders ["fabric"]. The loader
    // filter is what sets mods apart from resource packs.
    EXPECT_EQ(modrinth.api().requests().back().query, "game_versions=%5B%221.21.1%22%5D&loaders=%5B%22fabric%22%5D");

    // The failing version lookup must not fail the command: updates() still expects an ok answer,
    // and the item stays listed with no offer.
    modrinth.api().fault("/v2/project/PrOj0001/version", {.status = 500});
    items = updates("mod");
    EXPECT_EQ(items[0]["update_available"], false);
    EXPECT_FALSE(items[0].contains("latest_version"));
}

TEST_F(Updates, AnUnknownProfileIsRefused) {
    // The folder exists but no profile was created for it, so the refusal depends on the profile
    // being known, not on its directory.
    stdfs::create_directories(game_dir("ghost"));
    EXPECT_EQ(call("get_content_updates", {{"profileId", "ghost"}, {"contentType", "mod"}}).error(), "Profile not found");
}

}  // namespace

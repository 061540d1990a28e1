// "Clear partial downloads" in a profile that holds a world, a pack and mods: the launcher's own
// leftovers and stray partial names go, while a file a record names, whatever its name, and
// everything inside a world stay.
#include "content/leftovers.hpp"
#include "pack_fixture.hpp"
#include "transfer/part_file.hpp"

namespace {

using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

class PartialSweep : public content_test::PackTest {};

TEST_F(PartialSweep, RemovesLeftoversAndStrayPartialFilesButNoRecordedFileAndNothingInAWorld) {
    // A pack whose files carry partial names, and a mod whose jar does: each is on a record.
    publish_pack("cozy", "PaCk0001", "M1",
                 pack(index_of(Json::array({index_file("mods/cozy-core.jar", "core"),
                                            index_file("mods/cozy-build.jar.part", "build")})),
                      {{"overrides/config/cozy-cache.tmp", "the pack's cache"}}));
    ASSERT_TRUE(call("install_modrinth_content", pack_args("cozy", "p1")).ok);
    modrinth.add_project(Json{{"id", "LaZy0001"}, {"slug", "lazy"}, {"title", "Lazy"}});
    add_fabric_release("LaZy0001", "LZ1", "1.0", "lazy-1.0.jar.tmp", "lazy jar");
    // Through the managed-mods record alone.
    const auto lazy =
        call("install_custom_mod", {{"profileId", "p1"}, {"slug", "lazy"}, {"minecraftVersion", "1.21.1"}});
    ASSERT_TRUE(lazy.ok) << lazy.error();
    ASSERT_EQ(managed().size(), 1u);
    // A live download's part file, locked while it is written.
    stdfs::create_directories(game_dir() / "resourcepacks");
    const auto live = skerryclient_lib::part_file::PartFile::create(
        game_dir() / "resourcepacks/Live.zip.skerryclient.part");
    ASSERT_TRUE(live) << live.error().chain();

    const std::string gone_staging = ".skerryclient-staging-2147483647-1/";
    struct Case {
        std::string path;
        bool kept;
        bool written = true;  // else placed by the commands above
    };
    const std::vector<Case> cases{
        {"saves/Home/level.dat.tmp", true},
        {"saves/Home/data/raids.dat.part", true},
        {"saves/Home/datapacks/notes.tmp", true},
        {"config/cozy-cache.tmp", true, false},
        {"mods/cozy-build.jar.part", true, false},
        {"mods/lazy-1.0.jar.tmp", true, false},
        {"resourcepacks/Live.zip.skerryclient.part", true, false},
        {"config/keep.json", true},
        {"resourcepacks/Faithful.zip.skerryclient.part", false},
        {"mods/sodium.jar.skerryclient.part", false},
        {gone_staging + "1", false},
        {gone_staging + "sub/2", false},
        {".skerryclient-content.json.tmp", false},
        {".skerryclient-managed-mods.json.tmp", false},
        {"config/notes.part", false},
        {"logs/latest.log.tmp", false},
        {"cozy.tmp", false},
    };
    for (const auto& c : cases)
        if (c.written) write(game_dir() / c.path, "bytes of " + c.path);
    // A profile whose game folder is a link to one elsewhere: no link is followed on the way down.
    const stdfs::path elsewhere = home.path() / "elsewhere";
    write(elsewhere / "linked.tmp", "not the launcher's to sweep");
    stdfs::create_directories(state->paths.profiles_dir / "linked");
    stdfs::create_directory_symlink(elsewhere, state->paths.profiles_dir / "linked" / "game");
    const auto before = skerry_test::snapshot(game_dir());
    const Json records = record();
    const Json lines = managed();
    const auto deleted = std::count_if(cases.begin(), cases.end(), [](const Case& c) { return !c.kept; });

    const auto swept = call("clear_partial_downloads");
    ASSERT_TRUE(swept.ok) << swept.error();
    EXPECT_EQ(swept.text, std::to_string(deleted));
    for (const auto& c : cases) {
        const bool there = stdfs::exists(game_dir() / c.path);
        EXPECT_EQ(there, c.kept) << c.path << (c.kept ? " was deleted" : " is still there");
        if (there && c.kept) {
            EXPECT_EQ(skerry_test::read_file(game_dir() / c.path), before.at(c.path)) << c.path;
        }
    }
    EXPECT_FALSE(stdfs::exists(game_dir() / gone_staging));
    EXPECT_TRUE(stdfs::exists(elsewhere / "linked.tmp"));
    EXPECT_EQ(record(), records);
    EXPECT_EQ(managed(), lines);
    // Nothing else went.
    for (const auto& [path, bytes] : before) {
        const bool listed =
            std::any_of(cases.begin(), cases.end(), [&](const Case& c) { return c.path == path; });
        if (!listed && !path.ends_with("/")) {
            EXPECT_TRUE(stdfs::exists(game_dir() / path)) << path;
        }
    }
}

}  // namespace

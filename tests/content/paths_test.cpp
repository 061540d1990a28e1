// Path rules, folders, record bookkeeping and the pure reshaping of Modrinth answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "content/catalog.hpp"
#include "content/client.hpp"
#include "content/download.hpp"
#include "content/installed.hpp"
#include "content/record.hpp"
#include "core/storage.hpp"
#include "support/scratch_dir.hpp"

namespace content = skerryclient_lib::content;
using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

namespace {

// A path as an archive might give it, and the result expected when it is joined to `/g`.
struct JoinCase {
    const char* relative;
    const char* joined;  // nullptr = refused
};

class SafeJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(SafeJoin, AcceptsOnlyPathsThatStayInsideAndAreNotTheLaunchersOwn) {
    const auto& c = GetParam();
    auto joined = content::safe_join("/g", c.relative);
    if (c.joined) {
        ASSERT_TRUE(joined) << joined.error().message();
        // Compared as text because path equality works element by element and would let `/g/a/b`
        // pass for `/g/a//b`.
        EXPECT_EQ(joined->native(), c.joined);
    } else {
        ASSERT_FALSE(joined) << joined->native();
        EXPECT_EQ(joined.error().message(), "Archive contained an unsafe path");
    }
}

// A backslash counts as a separator, so `config\x.json` is joined as two parts and `..\x` is
// refused like `../x`. A `..` is refused even where the path would end inside, as in `a/../b`. A
// leading `.` is refused, but one in the middle stays as written. Both record files are refused at
// the root, and the part and previous suffixes inside mods, yet `mods/.skerryclient-x` passes: the
// prefix alone is no bar below the root.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeJoin,
    ::testing::Values(JoinCase{"config/a.txt", "/g/config/a.txt"}, JoinCase{"config\\x.json", "/g/config/x.json"},
                      JoinCase{"a//b/./c", "/g/a//b/./c"}, JoinCase{"/etc/x", nullptr}, JoinCase{"./a", nullptr},
                      JoinCase{"a/../b", nullptr}, JoinCase{"..", nullptr}, JoinCase{"C:x", nullptr},
                      JoinCase{"C:/x", nullptr}, JoinCase{"", nullptr}, JoinCase{"..\\x", nullptr},
                      JoinCase{".skerryclient-content.json", nullptr},
                      JoinCase{".skerryclient-managed-mods.json", nullptr},
                      JoinCase{"mods/a.jar.skerryclient.part", nullptr},
                      JoinCase{"mods/a.jar.skerryclient.previous", nullptr}, JoinCase{"mods/.skerryclient-x", "/g/mods/.skerryclient-x"}));

TEST(SafeJoinLinks, RefusesAPathThroughALinkInsideTheGameDirectory) {
    skerry_test::ScratchDir dir;
    stdfs::create_directories(dir / "outside");
    stdfs::create_directories(dir / "game");
    // As text, `config/options.txt` stays inside the game folder; it takes a look at the disk to
    // find that `config` leads out. `mods/a.jar` does not exist at all and is still accepted, so a
    // missing path is no reason to refuse.
    stdfs::create_directory_symlink(dir / "outside", dir / "game" / "config");
    EXPECT_FALSE(content::safe_join(dir / "game", "config/options.txt"));
    EXPECT_TRUE(content::safe_join(dir / "game", "mods/a.jar"));
}

TEST(SafeJoinNul, RefusesANulByte) {
    // The length of 3 keeps the NUL and the `b` in the string. Without it the string would end at
    // `a`, and the test would check an ordinary name.
    EXPECT_FALSE(content::safe_join("/g", std::string("a\0b", 3)));
}

TEST(ContentFolder, NamesEachKindsFolderAndChecksTheWorld) {
    const stdfs::path g = "/g";
    EXPECT_EQ(*content::content_folder(g, "mod", std::nullopt), "/g/mods");
    EXPECT_EQ(*content::content_folder(g, "resourcepack", std::nullopt), "/g/resourcepacks");
    EXPECT_EQ(*content::content_folder(g, "shader", std::nullopt), "/g/shaderpacks");
    EXPECT_EQ(*content::content_folder(g, "world", std::nullopt), "/g/saves");
    // A pack spreads over the whole game folder, so its folder is the base itself.
    EXPECT_EQ(*content::content_folder(g, "modpack", std::nullopt), "/g");
    EXPECT_EQ(*content::content_folder(g, "datapack", "My World"), "/g/saves/My World/datapacks");
    EXPECT_EQ(content::content_folder(g, "datapack", std::nullopt).error().message(), "Choose a world first");
    // A world name must be a single path component, so even the trailing slash of `a/` is refused.
    // An empty name is an invalid one, whereas a missing name gets the "Choose a world first"
    // message.
    for (const char* bad : {"../x", "a/b", "", ".", "..", "a/"})
        EXPECT_EQ(content::content_folder(g, "datapack", std::string(bad)).error().message(), "Invalid folder name") << bad;
    // Kinds are matched with case, so `Mod` is not `mod`.
    EXPECT_EQ(content::content_folder(g, "Mod", std::nullopt).error().message(), "Unsupported content type: Mod");
}

TEST(RelativePath, UsesSlashesInsideTheBaseAndTheWholePathElsewhere) {
    EXPECT_EQ(content::relative_path("/g", "/g/resourcepacks/Faithful.zip"), "resourcepacks/Faithful.zip");
    // A file outside the base keeps its full path and is not expressed with `..` steps.
    EXPECT_EQ(content::relative_path("/g", "/other/x.zip"), "/other/x.zip");
}

// GoogleTest builds a new fixture object for each test, so no record carries over from one to the
// next.
class Record : public ::testing::Test {
protected:
    // Reads from disk, so the tests compare what was stored and not what was passed in.
    Json read() { return Json(skerryclient_lib::fs::read_json(dir / ".skerryclient-content.json", std::vector<Json>{})); }
    skerry_test::ScratchDir dir;
};

TEST_F(Record, ReplacingAnEntryMovesItToTheEndAndKeepsOtherWorldsDataPacks) {
    const Json a{{"slug", "a"}, {"content_type", "resourcepack"}, {"v", 1}};
    const Json b{{"slug", "b"}, {"content_type", "resourcepack"}};
    const Json d1{{"slug", "d"}, {"content_type", "datapack"}, {"world_name", "W1"}};
    const Json d2{{"slug", "d"}, {"content_type", "datapack"}, {"world_name", "W2"}};
    // The two data packs differ in world_name alone; if the world were left out of the comparison,
    // d2 would push out d1 here.
    for (const auto& e : {a, b, d1, d2}) ASSERT_TRUE(content::record_installed_content(dir.path(), e));
    Json a2 = a;
    a2["v"] = 2;
    ASSERT_TRUE(content::record_installed_content(dir.path(), a2));
    // From [a, b, d1, d2], the entry with a2's slug and type is dropped and a2 is appended.
    // Position therefore shows the order of the latest install, not of the first.
    EXPECT_EQ(read(), Json::array({b, d1, d2, a2}));
}

// An absent key and a null value count as different worlds, so the second entry is added beside
// the first and does not replace it.
TEST_F(Record, AWorldNameOfNullIsNotTheSameAsNone) {
    const Json with_null{{"slug", "d"}, {"content_type", "datapack"}, {"world_name", nullptr}};
    const Json without{{"slug", "d"}, {"content_type", "datapack"}};
    ASSERT_TRUE(content::record_installed_content(dir.path(), with_null));
    ASSERT_TRUE(content::record_installed_content(dir.path(), without));
    EXPECT_EQ(read().size(), 2u);
}

TEST_F(Record, AnObjectInTheRecordIsReplacedByTheNewEntry) {
    // Valid JSON of the wrong shape: an object cannot take a list entry, so the record starts
    // again as a list holding just the new one.
    dir.write(".skerryclient-content.json", R"({"not": "a list"})");
    const Json e{{"slug", "x"}, {"content_type", "shader"}};
    ASSERT_TRUE(content::record_installed_content(dir.path(), e));
    EXPECT_EQ(read(), Json::array({e}));
    // The discarded object is not set aside as a backup.
    EXPECT_FALSE(stdfs::exists(dir / ".skerryclient-content.json.bak"));
}

TEST_F(Record, RemovingReplacedFilesKeepsTheKeptPathAndNeverLeavesTheDirectory) {
    dir.write("resourcepacks/x.zip", "new");
    dir.write("resourcepacks/old.zip", "old");
    dir.write("../content-outside.zip", "outside");
    // The list mixes a file to keep, one to delete, one that climbs out of the directory and a
    // number where a path belongs. The last two must be passed over without making the release
    // fail.
    const Json entry{{"project_id", "P1"}, {"slug", "x"}, {"content_type", "resourcepack"},
                     {"installed_files", {"resourcepacks/x.zip", "resourcepacks/old.zip", "../content-outside.zip", 5}}};
    ASSERT_TRUE(content::record_installed_content(dir.path(), entry));
    {
        // release takes the earlier installations to give up and the paths to spare; commit
        // follows it. The block ends the life of `files` before the disk is checked.
        auto files = skerryclient_lib::mods::ProfileFiles::open(dir.path());
        ASSERT_TRUE(files.release(content::earlier_installations("x", "resourcepack", std::nullopt), {"resourcepacks/x.zip"}));
        ASSERT_TRUE(files.commit());
    }
    EXPECT_TRUE(stdfs::exists(dir / "resourcepacks/x.zip"));
    EXPECT_FALSE(stdfs::exists(dir / "resourcepacks/old.zip"));
    EXPECT_TRUE(stdfs::exists(dir.path().parent_path() / "content-outside.zip"));
    // The file lies beside the scratch directory, not in it, so the test removes it itself.
    stdfs::remove(dir.path().parent_path() / "content-outside.zip");
}

TEST(ProjectIdentifier, TrimsFallsBackToTheSlugOnlyWhenTheIdIsBlank) {
    EXPECT_EQ(*content::project_identifier("  abc-1_2  ", "zzz"), "abc-1_2");
    EXPECT_EQ(*content::project_identifier("", "  sodium  "), "sodium");
    // The slug given here is valid, yet the result is an error: an id that is present but
    // malformed is reported, not replaced by the slug. The `caf\xc3\xa9` case shows that letters
    // beyond ASCII are refused too.
    for (const char* bad : {"a b", "x/y", "x.y", "caf\xc3\xa9", "../v2/search"})
        EXPECT_EQ(content::project_identifier(bad, "sodium").error().message(), "Invalid Modrinth project identifier") << bad;
    // A tab counts as blank, so neither argument leaves anything to use.
    EXPECT_FALSE(content::project_identifier(" ", "\t"));
}

TEST(FormEncoding, FollowsTheWhatwgRules) {
    // The blanks around 1.21 are not trimmed; they survive in the JSON text `[" 1.21 "]` and come
    // out as `+`.
    EXPECT_EQ(content::form_encode(content::json_string_array(" 1.21 ")), "%5B%22+1.21+%22%5D");
    // Form encoding leaves `*`, `-`, `.` and `_` alone but escapes `~`, unlike the usual
    // percent-encoding of URLs, which does the reverse with `*` and `~`.
    EXPECT_EQ(content::form_encode("a*b-c.d_e~"), "a*b-c.d_e%7E");
    EXPECT_EQ(content::json_string_array("a\"b\\c"), R"(["a\"b\\c"])");
}

TEST(ParseProject, CopiesKeysAndFillsDefaults) {
    // Each key probes one rule: server_side is absent and becomes "unknown", loaders is a string
    // and not a list and becomes empty, and followers is renamed to follows.
    const Json project{{"id", "AAA"}, {"client_side", "required"}, {"loaders", "fabric"}, {"followers", 7}};
    // The beta comes first in the list, so picking R1 shows that a release is preferred over an
    // earlier beta.
    auto out = content::parse_project(project, "shader", {Json{{"version_type", "beta"}, {"id", "B1"}, {"version_number", "1b"}},
                                                          Json{{"version_type", "release"}, {"id", "R1"}, {"version_number", "1"}}});
    EXPECT_EQ(out["project_type"], "shader");
    EXPECT_EQ(out["environment"], (Json{{"client", "required"}, {"server", "unknown"}}));
    EXPECT_EQ(out["loaders"], Json::array());
    EXPECT_EQ(out["follows"], 7);
    EXPECT_EQ(out["downloads"], 0);
    EXPECT_EQ(out["latest_version_id"], "R1");
    EXPECT_EQ(out["is_compatible"], true);

    // With no release in the list the first entry is taken, here the beta. The project is an array
    // and not an object, which gives an empty environment and a null id and raises no error.
    auto betas = content::parse_project(Json::array(), "mod", {Json{{"version_type", "beta"}, {"id", "B1"}}, Json{{"version_type", "alpha"}}});
    EXPECT_EQ(betas["latest_version_id"], "B1");
    EXPECT_EQ(betas["environment"], Json::object());
    EXPECT_EQ(betas["project_id"], nullptr);
    auto none = content::parse_project(Json::object(), "mod", {});
    EXPECT_EQ(none["latest_version"], nullptr);
    // Compatibility here follows from having at least one version, so an empty list means false.
    EXPECT_EQ(none["is_compatible"], false);
    // An entry without a version_type is treated as a release, so U beats the beta before it.
    auto untyped = content::parse_project(Json::object(), "mod", {Json{{"version_type", "beta"}, {"id", "B"}}, Json{{"id", "U"}}});
    EXPECT_EQ(untyped["latest_version_id"], "U");
}

TEST(SearchPath, BuildsFacetsIndexAndPage) {
    content::SearchQuery q{.query = "sodium", .content_type = "mod", .minecraft_version = "1.21.1", .loader = "fabric"};
    // Decoded, the facets are `[["project_type:mod"],["versions:1.21.1"],["categories:fabric"]]`.
    // The index, limit and offset come from the defaults, as the query sets none of them.
    EXPECT_EQ(content::search_path(q),
              "/v2/search?query=sodium&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22versions%3A1.21.1%22%5D%2C%5B%22"
              "categories%3Afabric%22%5D%5D&index=downloads&limit=20&offset=0");
    auto facets = [](content::SearchQuery s) {
        auto path = content::search_path(s);
        // 7 is the length of `facets=`. The value ends at the next `&`, which is a true separator
        // because one inside the value would be encoded.
        auto start = path.find("facets=") + 7;
        return path.substr(start, path.find('&', start) - start);
    };
    // `q` keeps its loader of fabric throughout, so its absence from the expected facets shows
    // that it was dropped. Data packs also use a facet key of their own.
    q.content_type = "datapack";
    EXPECT_EQ(facets(q), content::form_encode(R"([["all_project_types:datapack"],["versions:1.21.1"]])"));
    // The kind is put in lower case for the facet, but the loader facet is added for the exact
    // `mod` alone, so `Mod` loses it.
    q.content_type = "Mod";
    EXPECT_EQ(facets(q), content::form_encode(R"([["project_type:mod"],["versions:1.21.1"]])"));
    q.content_type = "shader";
    // "all" and a blank version both mean no version filter, so the facet is left out and not sent
    // empty.
    q.minecraft_version = "all";
    EXPECT_EQ(facets(q), content::form_encode(R"([["project_type:shader"]])"));
    q.minecraft_version = "   ";
    EXPECT_EQ(facets(q), content::form_encode(R"([["project_type:shader"]])"));

    struct Page {
        std::uint64_t limit;
        const char* sent;
    };
    // The limit is held between 1 and 100: 0 is sent as 1, and 250 as 100. The `&` in the expected
    // text keeps `limit=1` from matching `limit=100`.
    for (auto [limit, sent] : {Page{0, "limit=1&"}, Page{99, "limit=99&"}, Page{100, "limit=100&"}, Page{250, "limit=100&"}}) {
        content::SearchQuery p{.limit = limit, .offset = 12345};
        auto path = content::search_path(p);
        EXPECT_NE(path.find(sent), std::string::npos) << path;
        EXPECT_TRUE(path.ends_with("offset=12345")) << path;
    }
    // `published` is another name for `newest`. Anything not recognised falls back to downloads,
    // and `Newest` shows that case matters.
    for (auto [sort, index] : {std::pair{"published", "newest"}, {"newest", "newest"}, {"relevance", "relevance"},
                               {"updated", "updated"}, {"follows", "follows"}, {"", "downloads"}, {"Newest", "downloads"}}) {
        content::SearchQuery s{.sort_by = sort};
        EXPECT_NE(content::search_path(s).find(std::string("&index=") + index + "&"), std::string::npos) << sort;
    }
}

TEST(SearchHit, ReshapesAndJudgesCompatibility) {
    // The id is found under the `projectId` spelling as well. Of the categories, fabric and quilt
    // are kept as loaders, while iris and the number are left out.
    const Json hit{{"projectId", "P"}, {"categories", {"fabric", "iris", "quilt", 3}}, {"versions", {"1.21.1", " 1.21 "}}};
    content::SearchQuery q{.minecraft_version = "1.21.1", .loader = "fabric"};
    auto out = content::search_hit(hit, q);
    EXPECT_EQ(out["project_id"], "P");
    EXPECT_EQ(out["loaders"], Json::array({"fabric", "quilt"}));
    EXPECT_EQ(out["is_compatible"], true);
    // Unlike in search_path, a blank version is a real filter here: it is compared as it stands,
    // and no listed version equals three spaces.
    q.minecraft_version = "   ";
    EXPECT_EQ(content::search_hit(hit, q)["is_compatible"], false);
    // Matches because the listed version has the same surrounding spaces; neither side is trimmed.
    q.minecraft_version = " 1.21 ";
    EXPECT_EQ(content::search_hit(hit, q)["is_compatible"], true);
    // The version still matches, so this false comes from the loader alone.
    q.loader = "forge";
    EXPECT_EQ(content::search_hit(hit, q)["is_compatible"], false);
    EXPECT_EQ(content::search_hit(Json{{"project_id", nullptr}}, q)["project_id"], nullptr);
    // A hit that is not an object gives empty fields, and a query with neither version nor loader
    // accepts it as compatible.
    auto bare = content::search_hit(Json(5), content::SearchQuery{});
    EXPECT_EQ(bare["versions"], Json::array());
    EXPECT_EQ(bare["is_compatible"], true);
}

TEST(LocalNames, DropDisabledAndTheLastExtension) {
    EXPECT_EQ(content::local_display_name("Sodium.JAR"), "Sodium");
    // `.disabled` goes first and the extension after it, so `foo.jar.disabled` becomes `foo.jar`
    // and then `foo`.
    EXPECT_EQ(content::local_display_name("foo.jar.disabled"), "foo");
    EXPECT_EQ(content::local_display_name(".disabled"), ".disabled");  // nothing is left to cut
    EXPECT_EQ(content::local_display_name("README"), "README");
    // Here the whole name is the extension, so the result is empty, unlike `.disabled` alone,
    // which is kept.
    EXPECT_EQ(content::local_display_name(".zip"), "");
    // Only the last component is used, so the folder in the given name does not carry over.
    EXPECT_EQ(content::managed_mod_path("x/y.jar"), "mods/y.jar");
    EXPECT_EQ(content::managed_mod_path(".."), "mods/..");
}

TEST(SameItem, MatchesByProjectSlugOrFileName) {
    const Json stored{{"project_id", "P"}, {"slug", "s"}, {"filename", "f.jar"}};
    EXPECT_TRUE(content::is_same_item(stored, Json{{"project_id", "P"}}, std::nullopt));
    EXPECT_TRUE(content::is_same_item(stored, Json{{"slug", "s"}}, std::nullopt));
    EXPECT_FALSE(content::is_same_item(stored, Json{{"slug", ""}, {"project_id", ""}}, std::nullopt));
    // The item itself has no project or slug; the file name passed beside it is enough for a
    // match.
    EXPECT_TRUE(content::is_same_item(stored, Json::object(), std::string("f.jar")));
    EXPECT_FALSE(content::is_same_item(stored, Json{{"slug", "S"}}, std::nullopt));
}

}  // namespace

namespace {

TEST(ReleaseFile, PicksThePrimaryFileElseTheFirst) {
    EXPECT_EQ(content::release_primary_file(Json{{"files", {{{"url", "a"}}}}})->at("url"), "a");
    EXPECT_EQ(content::release_primary_file(Json{{"files", {{{"url", "a"}}, {{"url", "b"}, {"primary", true}}}}})->at("url"), "b");
    // The string "true" is not the boolean, so no file counts as primary and the first one is
    // taken.
    EXPECT_EQ(content::release_primary_file(Json{{"files", {{{"url", "a"}}, {{"url", "b"}, {"primary", "true"}}}}})->at("url"), "a");
    EXPECT_EQ(content::release_primary_file(Json{{"files", Json::array()}}).error().message(), "Release has no downloadable file");
    // A missing or malformed list has a message of its own, distinct from that of a list that is
    // there but empty.
    for (const Json& bad : {Json(nullptr), Json::object(), Json{{"files", "x"}}})
        EXPECT_EQ(content::release_primary_file(bad).error().message(), "Release has no files");
}

TEST(ReleaseFile, ADownloadNeedsAnAddress) {
    // A url that is not a string is treated like one that is missing.
    EXPECT_EQ(content::download_release_file(Json{{"url", 5}}).error().message(), "Download URL missing");
    EXPECT_EQ(content::download_release_file(Json::array()).error().message(), "Download URL missing");
}

TEST(ExpectedDigest, PrefersANonEmptySha512AndComparesWithoutCase) {
    // An empty sha512 is passed over and does not count as a digest to check against, so the sha1
    // is used.
    auto d = content::expected_digest(Json{{"sha512", ""}, {"sha1", "ABC"}});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->algorithm, skerryclient_lib::digest::Algorithm::sha1);
    EXPECT_TRUE(content::digest_matches("abc", d->hex));
    // The sha512 is a number and there is no sha1 to fall back on, so no digest results.
    EXPECT_FALSE(content::expected_digest(Json{{"sha512", 5}}));
    EXPECT_EQ(content::expected_digest(Json{{"sha512", "ff"}, {"sha1", "aa"}})->algorithm, skerryclient_lib::digest::Algorithm::sha512);
}

TEST(WriteContentFile, ReplacesInPlaceAndLeavesNoStagingNames) {
    skerry_test::ScratchDir dir;
    dir.write("packs/a.zip", "old");
    ASSERT_TRUE(content::write_content_file(dir / "packs/a.zip", "new"));
    EXPECT_EQ(skerry_test::read_file(dir / "packs/a.zip"), "new");
    std::vector<std::string> names;
    // Listing the folder finds a leftover under whatever name, which checking for one expected
    // name would not.
    for (const auto& e : stdfs::directory_iterator(dir / "packs")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.zip"});
    // The last component is `..`, which cannot name a file to write.
    EXPECT_EQ(content::write_content_file(dir / "packs/..", "x").error().message(), "Invalid content destination");
    // A link left under the staged name is replaced, never written through.
    dir.write("elsewhere.txt", "keep");
    // The name is the destination's plus `.skerryclient.part`. Had the stage opened it as it was,
    // the bytes would have landed in elsewhere.txt and changed "keep" to "b".
    stdfs::create_symlink(dir / "elsewhere.txt", dir / "packs/b.zip.skerryclient.part");
    ASSERT_TRUE(content::write_content_file(dir / "packs/b.zip", "b"));
    EXPECT_EQ(skerry_test::read_file(dir / "elsewhere.txt"), "keep");
    EXPECT_EQ(skerry_test::read_file(dir / "packs/b.zip"), "b");
}

TEST(WriteContentFile, AFailedStageNamesTheDestination) {
    skerry_test::ScratchDir dir;
    // The parent folder is not created on the way, so staging fails. The message gives the path
    // the caller asked for, not the staged name.
    auto result = content::write_content_file(dir / "missing-folder/a.zip", "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Could not stage " + (dir / "missing-folder/a.zip").string());
}

}  // namespace

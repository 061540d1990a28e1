// The managed-mods record: reading, merging, removing entries and their jars, listing and
// clearing mods folders.
#include <gtest/gtest.h>

#include "mods/managed_record.hpp"
#include "mods_fixture.hpp"

namespace {

using namespace mods_test;
namespace mods = skerryclient_lib::mods;

// Without a project_id the line gets "P-" plus the slug, so entry("a", "a.jar") carries "P-a".
// Slug and project id therefore differ in these lines, and a removal that matches one does not
// match the other by accident. The lines hold no hashes.
Json entry(const std::string& slug, const std::string& filename, const std::string& project_id = "") {
    return Json{{"slug", slug},
                {"filename", filename},
                {"project_id", project_id.empty() ? "P-" + slug : project_id},
                {"provider", "modrinth"}};
}

class ManagedRecord : public ModsHome {
  protected:
    void SetUp() override {
        ModsHome::SetUp();
        id = make_profile();
    }
    std::string id;
};

TEST_F(ManagedRecord, AProfileWithoutARecordHasAnEmptyOneAndARemovalCreatesIt) {
    EXPECT_EQ(mods::custom_mods(paths, id), Json::array());
    // Removing a slug that is not recorded counts as success, and the record is still written, as
    // an empty array.
    ASSERT_TRUE(mods::remove(paths, id, "anything"));
    EXPECT_EQ(read_json_file(record(id)), Json::array());
}

TEST_F(ManagedRecord, AnObjectRecordIsAnsweredAsItIsAndContributesNothingToTheListing) {
    // A record that is valid JSON but no array: custom_mods hands it back unchanged, the listing
    // takes nothing from it, and the merge below still succeeds and leaves one element.
    write_record(id, Json::object());
    EXPECT_EQ(mods::custom_mods(paths, id), Json::object());
    auto all = mods::all_installed(paths);
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, Json::array());
    ASSERT_TRUE(mods::merge_managed_entries(game(id), {entry("a", "a.jar")}));
    EXPECT_EQ(read_json_file(record(id)).size(), 1u);
}

TEST_F(ManagedRecord, MergeReplacesTheSameSlugAndMovesItToTheEnd) {
    // The merge drops the old "a" and appends the new one, so the count stays at three and the
    // order becomes b, the string, a. The string is no object and has no slug to compare, yet it
    // must survive in its place.
    write_record(id, Json::array({entry("a", "old-a.jar"), entry("b", "b.jar"), Json("not an object")}));
    ASSERT_TRUE(mods::merge_managed_entries(game(id), {entry("a", "new-a.jar")}));
    Json stored = read_json_file(record(id));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0]["slug"], "b");
    EXPECT_EQ(stored[1], "not an object");
    EXPECT_EQ(stored[2]["filename"], "new-a.jar");
}

TEST_F(ManagedRecord, RemovalMatchesSlugOrProjectIdExactlyAndDeletesEveryMatchingJar) {
    write_mod(id, "one.jar", "1");
    write_mod(id, "two.jar", "2");
    write_mod(id, "x.jar", "x");
    write_mod(id, "sodium.jar", "s");
    // Two lines share the slug "dup", and the third has a file name that points out of the mods
    // folder and a project id unlike its slug.
    write_record(id, Json::array({entry("dup", "one.jar"), entry("dup", "two.jar"),
                                  entry("other", "../x.jar", "PX"), entry("sodium", "sodium.jar")}));
    // Matching is case sensitive: "Sodium" finds nothing, the call still succeeds, and sodium.jar
    // stays with its line to the end of the test.
    ASSERT_TRUE(mods::remove(paths, id, "Sodium"));
    EXPECT_TRUE(stdfs::exists(mods(id) / "sodium.jar"));
    ASSERT_TRUE(mods::remove(paths, id, "dup"));
    EXPECT_FALSE(stdfs::exists(mods(id) / "one.jar"));
    EXPECT_FALSE(stdfs::exists(mods(id) / "two.jar"));
    // "PX" matches by project id, as the slug of that line is "other". Its file name "../x.jar" is
    // cut to "x.jar", so the jar deleted is the one inside the mods folder.
    ASSERT_TRUE(mods::remove(paths, id, "PX"));
    EXPECT_FALSE(stdfs::exists(mods(id) / "x.jar"));
    Json stored = read_json_file(record(id));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["slug"], "sodium");
}

TEST_F(ManagedRecord, AnUnusableFileNameFailsBeforeAnyJarIsDeleted) {
    write_mod(id, "good.jar", "g");
    // The usable name comes first on purpose: a removal that checked and deleted line by line
    // would have deleted good.jar before it met the second name. All the names have to be checked
    // before the first deletion.
    write_record(id, Json::array({entry("dup", "good.jar"), entry("dup", "")}));
    const std::string before = read_text(record(id));
    auto removed = mods::remove(paths, id, "dup");
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message(), "Invalid mod filename");
    EXPECT_TRUE(stdfs::exists(mods(id) / "good.jar"));
    // The record is compared as text, so even a rewrite with the same content in another layout
    // would fail here.
    EXPECT_EQ(read_text(record(id)), before);
}

TEST_F(ManagedRecord, LastPlainComponentRule) {
    // The last component has to be an ordinary name. A trailing slash is ignored, so "a/" gives
    // "a", but "a/." and "a/.." end in a special component and give nothing rather than falling
    // back to "a". A backslash is no separator here, so "..\x.jar" stays one whole name.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", std::nullopt},         {".", std::nullopt},   {"..", std::nullopt},
        {"/", std::nullopt},        {"a/", "a"},           {"a/.", std::nullopt},
        {"a/..", std::nullopt},     {"../x.jar", "x.jar"}, {"sub/x.jar", "x.jar"},
        {"..\\x.jar", "..\\x.jar"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(mods::last_plain_component(text), want) << text;
}

TEST_F(ManagedRecord, ListingAddsTheProfileIdProfileByProfile) {
    const std::string second = make_profile("Second");
    // The 7 is not an object and cannot take a profileId, so it is left out and the listing has
    // two elements, not three.
    write_record(id, Json::array({entry("a", "a.jar"), 7}));
    write_record(second, Json::array({entry("b", "b.jar")}));
    auto all = mods::all_installed(paths);
    ASSERT_TRUE(all);
    // The expected order is read from profiles::list instead of being assumed. With one usable
    // line in each profile, element 0 belongs to the first profile listed and element 1 to the
    // second.
    auto listed = skerryclient_lib::profiles::list(paths);
    ASSERT_TRUE(listed);
    std::vector<std::string> order;
    for (const auto& p : *listed) order.push_back(p.id);
    ASSERT_EQ(all->size(), 2u);
    for (const auto& e : *all) EXPECT_TRUE(e.contains("profileId"));
    EXPECT_EQ((*all)[0]["profileId"], order[0]);
    EXPECT_EQ((*all)[1]["profileId"], order[1]);
}

TEST_F(ManagedRecord, ClearingAFolderDeletesUnrecordedJarsAndKeepsTheRecord) {
    write_mod(id, "hand.jar", "h");
    // The record names a.jar, which is not on disk, while hand.jar is on disk and not in the
    // record. Clearing goes by what the folder holds, and leaves the record's one line as it was.
    write_record(id, Json::array({entry("a", "a.jar")}));
    ASSERT_TRUE(mods::clear_profile(paths, id));
    EXPECT_TRUE(stdfs::is_directory(mods(id)));
    EXPECT_TRUE(stdfs::is_empty(mods(id)));
    EXPECT_EQ(read_json_file(record(id)).size(), 1u);
}

TEST_F(ManagedRecord, ClearingAModsLinkLeavesTheLinkedFolderAlone) {
    const stdfs::path elsewhere = home.path() / "elsewhere";
    stdfs::create_directories(elsewhere);
    std::ofstream(elsewhere / "precious.jar") << "p";
    stdfs::create_directories(game(id));
    // A symlink cannot be created where something already exists, so any mods folder has to go
    // first.
    stdfs::remove_all(mods(id));
    stdfs::create_directory_symlink(elsewhere, mods(id));
    ASSERT_TRUE(mods::clear_profile(paths, id));
    EXPECT_TRUE(stdfs::exists(elsewhere / "precious.jar"));
    // The link itself is replaced by a real, empty directory; following it would have deleted
    // precious.jar.
    EXPECT_FALSE(stdfs::is_symlink(mods(id)));
    EXPECT_TRUE(stdfs::is_directory(mods(id)));
}

TEST_F(ManagedRecord, ClearAllEmptiesEveryProfile) {
    const std::string second = make_profile("Second");
    write_mod(id, "a.jar", "a");
    write_mod(second, "b.jar", "b");
    ASSERT_TRUE(mods::clear_all(paths));
    EXPECT_TRUE(stdfs::is_empty(mods(id)));
    EXPECT_TRUE(stdfs::is_empty(mods(second)));
}

}  // namespace

// Fabric metadata read from real jar files and the reconcile that removes optional mods which
// break the set, plus the Fabric status.
#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "fakes/modrinth_fake.hpp"
#include "mods/fabric_compat.hpp"
#include "mods/fabric_metadata.hpp"
#include "core/storage.hpp"
#include "mods/managed_record.hpp"
#include "mods_fixture.hpp"

namespace {

using namespace mods_test;
using skerry_test::fabric_jar;
using skerry_test::make_zip;
namespace mods = skerryclient_lib::mods;

// Keeps one profile and a growing list of managed mods, so that a test can describe a mod set with
// a few add calls and then reconcile it.
class FabricCompat : public ModsHome {
  protected:
    // The base SetUp must run first, because make_profile works inside the home it prepares.
    void SetUp() override {
        ModsHome::SetUp();
        id = make_profile();
    }

    // Writes the jar and appends its managed entry.
    void add(const std::string& slug, const std::string& jar_bytes) {
        // The jar on disk and the hash in its entry come from the same bytes, so the record
        // matches the file.
        write_mod(id, slug + ".jar", jar_bytes);
        record_list.push_back(Json{{"slug", slug},
                                   {"filename", slug + ".jar"},
                                   {"provider", "modrinth"},
                                   {"hashes", {{"sha1", skerryclient_lib::digest::sha1_hex(jar_bytes)}}}});
        // The whole list is written again after each add, so the record on disk is complete
        // whenever reconcile runs.
        write_record(id, record_list);
    }

    // optional holds the slugs that reconcile may remove. A mod that isn't in it is required, and
    // a conflict that can't be solved without removing a required mod is an error.
    skerryclient_lib::Result<Json> reconcile(std::set<std::string> optional,
                                             const std::string& loader = "fabric") {
        return mods::reconcile_managed_fabric_compatibility(paths, id, loader, optional);
    }

    std::string id;
    // This is the test's own copy. Removals made by reconcile show up in the record on disk but
    // not here.
    Json record_list = Json::array();
};

// Values that aren't usable text are dropped rather than refused: the numeric version 2 becomes
// "0.0.0", the 3 in the sodium list disappears, and iris, with an empty list, yields no relation.
// The two that remain come out sorted by key, with fabric-api ahead of sodium.
TEST_F(FabricCompat, MetadataReadsVersionAndRelationsInKeyOrder) {
    add("m", fabric_jar(
                 "m", 2,
                 Json{{"sodium", Json::array({">=0.5", 3})}, {"fabric-api", "*"}, {"iris", Json::array()}}));
    auto mod = mods::read_fabric_mod(game(id), record_list[0]);
    // The outer check is for a read without error, and the inner one for whether a Fabric mod was
    // found. Both are needed before the fields can be used.
    ASSERT_TRUE(mod);
    ASSERT_TRUE(*mod);
    EXPECT_EQ((*mod)->id, "m");
    EXPECT_EQ((*mod)->version, "0.0.0");
    ASSERT_EQ((*mod)->depends.size(), 2u);
    EXPECT_EQ((*mod)->depends[0], (mods::FabricRelation{"fabric-api", {"*"}}));
    EXPECT_EQ((*mod)->depends[1], (mods::FabricRelation{"sodium", {">=0.5"}}));
}

TEST_F(FabricCompat, JarsWithoutUsableMetadataAreSkippedAndBrokenMetadataIsAnError) {
    add("forge-mod", make_zip({{"META-INF/mods.toml", "x"}}));
    add("not-a-zip", "plain text");
    add("no-id", make_zip({{"fabric.mod.json", R"({"version":"1"})"}}));
    // This entry has no jar behind it, so it is pushed by hand instead of through add, and the
    // record has to be written separately.
    record_list.push_back(Json{{"slug", "missing"}, {"filename", "missing.jar"}, {"provider", "modrinth"}});
    write_record(id, record_list);
    // A jar for another loader, a file that isn't a ZIP, metadata without an id and an absent file
    // all succeed with no mod, so none of them can block the set.
    for (const auto& e : record_list) {
        auto mod = mods::read_fabric_mod(game(id), e);
        ASSERT_TRUE(mod) << e.dump();
        EXPECT_FALSE(*mod) << e.dump();
    }
    auto notes = reconcile({});
    ASSERT_TRUE(notes);
    EXPECT_EQ(*notes, Json::array());

    // Metadata that is present but can't be parsed is different: it fails the whole reconcile, and
    // the message gives the path of the jar.
    add("broken", make_zip({{"fabric.mod.json", "{not json"}}));
    auto failed = reconcile({});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(),
              (mods(id) / "broken.jar").string() + " has an invalid fabric.mod.json");
}

TEST_F(FabricCompat, OversizedMetadataIsRefused) {
    // The content is one byte over the limit. Spaces compress to almost nothing, so the jar stays
    // small and the limit has to apply to the unpacked size.
    add("bomb", make_zip({{"fabric.mod.json", std::string(mods::kMaxFabricMetadataBytes + 1, ' ')}}));
    auto mod = mods::read_fabric_mod(game(id), record_list[0]);
    ASSERT_FALSE(mod);
    EXPECT_NE(mod.error().message().find("larger than"), std::string::npos);
}

// Both mods may be removed, and the one that declares the break goes: a says it breaks any b, so a
// is deleted and b stays.
TEST_F(FabricCompat, AnOptionalModThatBreaksAnotherIsRemoved) {
    add("a", fabric_jar("a", "1.0", nullptr, Json{{"b", "*"}}));
    add("b", fabric_jar("b", "2.0"));
    auto notes = reconcile({"a", "b"});
    ASSERT_TRUE(notes) << notes.error().chain();
    ASSERT_EQ(notes->size(), 1u);
    EXPECT_EQ((*notes)[0], (Json{{"action", "removed-incompatible-optional-mod"},
                                 {"reason", "a 1.0 is incompatible with b 2.0 (*)"},
                                 {"required", false},
                                 {"slug", "a"}}));
    EXPECT_FALSE(stdfs::exists(mods(id) / "a.jar"));
    EXPECT_TRUE(stdfs::exists(mods(id) / "b.jar"));
}

TEST_F(FabricCompat, AnOptionalModWhoseJarAPackAlsoCarriesGoesAndThePackStopsListingIt) {
    add("a", fabric_jar("a", "1.0", nullptr, Json{{"b", "*"}}));
    add("b", fabric_jar("b", "2.0"));
    const stdfs::path game = mods(id).parent_path();
    // The pack lists both jars among its installed files, so a.jar belongs to the pack as well as
    // to the managed record.
    const Json pack{{"slug", "cozy"},
                    {"content_type", "modpack"},
                    {"provider", "modrinth"},
                    {"installed_files", {"mods/a.jar", "mods/b.jar"}}};
    skerryclient_lib::fs::write_json_atomic(game / ".skerryclient-content.json", std::vector<Json>{pack});
    auto notes = reconcile({"a", "b"});
    ASSERT_TRUE(notes) << notes.error().chain();
    ASSERT_EQ(notes->size(), 1u);
    EXPECT_EQ((*notes)[0]["slug"], "a");
    // The note names the pack that shared the jar, so the removal can be explained to its owner.
    EXPECT_EQ((*notes)[0]["shared_with"], Json::array({"cozy"}));
    // The game can start: the jar is gone, and no record names it.
    EXPECT_FALSE(stdfs::exists(mods(id) / "a.jar"));
    // Deleting the jar alone would leave the pack listing a file that is gone. Its entry is
    // removed too, while b.jar stays listed.
    const auto content = skerryclient_lib::fs::read_json(game / ".skerryclient-content.json", std::vector<Json>{});
    ASSERT_EQ(content.size(), 1u);
    EXPECT_EQ(content[0]["installed_files"], Json::array({"mods/b.jar"}));
    EXPECT_TRUE(stdfs::exists(mods(id) / "b.jar"));
}

// The same break as before, but only b is optional. Since a can't be removed, b goes, although it
// is a that declares the break.
TEST_F(FabricCompat, ARequiredModThatBreaksAnOptionalOneKeepsItsPlace) {
    add("a", fabric_jar("a", "1.0", nullptr, Json{{"b", "*"}}));
    add("b", fabric_jar("b", "2.0"));
    auto notes = reconcile({"b"});
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 1u);
    EXPECT_EQ((*notes)[0]["slug"], "b");
    EXPECT_TRUE(stdfs::exists(mods(id) / "a.jar"));
}

// Both mods are optional, yet the one with the unmet need is removed, because fabric-api itself is
// fine for other mods. The requirements on minecraft 1.99 and fabricloader >=9 produce no note, so
// only the fabric-api one is reported.
TEST_F(FabricCompat, AModNeedingANewerDependencyIsRemovedAndTheDependencyStays) {
    add("fabric-api", fabric_jar("fabric-api", "0.85.0"));
    add("a", fabric_jar("a", "1.0",
                        Json{{"fabric-api", ">=0.90.0"}, {"minecraft", "1.99"}, {"fabricloader", ">=9"}}));
    auto notes = reconcile({"a", "fabric-api"});
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 1u);
    EXPECT_EQ((*notes)[0]["slug"], "a");
    EXPECT_EQ((*notes)[0]["reason"], "a 1.0 requires fabric-api >=0.90.0, but 0.85.0 is installed");
    EXPECT_TRUE(stdfs::exists(mods(id) / "fabric-api.jar"));
}

// With an empty optional set nothing may be removed, so the unmet need becomes an error. The
// listed ranges are alternatives, joined by "or" in the message, and 0.85.0 meets neither.
TEST_F(FabricCompat, ARequiredConflictFailsAndRemovesNothing) {
    add("fabric-api", fabric_jar("fabric-api", "0.85.0"));
    add("a", fabric_jar("a", "1.0", Json{{"fabric-api", Json::array({">=0.90.0", "0.91.x"})}}));
    auto failed = reconcile({});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(),
              "SkerryClient detected an incompatible required Fabric mod set before launch: a 1.0 requires "
              "fabric-api "
              ">=0.90.0 or 0.91.x, but 0.85.0 is installed");
    EXPECT_TRUE(stdfs::exists(mods(id) / "a.jar"));
    // Both entries are still recorded, so a failed reconcile leaves the record as well as the jars
    // in place.
    EXPECT_EQ(read_json_file(record(id)).size(), 2u);
}

TEST_F(FabricCompat, ConflictsAreCheckedAfterBreaksAndLoadersOtherThanFabricAreLeftAlone) {
    // The relation is passed as the last argument, for conflicts rather than breaks. b 2.0 falls
    // within "<3", so the set does have a problem to find.
    add("a", fabric_jar("a", "1.0", nullptr, nullptr, Json{{"b", "<3"}}));
    add("b", fabric_jar("b", "2.0"));
    // The conflict is there in each round, so an empty result means the loader was skipped, not
    // that the set was fine. "fabric2" shows that a mere prefix doesn't count as Fabric.
    for (const char* loader : {"quilt", "neoforge", "fabric2"}) {
        auto untouched = reconcile({"a"}, loader);
        ASSERT_TRUE(untouched);
        EXPECT_EQ(*untouched, Json::array());
    }
    // The capital letter is deliberate: the loader name is matched without regard to it.
    auto notes = reconcile({"a"}, "Fabric");
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 1u);
    EXPECT_EQ((*notes)[0]["reason"], "a 1.0 is incompatible with b 2.0 (<3)");
}

// c is required, and two optional mods clash with it in different ways: a breaks it, and b needs
// >=5 while 1.0 is installed. Fixing the first problem must not end the work, so both are removed
// in one call, with a note for each in order.
TEST_F(FabricCompat, SeveralProblemsAreRepairedPassByPass) {
    add("a", fabric_jar("a", "1.0", nullptr, Json{{"c", "*"}}));
    add("b", fabric_jar("b", "1.0", Json{{"c", ">=5"}}));
    add("c", fabric_jar("c", "1.0"));
    auto notes = reconcile({"a", "b"});
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 2u);
    EXPECT_EQ((*notes)[0]["slug"], "a");
    EXPECT_EQ((*notes)[1]["slug"], "b");
}

TEST_F(FabricCompat, StatusReportsTheFabricApiEntryAndTheLoaderVersion) {
    auto missing = mods::fabric_status(paths, "no-such-profile");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Profile not found");

    auto bare = mods::fabric_status(paths, id);
    ASSERT_TRUE(bare);
    // Comparing the dumped text fixes the key order as well as the values. Versions that aren't
    // known are null rather than left out, so a reader can count on each key being there.
    EXPECT_EQ(bare->dump(),
              R"({"api_update_available":false,"current_api_version":null,"current_loader_version":null,)"
              R"("latest_api_version":null,"latest_loader_version":null,"loader_update_available":false,)"
              R"("minecraft_version":"1.21.1"})");
    // The entry is found by its slug alone; it has no filename and there is no jar on disk.
    write_record(id, Json::array({Json{{"slug", "fabric-api"}, {"version", "0.116.9+1.21.1"}}}));
    auto with_api = mods::fabric_status(paths, id);
    ASSERT_TRUE(with_api);
    EXPECT_EQ((*with_api)["current_api_version"], "0.116.9+1.21.1");
    // The latest version equals the recorded one here, so the status gives no newer version than
    // the one installed.
    EXPECT_EQ((*with_api)["latest_api_version"], "0.116.9+1.21.1");
}

}  // namespace

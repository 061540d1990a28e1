// The built-in manifest, the pack-mod field rules, the release tree check on local documents and
// the per-mod readiness test.
#include <gtest/gtest.h>

#include <fstream>

#include "base/digest.hpp"
#include "mods/modrinth_client.hpp"
#include "mods/preset_install.hpp"
#include "mods/quickstart.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace mods = skerryclient_lib::mods;
namespace stdfs = std::filesystem;
using skerryclient_lib::Json;

// The versions are collected in document order and compared as one list, so an added, dropped or
// moved pack fails here. The id must follow from the version: "26.4" has to give
// "fabric-26.4-performance".
TEST(QuickStartManifest, SevenFabricPacksInOrder) {
    const Json manifest = mods::builtin_quick_start_manifest();
    EXPECT_EQ(manifest["schemaVersion"], 1);
    std::vector<std::string> versions;
    for (const auto& p : manifest["packs"]) {
        versions.push_back(p["minecraftVersion"]);
        EXPECT_EQ(p["id"], "fabric-" + p["minecraftVersion"].get<std::string>() + "-performance");
        EXPECT_EQ(p["loader"], "fabric");
        EXPECT_EQ(p["quickStart"], true);
        EXPECT_EQ(p["skerryClientHud"], true);
    }
    // The order is newest first by number, not by text: "1.21.11" stands before "1.21.8", which a
    // descending text sort would turn round.
    EXPECT_EQ(versions,
              (std::vector<std::string>{"26.4", "26.3", "26.2", "1.21.11", "1.21.8", "1.21.4", "1.21.1"}));
}

TEST(QuickStartManifest, LookupMatchesVersionExactlyLoaderWithoutCaseAndPresetWhenGiven) {
    struct Case {
        const char* version;
        const char* loader;
        std::optional<std::string_view> preset;
        std::optional<std::string> found;
    };
    // "1.21" finds nothing although packs for 1.21.1 and 1.21.4 exist, so a version is not matched
    // as a prefix. For 26.2 the preset "performance" is refused, while leaving the preset out
    // finds the pack. The accepted preset "performance-plus" differs from the "-performance"
    // ending of the ids, so the two must not be mixed up.
    const Case cases[] = {
        {"1.21.4", "FABRIC", "performance-plus", "fabric-1.21.4-performance"},
        {"1.21", "fabric", std::nullopt, std::nullopt},
        {"26.2", "fabric", "performance", std::nullopt},
        {"26.2", "fabric", std::nullopt, "fabric-26.2-performance"},
        {"1.21.1", "neoforge", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto pack = mods::lookup_builtin_quick_start_pack(c.version, c.loader, c.preset);
        if (!c.found) {
            EXPECT_FALSE(pack) << c.version << " " << c.loader;
        } else {
            // Stops the test on an empty result, because the next line dereferences it.
            ASSERT_TRUE(pack) << c.version;
            EXPECT_EQ((*pack)["id"], *c.found);
        }
    }
}

TEST(QuickStartManifest, PresetInstallsFindThePacksOnceTheHooksAreSet) {
    // The hooks must be registered before the lookup below, which is the order this test relies
    // on.
    mods::register_quick_start_hooks();
    const auto pack = mods::find_builtin_quick_start_pack("1.21.8", "fabric", "performance-plus");
    ASSERT_TRUE(pack);
    EXPECT_EQ((*pack)["id"], "fabric-1.21.8-performance");
}

// The flag passed to quick_start_version_id decides how blank text is treated: with true a blank
// id counts as none, with false it comes back as it stands. In both modes a "versionId" key that
// is present keeps "version_id" from being used, even when its value is of no use.
TEST(QuickStartFields, VersionIdAndLabelRules) {
    // A blank "versionId" hides "version_id" for the release choice.
    EXPECT_FALSE(mods::quick_start_version_id(Json{{"versionId", "  "}, {"version_id", "abc"}}, true));
    // The older spelling is read here because "versionId" is absent altogether.
    EXPECT_EQ(mods::quick_start_version_id(Json{{"version_id", "abc"}}, true), "abc");
    // A null value still counts as a present key, so "abc" is not taken.
    EXPECT_FALSE(mods::quick_start_version_id(Json{{"versionId", nullptr}, {"version_id", "abc"}}, false));
    EXPECT_EQ(mods::quick_start_version_id(Json{{"versionId", "  "}}, false), "  ");
    EXPECT_EQ(mods::quick_start_label(Json{{"name", "Sodium"}, {"slug", "sodium"}}), "Sodium");
    // The label keeps the spaces round a slug, whereas quick_start_slug below strips them.
    EXPECT_EQ(mods::quick_start_label(Json{{"slug", " sodium "}}), " sodium ");
    // A "name" that is not text leads straight to the fixed label; the usable slug is not tried.
    EXPECT_EQ(mods::quick_start_label(Json{{"name", 5}, {"slug", "sodium"}}), "Quick Start mod");
    EXPECT_EQ(mods::quick_start_label(Json::array()), "Quick Start mod");
    // Trimming covers Unicode spaces such as U+3000 as well as ASCII line ends.
    EXPECT_EQ(mods::quick_start_slug(Json{{"slug", "\u3000sodium\n"}}), "sodium");
    // The text "no" does not make a mod optional; the boolean false does.
    EXPECT_TRUE(mods::quick_start_required(Json{{"required", "no"}}));
    EXPECT_FALSE(mods::quick_start_required(Json{{"required", false}}));
}

// Builds a release document whose version number is "1.0-" plus the id, which is why the expected
// errors below speak of "1.0-b" and "1.0-c". The dependency list is empty, so a walk has one node
// and nothing to look up online.
Json release(const std::string& id, Json game_versions, Json loaders, Json files) {
    return Json{{"id", id},
                {"version_number", "1.0-" + id},
                {"game_versions", std::move(game_versions)},
                {"loaders", std::move(loaders)},
                {"files", std::move(files)},
                {"dependencies", Json::array()}};
}

TEST(ReleaseTree, ChecksVersionsLoadersAndTheFileWithoutARequest) {
    auto client = mods::modrinth_client();
    ASSERT_TRUE(client);
    const Json good_file = Json::array({{{"primary", true}, {"url", "https://cdn.modrinth.com/x.jar"}}});
    struct Case {
        Json release;
        std::string error;  // empty: passes
    };
    // Empty version and loader lists set no limit, so "a" passes. Null files and an empty file
    // array give different messages. In "f" no file is primary and the first has a blank URL; the
    // usable URL of the second does not rescue the release. Plain text gets as far as the file
    // check, so absent lists are no limit either.
    const Case cases[] = {
        {release("a", Json::array(), Json::array(), good_file), ""},
        {release("b", {"1.20.1"}, Json::array(), good_file), "1.0-b does not support Minecraft 1.21.4"},
        {release("c", Json::array(), {"neoforge"}, good_file), "1.0-c does not support the fabric loader"},
        {release("d", {"1.21.4"}, {"fabric"}, nullptr), "Modrinth version has no files"},
        {release("e", {"1.21.4"}, {"fabric"}, Json::array()), "Modrinth version has no downloadable file"},
        {release("f", {"1.21.4"}, {"fabric"},
                 Json::array(
                     {{{"primary", false}, {"url", ""}}, {{"primary", false}, {"url", "https://x/y.jar"}}})),
         "Modrinth version has no downloadable file URL"},
        {Json("text"), "Modrinth version has no files"},
    };
    for (const auto& c : cases) {
        // A new set for each case keeps ids recorded by one case from letting a later one pass
        // unchecked.
        std::set<std::string> visited;
        auto checked = mods::verify_release_tree(*client, c.release, "1.21.4", "fabric", visited);
        // On an unexpected success the comparison uses the text "passed", so it fails readably
        // without asking a successful result for its error.
        if (c.error.empty())
            EXPECT_TRUE(checked) << c.release.dump() << ": " << checked.error().message();
        else
            EXPECT_EQ(checked ? std::string("passed") : checked.error().message(), c.error)
                << c.release.dump();
    }
    // A release already examined is not walked again.
    std::set<std::string> visited{"g"};
    // Null files would fail with "has no files", so passing shows that the visited set is
    // consulted before the content.
    EXPECT_TRUE(mods::verify_release_tree(*client, release("g", Json::array(), Json::array(), nullptr),
                                          "1.21.4", "fabric", visited));
    EXPECT_EQ(client->requests_sent(), 0u);
}

TEST(ReleaseTree, EstimateCountsThePrimaryFileSizeOnly) {
    auto client = mods::modrinth_client();
    ASSERT_TRUE(client);
    std::set<std::string> visited;
    // The release names 1.0 and forge while the call asks for 1.21.4 and fabric: the estimate does
    // not check support. Of the sizes 10, 25 and 99 it takes 25, the primary one.
    const Json r = release("a", {"1.0"}, {"forge"},
                           Json::array({{{"size", 10}}, {{"primary", true}, {"size", 25}}, {{"size", 99}}}));
    auto first = mods::estimate_release_tree_bytes(*client, r, "1.21.4", "fabric", visited);
    ASSERT_TRUE(first) << first.error().message() << " " << r.dump();
    EXPECT_EQ(*first, 25u);
    // The first call recorded the id in the set, so the same release now adds 0 bytes. The
    // fallback of 1 makes an error differ from a true 0.
    EXPECT_EQ(mods::estimate_release_tree_bytes(*client, r, "1.21.4", "fabric", visited).value_or(1), 0u);
    std::set<std::string> fresh;
    // A negative size counts as 0 instead of turning into a huge unsigned number.
    const Json no_size = release("b", {}, {}, Json::array({{{"primary", true}, {"size", -4}}}));
    EXPECT_EQ(mods::estimate_release_tree_bytes(*client, no_size, "1.21.4", "fabric", fresh).value_or(1), 0u);
    // Plain unsigned addition would wrap round to 3 here; the sum has to stay at the maximum.
    EXPECT_EQ(mods::saturating_add(~0ull - 1, 5), ~0ull);
}

// Puts one JAR on disk and builds the matching record with entry(). Size and SHA-512 come from the
// string in memory, not from the file, so a test can damage the file and keep a record of the good
// bytes.
class ItemReady : public ::testing::Test {
  protected:
    void SetUp() override {
        stdfs::create_directories(game / "mods");
        std::ofstream(game / "mods" / "sodium.jar", std::ios::binary) << jar;
    }
    Json entry(const std::string& slug, const std::string& version_id, const std::string& version) const {
        return Json{{"slug", slug},
                    {"filename", "sodium.jar"},
                    {"provider", "modrinth"},
                    {"file_size", jar.size()},
                    {"hashes", {{"sha512", skerryclient_lib::digest::sha512_hex(jar)}}},
                    {"version_id", version_id},
                    {"version", version}};
    }
    // Declared before the game path, which is built from it; members are initialised in this
    // order.
    skerry_test::ScratchDir home;
    stdfs::path game = home.path() / "game";
    std::string jar = "jar bytes";
};

TEST_F(ItemReady, FirstEntryOfTheTrimmedSlugWithTheWantedRelease) {
    const std::vector<Json> entries{entry("sodium", "abc", "0.6.0")};
    EXPECT_TRUE(mods::quick_start_item_ready(game, entries, Json{{"slug", " sodium "}}));
    // Trimming applies to the wanted slug only: a recorded slug with spaces does not equal
    // "sodium".
    EXPECT_FALSE(
        mods::quick_start_item_ready(game, {entry(" sodium ", "abc", "0.6.0")}, Json{{"slug", " sodium "}}));
    EXPECT_TRUE(mods::quick_start_item_ready(game, entries, Json{{"slug", "sodium"}, {"versionId", "abc"}}));
    EXPECT_FALSE(mods::quick_start_item_ready(game, entries, Json{{"slug", "sodium"}, {"versionId", "xyz"}}));
    // "versionId" null hides "version_id"; the "version" rule applies.
    EXPECT_TRUE(mods::quick_start_item_ready(
        game, entries,
        Json{{"slug", "sodium"}, {"versionId", nullptr}, {"version_id", "xyz"}, {"version", "0.6.0"}}));
    // Without a version id the version text decides, and "0.5.0" is not the recorded "0.6.0"; an
    // empty version, as in the next check, demands nothing.
    EXPECT_FALSE(mods::quick_start_item_ready(game, entries, Json{{"slug", "sodium"}, {"version", "0.5.0"}}));
    EXPECT_TRUE(mods::quick_start_item_ready(game, entries, Json{{"slug", "sodium"}, {"version", ""}}));
    // An item with a blank or absent slug counts as ready even with no records, while a named slug
    // without a record does not.
    EXPECT_TRUE(mods::quick_start_item_ready(game, {}, Json{{"slug", "   "}}));
    EXPECT_TRUE(mods::quick_start_item_ready(game, {}, Json{{"name", "no slug"}}));
    EXPECT_FALSE(mods::quick_start_item_ready(game, {}, Json{{"slug", "sodium"}}));
    // Only the first entry of the slug counts, even when a later one is right.
    EXPECT_FALSE(mods::quick_start_item_ready(game, {entry("sodium", "old", ""), entry("sodium", "abc", "")},
                                              Json{{"slug", "sodium"}, {"versionId", "abc"}}));
    // Overwrites the 9 recorded bytes with 7 others. The records are unchanged, so the false
    // answer must come from looking at the file on disk.
    std::ofstream(game / "mods" / "sodium.jar", std::ios::binary) << "damaged";
    EXPECT_FALSE(mods::quick_start_item_ready(game, entries, Json{{"slug", "sodium"}, {"versionId", "abc"}}));
}

TEST(PackReceipt, HoldsTheTextsAsPassed) {
    // The leading space and the capital F must survive, so the receipt neither trims nor changes
    // case. The keys come out in sorted order, which makes the exact text comparison possible.
    const Json receipt = mods::pack_receipt(" 1.21.4", "Fabric", Json{{"id", "p"}}, {Json{{"slug", "a"}}});
    EXPECT_EQ(
        receipt.dump(),
        R"({"installed":[{"slug":"a"}],"loader":"Fabric","minecraft":" 1.21.4","pack":{"id":"p"},"schema":1})");
}

}  // namespace

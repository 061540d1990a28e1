// The loader version lists against loopback fakes of the loader services.
#include <gtest/gtest.h>

#include "loader_services.hpp"
#include "loaders/installed.hpp"
#include "loaders/versions.hpp"
#include "minecraft/temp_dir.hpp"

namespace {

using namespace skerry_test::loaders;
using skerryclient_lib::loaders::versions;
using Texts = std::vector<std::string>;

// LoaderServices is built with its defaults here, so it starts one server of its own and points
// the four loader roles at it. Their paths differ, so they can share it, and its request log
// covers all four services.
class VersionLists : public testing::Test {
  protected:
    LoaderServices services;
    skerry_test::FakeServer& server() { return services.server(); }
};

TEST_F(VersionLists, FabricListsTheServicesOrderWhole) {
    // With the two bad entries put in below, the service answers 253 items, and 251 versions must
    // come out.
    Json list = fabric_loader_list("1.20.1", 251);
    list.insert(list.begin() + 1, Json{{"loader", {{"stable", true}}}});  // no version: skipped
    list.insert(list.begin() + 2, Json{{"loader", {{"version", 7}}}});    // not a string: skipped
    server().serve_json(fabric_list_path("1.20.1"), list);

    auto got = versions("1.20.1", "Fabric");
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_EQ(got->size(), 251u);
    EXPECT_EQ((*got)[0], "0.19.3");
    EXPECT_EQ((*got)[1], "0.19.2");
    // The last version matches the end of the fixture list, so Fabric's list is not cut short the
    // way Forge's is at 30 and NeoForge's at 40.
    EXPECT_EQ(got->back(), Json::parse(read_fixture("loader-list.json")).back()["version"]);

    // An empty array is a valid answer meaning no loader for that version, so the result is an
    // empty list and not an error.
    server().serve_json(fabric_list_path("1.99"), Json::array());
    EXPECT_EQ(versions("1.99", "fabric").value(), Texts{});
}

TEST_F(VersionLists, FabricErrorsAreTheClientsOwn) {
    // Nothing has been served on this path yet, so the server answers 404 and the HTTP client's
    // message comes through unchanged.
    auto missing = versions("1.20.1", "fabric");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "HTTP status 404 for " + server().url(fabric_list_path("1.20.1")));
    // The first body is not JSON at all. The second is valid JSON but an object where a list is
    // expected. Both end in the same message.
    for (const char* body : {"<html>", R"({"loader": {}})"}) {
        server().serve_text(fabric_list_path("1.20.1"), body, "text/html");
        EXPECT_EQ(versions("1.20.1", "fabric").error().message(), "Fabric returned an invalid loader list");
    }
}

TEST_F(VersionLists, ForgePromotionsComeFirstThenTheNewestBuildsUpToThirty) {
    // Maven metadata is written oldest first here, with 47.1.0 at the end. The 1.20 build sits
    // among the 1.20.1 ones to show that a Minecraft version sharing the first characters is kept
    // out.
    std::vector<std::string> maven;
    for (int i = 0; i < 40; ++i) maven.push_back("1.20.1-47.0." + std::to_string(i));
    maven.push_back("1.20-46.0.14");
    maven.push_back("1.20.1-47.1.0");
    server().serve_text(kForgeMetadata, maven_metadata("forge", maven), "application/xml");
    server().serve_json(
        kForgePromotions,
        {{"homepage", "https://files.minecraftforge.net/"},
         {"promos",
          {{"1.20.1-recommended", "47.0.3"}, {"1.20.1-latest", "47.1.0"}, {"1.20-latest", "46.0.14"}}}});
    auto got = versions("1.20.1", "forge");
    ASSERT_TRUE(got) << got.error().message();
    // Two promotions leave room for 28 builds. Counting down from 47.0.39, the 28th is 47.0.12,
    // which is the last entry checked below.
    ASSERT_EQ(got->size(), 30u);
    EXPECT_EQ((*got)[0], "47.0.3");
    EXPECT_EQ((*got)[1], "47.1.0");
    EXPECT_EQ((*got)[2], "47.0.39");  // 47.1.0 is not repeated
    EXPECT_EQ(got->back(), "47.0.12");
    EXPECT_EQ(std::count(got->begin(), got->end(), "47.0.3"), 1);
}

TEST_F(VersionLists, ForgeWithTheSameBuildRecommendedAndLatestListsItOnce) {
    server().serve_text(kForgeMetadata,
                        maven_metadata("forge", {"1.12.2-14.23.5.2859", "1.12.2-14.23.5.2860"}));
    server().serve_json(
        kForgePromotions,
        {{"promos", {{"1.12.2-recommended", "14.23.5.2860"}, {"1.12.2-latest", "14.23.5.2860"}}}});
    // The recommended build leads, the equal latest build adds nothing, and Maven then supplies
    // only 2859. The loader name is accepted in capitals.
    EXPECT_EQ(versions("1.12.2", "FORGE").value(), (Texts{"14.23.5.2860", "14.23.5.2859"}));
}

TEST_F(VersionLists, ForgeWithoutMavenAnswersThePromotionsAlone) {
    server().serve_json(kForgePromotions, {{"promos", {{"1.20.1-latest", "47.1.0"}}}});
    // A failing Maven repository only costs the extra builds; the promotions that did arrive are
    // still answered.
    server().fault(kForgeMetadata, {.status = 503});
    EXPECT_EQ(versions("1.20.1", "forge").value(), Texts{"47.1.0"});
    // No promotion names 1.8.9, so the answer is an empty list, still without an error.
    EXPECT_EQ(versions("1.8.9", "forge").value(), Texts{});
    // A connection that is cut off is treated the same as an error status.
    server().fault(kForgeMetadata, {.drop = true});
    EXPECT_EQ(versions("1.20.1", "forge").value(), Texts{"47.1.0"});
}

TEST_F(VersionLists, ForgePromotionsThatAreNotAnObjectOfPromosAreInvalid) {
    // In turn: promos of the wrong type, a document that is not an object, an object without
    // promos, and text that is not JSON. Unlike the Maven list, the promotions are required, so
    // each one fails the call.
    for (const char* body : {R"({"promos": []})", R"([])", R"({"homepage": "x"})", "<html>"}) {
        SCOPED_TRACE(body);
        server().serve_text(kForgePromotions, body, "application/json");
        auto got = versions("1.20.1", "forge");
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), "Forge promotions response is invalid");
    }
}

TEST_F(VersionLists, NeoForgeKeepsTheVersionsOfItsPrefixNewestFirstUpToForty) {
    std::vector<std::string> maven = {"20.1.0-beta", "20.2.3-beta"};
    for (int i = 0; i < 50; ++i) maven.push_back("21.1." + std::to_string(i));
    // The prefix for 1.21.1 is "21.1." with its closing dot, which is what keeps 21.10.1 out of
    // that list.
    maven.push_back("21.10.1");
    server().serve_text(kNeoForgeMetadata, maven_metadata("neoforge", maven), "application/xml");

    auto got = versions("1.21.1", "neoforge");
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_EQ(got->size(), 40u);
    EXPECT_EQ(got->front(), "21.1.49");
    // Fifty builds run from 0 to 49, and the newest forty of them end at 21.1.10.
    EXPECT_EQ(got->back(), "21.1.10");
    // Beta versions are listed like any other.
    EXPECT_EQ(versions("1.20.2", "neoforge").value(), Texts{"20.2.3-beta"});
    EXPECT_EQ(versions("1.21.10", "neoforge").value(), Texts{"21.10.1"});
}

TEST_F(VersionLists, NeoForgeWithoutAPrefixFailsAfterTheFetch) {
    server().serve_text(kNeoForgeMetadata, maven_metadata("neoforge", {"21.1.1"}));
    for (const char* mc : {"snapshot", "1"}) {
        auto got = versions(mc, "neoforge");
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), "NeoForge is not available for this Minecraft version");
    }
    // One request for each pass of the loop: the prefix is judged only after the metadata has
    // arrived, and the second call fetches it again.
    EXPECT_EQ(server().count(kNeoForgeMetadata), 2u);
}

TEST_F(VersionLists, NamesAreLowerCasedButNotTrimmedAndVanillaAsksNothing) {
    EXPECT_EQ(versions("1.20.1", "none").value(), Texts{});
    EXPECT_EQ(versions("1.20.1", "Vanilla").value(), Texts{});
    auto spaced = versions("1.20.1", " Fabric");
    ASSERT_FALSE(spaced);
    // The message has two spaces, one of its own and one from the name, which was put in lower
    // case but not trimmed.
    EXPECT_EQ(spaced.error().message(), "Unknown mod loader:  fabric");
    EXPECT_EQ(versions("1.20.1", "Quilt").error().message(), "Unknown mod loader: quilt");
    // Neither the vanilla names nor the unknown ones reach the network.
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(VersionLists, VersionTextsArePercentEncodedIntoThePath) {
    // The space, ?, # and / are encoded while the dots stay. With its slashes encoded, "../"
    // remains plain text inside one path segment and cannot climb to another path.
    const std::string encoded = "/v2/versions/loader/1.20.1%20pre%3F1%23x%2F..%2Fy";
    server().serve_json(encoded, fabric_loader_list("1.20.1", 1));
    auto got = versions("1.20.1 pre?1#x/../y", "fabric");
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got.value(), Texts{"0.19.3"});
    ASSERT_EQ(server().requests().size(), 1u);
    EXPECT_EQ(server().requests()[0].path, encoded);
    // An unencoded ? would have moved the rest of the version into the query.
    EXPECT_EQ(server().requests()[0].query, "");
}

TEST_F(VersionLists, TheDownloadEstimateReadsOnlyTheAnnouncedLength) {
    skerry_test::minecraft::TempDir game;
    using skerryclient_lib::loaders::estimate_download_bytes;
    server().serve_text(forge_installer_path("1.20.1", "47.1.0"), std::string(12345, 'j'));
    // Neither the promotions nor the Maven list is served here, so an exact version is estimated
    // without them.
    EXPECT_EQ(estimate_download_bytes(game.path(), "1.20.1", "forge", std::string("47.1.0")).value(), 12345u);

    server().serve_json(fabric_list_path("1.20.1"), fabric_loader_list("1.20.1", 3));
    server().serve_text(fabric_profile_path("1.20.1", "0.19.3"),
                        read_fixture("fabric-loader-0.15.11-1.20.1.json"));
    // "LATEST" is settled from the loader list first, which gives 0.19.3, and the estimate is then
    // the length of that version's profile.
    EXPECT_EQ(estimate_download_bytes(game.path(), "1.20.1", "fabric", std::string("LATEST")).value(),
              read_fixture("fabric-loader-0.15.11-1.20.1.json").size());

    // Matched as given here: "Fabric" is no loader the estimate knows, "none" has no version.
    EXPECT_EQ(
        estimate_download_bytes(game.path(), "1.20.1", "Fabric", std::string("0.19.3")).error().message(),
        "Unsupported mod loader: Fabric");
    EXPECT_EQ(estimate_download_bytes(game.path(), "1.20.1", "none", std::nullopt).error().message(),
              "No none version is available for Minecraft 1.20.1");
    // An unpublished version reports the installer's own 404, not an estimate of zero.
    EXPECT_EQ(estimate_download_bytes(game.path(), "1.20.1", "forge", std::string("9.9")).error().message(),
              "HTTP status 404 for " + server().url(forge_installer_path("1.20.1", "9.9")));
}

}  // namespace

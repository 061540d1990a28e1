// Project details, search, release lists and compatibility through the commands, against the
// loopback Modrinth serving real answers.
#include "base/http.hpp"
#include "content_fixture.hpp"

namespace {

using content_test::read_fixture_json;
using skerryclient_lib::Json;

class Catalog : public content_test::ContentTest {
protected:
    // Tests call this themselves instead of it running in SetUp, so those that need no project
    // start with an empty fake.
    void add_sodium_extra() {
        modrinth.add_project(read_fixture_json("project-sodium-extra.json"));
        // The fake puts each added release first; add the real list oldest first.
        const Json list = read_fixture_json("versions-fabric-api.json");
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            Json release = *it;
            // The loop works on a copy because the list is const. The id is overwritten so that
            // each release names the project it is filed under.
            release["project_id"] = "PtjYWJkn";
            modrinth.add_release("PtjYWJkn", release, "unused.jar", "x");
        }
    }
};

TEST_F(Catalog, DetailsOfARealProjectWithItsNewestRelease) {
    add_sodium_extra();
    // An empty projectId makes the command fall back to the slug, and the spaces around the slug
    // are trimmed: " sodium-extra " is requested as /v2/project/sodium-extra.
    auto answer = call("get_modrinth_content_details", {{"projectId", ""}, {"slug", " sodium-extra "}, {"contentType", "mod"},
                                                        {"minecraftVersion", "1.21.11"}, {"modLoader", "fabric"}});
    ASSERT_TRUE(answer.ok) << answer.error();
    const Json d = answer.value();
    EXPECT_EQ(d["project_id"], "PtjYWJkn");
    EXPECT_EQ(d["author"], "EfhDgRdO");
    EXPECT_EQ(d["follows"], 13676);
    EXPECT_EQ(d["environment"], (Json{{"client", "required"}, {"server", "unsupported"}}));
    EXPECT_EQ(d["loaders"], Json::array({"fabric", "neoforge", "quilt"}));
    EXPECT_EQ(d["latest_version"], "0.141.6+1.21.11");
    EXPECT_EQ(d["latest_version_id"], "6qAuTtLR");
    EXPECT_EQ(d["is_compatible"], true);
    EXPECT_EQ(d["body"], nullptr);

    // Both requests go to the slug, the release list with both filters in order, and carry the
    // content client's user agent.
    auto list = modrinth.api().requests();
    // This has to be an ASSERT, since the lines below index both entries and would read past the
    // end of a shorter list.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path, "/v2/project/sodium-extra");
    EXPECT_EQ(list[1].path, "/v2/project/sodium-extra/version");
    // The query is compared in its encoded form, which also fixes the parameter order. Decoded, it
    // reads game_versions=["1.21.11"]&loaders=["fabric"].
    EXPECT_EQ(list[1].query, "game_versions=%5B%221.21.11%22%5D&loaders=%5B%22fabric%22%5D");
    for (const auto& r : list) EXPECT_EQ(r.header("user-agent"), "SkerryClient/1.3.14 (Minecraft launcher)");
}

TEST_F(Catalog, DetailsWithoutAMatchingReleaseAndWhenTheListFails) {
    add_sodium_extra();
    // A filter that matches no release is still a successful answer: is_compatible is false and
    // latest_version is null. The null modLoader drops the loaders parameter altogether instead of
    // sending an empty list.
    auto none = call("get_modrinth_content_details", {{"projectId", "PtjYWJkn"}, {"slug", ""}, {"contentType", "mod"},
                                                      {"minecraftVersion", "1.8.9"}, {"modLoader", nullptr}});
    ASSERT_TRUE(none.ok) << none.error();
    EXPECT_EQ(none.value()["is_compatible"], false);
    EXPECT_EQ(none.value()["latest_version"], nullptr);
    EXPECT_EQ(modrinth.api().requests().back().query, "game_versions=%5B%221.8.9%22%5D");

    // Only the release list is made to fail, not the project's own path. The whole command must
    // then fail, so that a broken list is not mistaken for a project without matching releases.
    modrinth.api().fault("/v2/project/PtjYWJkn/version", {.status = 404});
    auto failed = call("get_modrinth_content_details", {{"projectId", "PtjYWJkn"}, {"slug", ""}, {"contentType", "mod"},
                                                        {"minecraftVersion", "all"}});
    ASSERT_FALSE(failed.ok);
    EXPECT_NE(failed.error().find("HTTP status 404"), std::string::npos) << failed.error();
}

TEST_F(Catalog, AnInvalidIdentifierMakesNoRequest) {
    // The slug is valid in each call, so the error shows that a malformed projectId is refused and
    // not replaced by the slug. The slug is used when projectId is empty.
    for (const char* id : {"../search", "a b", "x.y"}) {
        auto answer = call("get_modrinth_content_details", {{"projectId", id}, {"slug", "sodium"}, {"contentType", "mod"},
                                                            {"minecraftVersion", "1.21.1"}});
        EXPECT_EQ(answer.error(), "Invalid Modrinth project identifier") << id;
    }
    // Checked once after the loop, so it covers all three calls: the identifier is refused before
    // anything is sent, even the project lookup.
    EXPECT_TRUE(modrinth.api().requests().empty());
}

TEST_F(Catalog, SearchSendsFacetsAndSortAndReshapesRealHits) {
    const Json reply = read_fixture_json("search-mod-chunky.json");
    modrinth.set_search_reply(reply);
    // Two values change on the way out: a limit of 0 is raised to 1, and the sort name "published"
    // becomes the site's index "newest". The offset of 40 passes through as it is.
    auto answer = call("search_modrinth_content", {{"query", "chunky"}, {"contentType", "modpack"}, {"minecraftVersion", "1.21.11"},
                                                   {"modLoader", "fabric"}, {"sortBy", "published"}, {"limit", 0}, {"offset", 40}});
    ASSERT_TRUE(answer.ok) << answer.error();
    const auto sent = modrinth.api().requests().back();
    EXPECT_EQ(sent.path, "/v2/search");
    auto pairs = skerryclient_lib::http::decode_query(sent.query);
    EXPECT_EQ(pairs["query"], "chunky");
    // Modrinth joins the outer groups with AND and the entries inside a group with OR. One entry
    // per group therefore asks for modpacks that are for 1.21.11 and also for fabric.
    EXPECT_EQ(pairs["facets"], R"([["project_type:modpack"],["versions:1.21.11"],["categories:fabric"]])");
    EXPECT_EQ(pairs["index"], "newest");
    EXPECT_EQ(pairs["limit"], "1");
    EXPECT_EQ(pairs["offset"], "40");

    const Json hits = answer.value();
    ASSERT_EQ(hits.size(), reply["hits"].size());
    EXPECT_EQ(hits[0]["slug"], reply["hits"][0]["slug"]);
    EXPECT_EQ(hits[0]["provider"], "modrinth");
    // The loaders come from the hit itself, not from the request, which named only fabric.
    EXPECT_EQ(hits[0]["loaders"], Json::array({"fabric", "forge", "neoforge"}));
    EXPECT_EQ(hits[0]["is_compatible"], true);
    EXPECT_FALSE(hits[0].contains("all_project_types"));

    // With "asc" the hits come back in the reverse of the order the site sent, so the reply's last
    // hit is now first. The empty version and the absent loader add no facet group, which leaves
    // only the project type.
    auto reversed = call("search_modrinth_content", {{"query", ""}, {"contentType", "mod"}, {"minecraftVersion", ""}, {"sortOrder", "asc"}});
    ASSERT_TRUE(reversed.ok);
    EXPECT_EQ(reversed.value()[0]["slug"], reply["hits"].back()["slug"]);
    EXPECT_EQ(skerryclient_lib::http::decode_query(modrinth.api().requests().back().query)["facets"], R"([["project_type:mod"]])");
    // The sort order is matched by exact case: "ASC" is not refused, but it leaves the site's
    // order alone.
    auto kept = call("search_modrinth_content", {{"query", ""}, {"contentType", "mod"}, {"minecraftVersion", ""}, {"sortOrder", "ASC"}});
    EXPECT_EQ(kept.value()[0]["slug"], reply["hits"][0]["slug"]);
}

TEST_F(Catalog, ModSearchDefaultsToFabricAndAnswersWithoutHitsAsEmpty) {
    // A null in place of the hits list must give an empty array, not an error or a null.
    modrinth.set_search_reply(Json{{"hits", nullptr}});
    auto answer = call("search_modrinth_mods", {{"query", "sodium"}, {"minecraftVersion", "1.21.1"}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value(), Json::array());
    // The raw string pins both the parameter order and the defaults for what the call left out:
    // fabric as loader, downloads as index, a limit of 20 and an offset of 0.
    EXPECT_EQ(modrinth.api().requests().back().query,
              "query=sodium&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22versions%3A1.21.1%22%5D%2C%5B%22categories%3Afabric%22%5D%5D"
              "&index=downloads&limit=20&offset=0");
    // A negative limit fails the call, whereas the content search above raises a limit of 0 to 1.
    EXPECT_EQ(call("search_modrinth_mods", {{"query", "x"}, {"minecraftVersion", "1"}, {"limit", -1}}).ok, false);
}

TEST_F(Catalog, SearchErrorsAreTheHttpLayers) {
    modrinth.api().fault("/v2/search", {.status = 503});
    auto answer = call("search_modrinth_content", {{"query", "x"}, {"contentType", "mod"}, {"minecraftVersion", "1.21.1"}});
    ASSERT_FALSE(answer.ok);
    EXPECT_NE(answer.error().find("HTTP status 503"), std::string::npos);
    // The fault is lifted first so that the second call meets the unreadable body and not the 503
    // again. Its error is a fixed text that quotes nothing from the body.
    modrinth.api().clear_fault("/v2/search");
    modrinth.api().serve_text("/v2/search", "{not json");
    auto garbled = call("search_modrinth_content", {{"query", "x"}, {"contentType", "mod"}, {"minecraftVersion", "1.21.1"}});
    EXPECT_EQ(garbled.error(), "error decoding response body");
}

// Both releases are prereleases, an alpha and a beta, so leaving prereleases out gives an empty
// list. A stable release added here would break the expected lists and counts below.
class Releases : public content_test::ContentTest {
protected:
    void SetUp() override {
        // The base set-up must run as well, because it points the endpoints at the fake that the
        // releases are added to.
        ContentTest::SetUp();
        modrinth.add_project(Json{{"id", "PrOj0001"}, {"slug", "proj"}});
        // A1 carries no changelog, featured flag, date or dependencies, so that tests can see what
        // the command fills in. B1 is added last and is therefore listed first.
        modrinth.add_release("PrOj0001", Json{{"id", "A1"}, {"version_type", "alpha"}, {"game_versions", {"1.21.1"}}, {"loaders", {"fabric"}}}, "a.jar", "a");
        modrinth.add_release("PrOj0001", Json{{"id", "B1"}, {"version_type", "beta"}, {"game_versions", {"1.21.1"}}, {"loaders", {"fabric"}},
                                              {"changelog", "notes"}, {"featured", true}}, "b.jar", "b");
    }
};

TEST_F(Releases, PrereleasesAreLeftOutUnlessAskedFor) {
    Json args{{"projectId", ""}, {"slug", "proj"}, {"minecraftVersion", "1.21.1"}, {"modLoader", "fabric"}};
    // The first call omits includePrereleases and the second sends false; both must leave the two
    // releases out.
    auto without = call("list_modrinth_content_versions", args);
    ASSERT_TRUE(without.ok) << without.error();
    EXPECT_EQ(without.value(), Json::array());
    args["includePrereleases"] = false;
    EXPECT_EQ(call("list_modrinth_content_versions", args).value(), Json::array());
    args["includePrereleases"] = true;
    const Json all = call("list_modrinth_content_versions", args).value();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["id"], "B1");
    EXPECT_EQ(all[0]["changelog"], "notes");
    EXPECT_EQ(all[1]["changelog"], nullptr);
    // Fields that A1 lacks get a value of the right kind instead of being dropped: false for the
    // flag, null for the date and an empty array for the dependencies.
    EXPECT_EQ(all[1]["featured"], false);
    EXPECT_EQ(all[1]["date_published"], nullptr);
    EXPECT_EQ(all[1]["dependencies"], Json::array());
    EXPECT_EQ(all[1]["files"].size(), 1u);
}

TEST_F(Releases, CompatibilityCountsEveryReleaseAndChecksTheProvider) {
    // No prerelease flag is given, yet the alpha and the beta both count. The result is 2 matching
    // releases where the default release list shows none.
    auto yes = call("check_content_compatibility", {{"provider", "modrinth"}, {"projectId", "PrOj0001"}, {"slug", ""},
                                                    {"contentType", "mod"}, {"minecraftVersion", "1.21.1"}, {"modLoader", "fabric"}});
    ASSERT_TRUE(yes.ok) << yes.error();
    EXPECT_EQ(yes.value(), (Json{{"compatible", true}, {"matching_versions", 2}, {"provider", "modrinth"}, {"reason", nullptr}}));
    // Finding no match is an answer with a reason, not an error. The loader is left out here, so
    // the version 1.20 alone rules out both releases.
    auto no = call("check_content_compatibility", {{"provider", "modrinth"}, {"projectId", "PrOj0001"}, {"slug", ""},
                                                   {"contentType", "mod"}, {"minecraftVersion", "1.20"}});
    EXPECT_EQ(no.value(), (Json{{"compatible", false}, {"matching_versions", 0}, {"provider", "modrinth"},
                                {"reason", "No compatible release was found"}}));
    // The provider is compared exactly: neither another case nor a leading space is accepted,
    // although slugs are trimmed.
    for (const char* provider : {"Modrinth", " modrinth", "curseforge"}) {
        auto refused = call("check_content_compatibility", {{"provider", provider}, {"projectId", "PrOj0001"}, {"slug", ""},
                                                            {"contentType", "mod"}, {"minecraftVersion", "1.21.1"}});
        EXPECT_EQ(refused.error(), "Only the Modrinth catalog is supported");
    }
    // The contentType is missing here, and the call fails without it even though the provider and
    // project are valid.
    EXPECT_FALSE(call("check_content_compatibility", {{"provider", "modrinth"}, {"projectId", "PrOj0001"}, {"slug", ""},
                                                      {"minecraftVersion", "1.21.1"}}).ok);
}

TEST_F(Releases, ModpackReleasesCarryTheirRenamedKeys) {
    // Without version, loader or prerelease arguments this command returns both prereleases and
    // sends no filter, hence the empty query below.
    auto answer = call("list_modpack_versions", {{"provider", "modrinth"}, {"projectId", ""}, {"slug", "proj"}});
    ASSERT_TRUE(answer.ok) << answer.error();
    ASSERT_EQ(answer.value().size(), 2u);
    const Json first = answer.value()[0];
    EXPECT_EQ(first["version_id"], "B1");
    EXPECT_EQ(first["release_type"], "beta");
    // The old keys must be gone, not kept beside the new ones.
    EXPECT_FALSE(first.contains("id"));
    EXPECT_FALSE(first.contains("version_type"));
    EXPECT_EQ(modrinth.api().requests().back().query, "");
    EXPECT_EQ(call("list_modpack_versions", {{"provider", "x"}, {"projectId", ""}, {"slug", "proj"}}).error(),
              "Only the Modrinth catalog is supported");
}

}  // namespace

// Mods installed as content go through the managed-mod installer: dependencies first, the
// managed record beside the content record, and the requested project's entry recorded.
#include "content_fixture.hpp"

namespace {

using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

// Publishes two mods of which sodium requires fabric-api, so installing sodium exercises the
// dependency path.
class ModContent : public content_test::ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        modrinth.add_project(Json{{"id", "P7dR8mSH"}, {"slug", "fabric-api"}, {"title", "Fabric API"}});
        modrinth.add_release("P7dR8mSH", Json{{"id", "FAPI1"}, {"project_id", "P7dR8mSH"}, {"version_number", "0.116.9+1.21.1"},
                                              {"version_type", "release"}, {"game_versions", {"1.21.1"}}, {"loaders", {"fabric"}},
                                              {"dependencies", Json::array()}},
                             "fabric-api-0.116.9+1.21.1.jar", "fabric api jar");
        modrinth.add_project(Json{{"id", "AANobbMI"}, {"slug", "sodium"}, {"title", "Sodium"}, {"icon_url", "https://cdn.example/s.png"}});
        // The dependency names a project and leaves version_id null, so the installer has to
        // choose the fabric-api release itself. The extra pair of braces makes the list an array
        // holding one object.
        modrinth.add_release("AANobbMI", Json{{"id", "SOD1"}, {"project_id", "AANobbMI"}, {"version_number", "0.6.0"},
                                              {"version_type", "release"}, {"game_versions", {"1.21.1"}}, {"loaders", {"fabric"}},
                                              {"dependencies", {{{"dependency_type", "required"}, {"project_id", "P7dR8mSH"}, {"version_id", nullptr}}}}},
                             "sodium-fabric-0.6.0+mc1.21.1.jar", "sodium jar");
    }
};

TEST_F(ModContent, AModIsInstalledWithItsDependencyAndItsOwnEntryIsRecorded) {
    auto answer = call("install_modrinth_content", install_args("sodium", "mod"));
    ASSERT_TRUE(answer.ok) << answer.error();
    const Json entry = answer.value();
    EXPECT_EQ(entry["slug"], "sodium");
    EXPECT_EQ(entry["content_type"], "mod");
    EXPECT_EQ(entry["world_name"], nullptr);
    // The entry claims sodium's own jar and not the dependency's. That is why removing sodium
    // later leaves fabric-api in place.
    EXPECT_EQ(entry["installed_files"], Json::array({"mods/sodium-fabric-0.6.0+mc1.21.1.jar"}));
    EXPECT_EQ(entry["version_id"], "SOD1");
    EXPECT_EQ(skerry_test::read_file(game_dir() / "mods/sodium-fabric-0.6.0+mc1.21.1.jar"), "sodium jar");
    EXPECT_EQ(skerry_test::read_file(game_dir() / "mods/fabric-api-0.116.9+1.21.1.jar"), "fabric api jar");
    // The answer of the command is exactly what was written to the record.
    EXPECT_EQ(record(), Json::array({entry}));
    const auto managed = skerryclient_lib::fs::read_json(game_dir() / ".skerryclient-managed-mods.json", std::vector<Json>{});
    // The managed record has a row for the mod and one for its dependency, while the content
    // record has the requested mod alone.
    EXPECT_EQ(managed.size(), 2u);
    EXPECT_EQ(host->events_named("content-install-progress").back().payload["message"], "Installed sodium");

    // The listing shows the recorded mod once and the dependency as a managed mod.
    auto listing = call("get_installed_content", {{"profileId", "p1"}, {"contentType", "mod"}});
    ASSERT_TRUE(listing.ok) << listing.error();
    // Sodium is in both records but is listed once: three rows become two items.
    ASSERT_EQ(listing.value()["items"].size(), 2u);
    EXPECT_EQ(listing.value()["items"][0]["slug"], "fabric-api");
    EXPECT_EQ(listing.value()["items"][0]["is_managed"], true);
    EXPECT_EQ(listing.value()["untracked_files"], Json::array());

    // Removing it drops both records' entries and its jar; the dependency stays.
    auto removed = call("remove_installed_content", {{"profileId", "p1"}, {"slug", "sodium"}, {"contentType", "mod"}, {"provider", "modrinth"}});
    ASSERT_TRUE(removed.ok) << removed.error();
    EXPECT_EQ(removed.value()["removed_files"], Json::array({"mods/sodium-fabric-0.6.0+mc1.21.1.jar"}));
    EXPECT_TRUE(stdfs::exists(game_dir() / "mods/fabric-api-0.116.9+1.21.1.jar"));
    // Two managed rows became one, so the removal reached the managed record as well as the
    // content record.
    EXPECT_EQ(skerryclient_lib::fs::read_json(game_dir() / ".skerryclient-managed-mods.json", std::vector<Json>{}).size(), 1u);
}

TEST_F(ModContent, AChosenReleaseIsInstalledByItsVersionIdAndAnEmptyIdPicksOne) {
    auto chosen = call("install_modrinth_content", install_args("sodium", "mod", {{"projectId", "AANobbMI"}, {"versionId", "SOD1"}}));
    ASSERT_TRUE(chosen.ok) << chosen.error();
    bool asked_by_id = false;
    // Searches the whole request log, since the lookup by version id may be followed by requests
    // for the dependency.
    for (const auto& r : modrinth.api().requests()) asked_by_id = asked_by_id || r.path == "/v2/version/SOD1";
    EXPECT_TRUE(asked_by_id);

    // Without this the lookup from the first install would still be in the log and trip the check
    // below.
    modrinth.api().clear_log();
    // An empty versionId counts as none given, so the release is picked from the project's list
    // instead of asking for a version by id.
    auto picked = call("install_modrinth_content", install_args("sodium", "mod", {{"versionId", ""}}));
    ASSERT_TRUE(picked.ok) << picked.error();
    for (const auto& r : modrinth.api().requests()) EXPECT_NE(r.path, "/v2/version/SOD1");
    // Installing the same mod a second time replaces its entry rather than adding another.
    EXPECT_EQ(record().size(), 1u);
}

TEST_F(ModContent, TheInstallersErrorEndsTheInstall) {
    // Neither published mod has a release for this game version, so the installer finds nothing to
    // install.
    auto answer = call("install_modrinth_content", install_args("sodium", "mod", {{"minecraftVersion", "1.8.9"}}));
    EXPECT_FALSE(answer.ok);
    EXPECT_FALSE(answer.error().empty());
    EXPECT_EQ(record(), Json::array());
    // One progress event went out before the failure, and no "Installed" message may follow it.
    EXPECT_EQ(host->events_named("content-install-progress").size(), 1u);
}

}  // namespace

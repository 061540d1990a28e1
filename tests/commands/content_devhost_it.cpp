// Every content command through the development host: the real program with its own home, the
// Modrinth roles pointed at a loopback HTTPS fake, called over loopback HTTP as the page calls it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/digest.hpp"
#include "command_fixture.hpp"
#include "fakes/modrinth_content_fake.hpp"
#include "support/devhost_process.hpp"
#include "support/zip_writer.hpp"

namespace {

using skerryclient_lib::Json;
namespace stdfs = std::filesystem;
namespace digest = skerryclient_lib::digest;

// Members are destroyed in reverse order of declaration, so the host process object goes first,
// while its home directory and the fake it talks to still exist.
class ContentDevhost : public ::testing::Test {
protected:
    void SetUp() override {
        // The role addresses must be on disk before the host starts, since it gets only the file's
        // path, through its environment. The temporary stream is closed at the end of its
        // statement, which flushes the text.
        const auto endpoints = home_.path() / "endpoints.json";
        Json roles = Json::object();
        for (const auto& [role, base] : modrinth_.roles()) roles[role] = base;
        std::ofstream(endpoints) << roles.dump();
        auto started = devhost_.start(home_.path(), {{"SKERRYCLIENT_ENDPOINTS", endpoints.string()},
                                                     {"SKERRYCLIENT_CA_FILE", skerry_test::test_ca_file()}});
        // A fatal failure here makes the test framework skip the test body, so no command is sent
        // to a host that did not start.
        ASSERT_TRUE(started) << started.error().message();

        // Both releases carry the same file name with different contents, so the file name alone
        // cannot tell F1 from F2. F2 is the one the test expects as the latest.
        modrinth_.add_project(Json{{"id", "FaIth001"}, {"slug", "faithful"}, {"title", "Faithful"}, {"project_type", "resourcepack"}});
        modrinth_.add_release("FaIth001", Json{{"id", "F1"}, {"version_number", "1.0"}, {"game_versions", {"1.21.1"}}}, "Faithful.zip", "v1");
        modrinth_.add_release("FaIth001", Json{{"id", "F2"}, {"version_number", "2.0"}, {"game_versions", {"1.21.1"}}}, "Faithful.zip", "v2");

        // The size and the hash in the index are computed from the same string that the fake
        // serves, so changing the jar text keeps the pack consistent. Here the file size is 9.
        const std::string jar = "jar bytes";
        const std::string url = modrinth_.serve_cdn("/data/files/lib.jar", jar);
        const Json index{{"formatVersion", 1}, {"dependencies", {{"minecraft", "1.21.1"}, {"fabric-loader", "0.16.10"}}},
                         {"files", {{{"path", "mods/lib.jar"}, {"downloads", {url}}, {"fileSize", jar.size()},
                                     {"hashes", {{"sha512", digest::sha512_hex(jar)}}}}}}};
        modrinth_.add_project(Json{{"id", "PaCk0001"}, {"slug", "cozy"}, {"title", "Cozy"}});
        // The pack brings its content in two ways: a download named in the index and a file packed
        // under "overrides/". The second is expected in the profile without that prefix, as
        // "config/cozy.json".
        modrinth_.add_release("PaCk0001", Json{{"id", "M1"}, {"version_number", "1"}, {"game_versions", {"1.21.1"}}, {"loaders", {"fabric"}}},
                              "Cozy.mrpack",
                              skerry_test::make_zip({{"modrinth.index.json", index.dump()}, {"overrides/config/cozy.json", "{}"}}));
        modrinth_.add_project(Json{{"id", "AANobbMI"}, {"slug", "sodium"}, {"title", "Sodium"}});
        modrinth_.add_release("AANobbMI", Json{{"id", "SOD1"}, {"project_id", "AANobbMI"}, {"version_number", "0.6.0"},
                                               {"game_versions", {"1.21.1"}}, {"loaders", {"fabric"}}, {"dependencies", Json::array()}},
                              "sodium.jar", "sodium jar");
        // One prepared reply with a single hit. It names a project but carries only a few fields,
        // so the search assertions in the test look at little more than the hit itself.
        modrinth_.set_search_reply(Json{{"hits", {{{"project_id", "FaIth001"}, {"slug", "faithful"}, {"versions", {"1.21.1"}}}}}});
    }

    // Calls a command that must succeed and hands back its result. A refusal is recorded as a
    // failure with the whole answer but does not end the test, so the assertions that follow may
    // fail as a consequence of the first one.
    Json ok(const std::string& command, const Json& args) {
        auto answer = devhost_.invoke(command, args.dump(), 60);
        EXPECT_EQ(answer["ok"], true) << command << ": " << answer;
        return answer["result"];
    }

    skerry_test::ModrinthContentFake modrinth_;
    commands_test::TempDir home_;
    testing_support::DevhostProcess devhost_;
};

TEST_F(ContentDevhost, ANewPlayerBrowsesInstallsUpdatesAndRemovesContent) {
    const Json profile = ok("create_profile", {{"name", "Cozy"}, {"version", "1.21.1"}, {"javaPath", "auto"}, {"memory", 2048},
                                               {"modLoader", "fabric"}});
    // The later calls address the profile by this id, taken from the answer, not by the name it
    // was created with.
    const std::string id = profile["id"];

    EXPECT_EQ(ok("search_modrinth_content", {{"query", "faith"}, {"contentType", "resourcepack"}, {"minecraftVersion", "1.21.1"}})[0]["is_compatible"], true);
    EXPECT_EQ(ok("search_modrinth_mods", {{"query", "faith"}, {"minecraftVersion", "1.21.1"}}).size(), 1u);
    // The project id is empty in these calls, so the slug alone has to identify the project. The
    // null loader stands for a resource pack that is not tied to one.
    EXPECT_EQ(ok("get_modrinth_content_details", {{"projectId", ""}, {"slug", "faithful"}, {"contentType", "resourcepack"},
                                                  {"minecraftVersion", "1.21.1"}, {"modLoader", nullptr}})["latest_version_id"], "F2");
    // Both F1 and F2 list 1.21.1 as their game version, hence two entries here and two matching
    // versions in the compatibility check below.
    EXPECT_EQ(ok("list_modrinth_content_versions", {{"projectId", ""}, {"slug", "faithful"}, {"minecraftVersion", "1.21.1"},
                                                    {"includePrereleases", false}}).size(), 2u);
    EXPECT_EQ(ok("check_content_compatibility", {{"provider", "modrinth"}, {"projectId", ""}, {"slug", "faithful"}, {"contentType", "resourcepack"},
                                                 {"minecraftVersion", "1.21.1"}})["matching_versions"], 2);

    // An older release first, so that the update check has something to offer.
    const Json installed = ok("install_modrinth_content", {{"profileId", id}, {"projectId", ""}, {"slug", "faithful"}, {"contentType", "resourcepack"},
                                                           {"minecraftVersion", "1.21.1"}, {"versionId", "F1"}});
    EXPECT_EQ(installed["installed_files"], Json::array({"resourcepacks/Faithful.zip"}));
    const Json listing = ok("get_installed_content", {{"profileId", id}, {"contentType", "resourcepack"}});
    EXPECT_EQ(listing["items"].size(), 1u);
    // The installed release is F1, pinned by its version id above, so the check has to compare it
    // with F2 and offer that one.
    const Json updates = ok("get_content_updates", {{"profileId", id}, {"contentType", "resourcepack"}});
    EXPECT_EQ(updates["items"][0]["update_available"], true);
    EXPECT_EQ(updates["items"][0]["latest_version_id"], "F2");

    EXPECT_EQ(ok("list_modpack_versions", {{"provider", "modrinth"}, {"projectId", ""}, {"slug", "cozy"}})[0]["version_id"], "M1");
    EXPECT_EQ(ok("resolve_modpack_profile", {{"provider", "modrinth"}, {"projectId", ""}, {"slug", "cozy"}})["loader_version"], "0.16.10");
    // The modpack goes into the profile that already exists. The expected array fixes the order
    // too: files downloaded from the index come first, then those unpacked from the overrides.
    const Json pack = ok("install_modrinth_content", {{"profileId", id}, {"projectId", ""}, {"slug", "cozy"}, {"contentType", "modpack"},
                                                      {"minecraftVersion", "1.21.1"}, {"modLoader", "fabric"}});
    EXPECT_EQ(pack["installed_files"], Json::array({"mods/lib.jar", "config/cozy.json"}));
    // Neither the resource pack nor the modpack brings a world, so the answer is an empty array
    // and not null.
    EXPECT_EQ(ok("get_profile_worlds", {{"profileId", id}}), Json::array());
    // No version id is given this time, so the command has to choose the release itself from the
    // game version and the loader; SOD1 is the only one offered.
    const Json mod = ok("install_modrinth_content", {{"profileId", id}, {"projectId", ""}, {"slug", "sodium"}, {"contentType", "mod"},
                                                     {"minecraftVersion", "1.21.1"}, {"modLoader", "fabric"}});
    EXPECT_EQ(mod["installed_files"], Json::array({"mods/sodium.jar"}));
    EXPECT_EQ(ok("get_installed_content", {{"profileId", id}, {"contentType", "mod"}})["items"].size(), 2u);  // the pack's jar shows as a loose file

    // Removal names the content by slug and must report the file that the installation reported.
    // The listing afterwards is an empty array, so the record is gone as well as the file name.
    const Json removed = ok("remove_installed_content", {{"profileId", id}, {"slug", "faithful"}, {"contentType", "resourcepack"},
                                                         {"provider", "modrinth"}});
    EXPECT_EQ(removed["removed_files"], Json::array({"resourcepacks/Faithful.zip"}));
    EXPECT_EQ(ok("get_installed_content", {{"profileId", id}, {"contentType", "resourcepack"}})["items"], Json::array());

    // Calls the host directly because ok() would count the refusal as a failure. The identifier
    // contains a path step, and the expected text shows that it is refused as an identifier,
    // before any question of a matching project.
    auto refused = devhost_.invoke("install_modrinth_content",
                                   Json{{"profileId", id}, {"projectId", "../x"}, {"slug", ""}, {"contentType", "shader"},
                                        {"minecraftVersion", "1.21.1"}}.dump());
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "Invalid Modrinth project identifier");
}

}  // namespace

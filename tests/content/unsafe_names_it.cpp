// A name from the mod site that the disk and the records would spell two ways (a backslash, a
// doubled or trailing "/", a leading "./"), or that holds a control character, is refused on every
// road that places a file, before anything is written.
#include "fakes/modrinth_fake.hpp"
#include "pack_fixture.hpp"

namespace {

using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

class UnsafeNames : public content_test::PackTest {
  protected:
    Json mod_release(const std::string& project, const std::string& id, const std::string& filename,
                     Json deps = Json::array()) {
        return modrinth.add_release(project,
                                    Json{{"id", id},
                                         {"project_id", project},
                                         {"version_number", "1.0"},
                                         {"game_versions", {"1.21.1"}},
                                         {"loaders", {"fabric"}},
                                         {"dependencies", deps}},
                                    filename, skerry_test::fabric_jar(id, "1.0"));
    }
    int n_ = 0;
};

TEST_F(UnsafeNames, ANameSpeltTwoWaysIsRefusedOnEveryRoadWithNothingWritten) {
    struct Road {
        std::string name;
        std::string message;
        // Publishes an item whose one file is named `bad` and answers the install's request.
        std::function<std::pair<std::string, Json>(const std::string& bad)> publish;
    };
    const std::vector<Road> roads{
        {"content file", "Unsafe content filename",
         [&](const std::string& bad) {
             const std::string n = std::to_string(++n_), project = "RpAck" + n, slug = "pack-" + n;
             modrinth.add_project(Json{{"id", project}, {"slug", slug}, {"title", slug}});
             modrinth.add_release(project,
                                  Json{{"id", "R" + n},
                                       {"version_number", "1.0"},
                                       {"game_versions", {"1.21.1"}},
                                       {"loaders", {"minecraft"}}},
                                  bad, "pack bytes");
             return std::pair{std::string("install_modrinth_content"), install_args(slug, "resourcepack")};
         }},
        {"mod jar", "Unsafe Modrinth filename",
         [&](const std::string& bad) {
             const std::string n = std::to_string(++n_), project = "MoD" + n, slug = "mod-" + n;
             modrinth.add_project(Json{{"id", project}, {"slug", slug}, {"title", slug}});
             mod_release(project, "M" + n, bad);
             return std::pair{std::string("install_modrinth_content"), install_args(slug, "mod")};
         }},
        {"mod dependency", "Unsafe Modrinth filename",
         [&](const std::string& bad) {
             const std::string n = std::to_string(++n_), dep = "DeP" + n, project = "MaIn" + n;
             modrinth.add_project(Json{{"id", dep}, {"slug", "dep-" + n}, {"title", "dep"}});
             mod_release(dep, "D" + n, bad);
             modrinth.add_project(Json{{"id", project}, {"slug", "main-" + n}, {"title", "main"}});
             mod_release(project, "A" + n, "main-" + n + ".jar",
                         Json::array({Json{{"dependency_type", "required"}, {"project_id", dep}, {"version_id", nullptr}}}));
             return std::pair{std::string("install_custom_mod"),
                              Json{{"profileId", "p1"}, {"slug", "main-" + n}, {"minecraftVersion", "1.21.1"}}};
         }},
        {"pack index path", "Archive contained an unsafe path",
         [&](const std::string& bad) {
             const std::string n = std::to_string(++n_);
             publish_pack("mp-" + n, "MpAck" + n, "P" + n,
                          pack(index_of(Json::array({index_file("mods/fine-" + n + ".jar", "fine"), index_file(bad, "bad")}))));
             return std::pair{std::string("install_modrinth_content"), pack_args("mp-" + n, "p1")};
         }},
        {"override entry", "Archive contained an unsafe path",
         [&](const std::string& bad) {
             const std::string n = std::to_string(++n_);
             publish_pack("mp-" + n, "MpAck" + n, "P" + n,
                          pack(index_of(Json::array({index_file("mods/fine-" + n + ".jar", "fine")})),
                               {{"overrides/config/fine.json", "{}"}, {"overrides/" + bad, "bad"}}));
             return std::pair{std::string("install_modrinth_content"), pack_args("mp-" + n, "p1")};
         }},
    };
    const std::vector<std::string> names{"Back\\pack.zip", "bell\x07.zip", "mods//a.jar", "mods/a.jar/", "./x"};

    // A profile's folders stand from its creation.
    for (const char* folder : {"mods", "resourcepacks", "config"}) stdfs::create_directories(game_dir() / folder);
    write(game_dir() / "options.txt", "the player's");
    for (const auto& road : roads)
        for (const auto& name : names) {
            // In an archive a trailing "/" is how a folder is named.
            if (road.name == "override entry" && name.ends_with("/")) continue;
            const auto [command, args] = road.publish(name);
            const auto before = skerry_test::snapshot(game_dir());
            const auto answer = call(command, args);
            const std::string shown = road.name + " named \"" + name + "\"";
            EXPECT_FALSE(answer.ok) << shown << " was placed";
            if (!answer.ok) {
                EXPECT_EQ(answer.error(), road.message) << shown;
            }
            EXPECT_EQ(skerry_test::snapshot(game_dir()), before) << shown;
        }
    EXPECT_EQ(record(), Json::array());
    EXPECT_EQ(managed(), Json::array());
}

// Only an archive's entry names can be other than UTF-8; a record could not spell one at all.
TEST_F(UnsafeNames, AnOverrideWhoseNameIsNotUtf8IsRefusedWithNothingWritten) {
    publish_pack("cozy", "PaCk0001", "M1",
                 pack(index_of(Json::array({index_file("mods/fine.jar", "fine")})),
                      {{"overrides/config/caf\xe9.json", "{}"}}));
    const auto before = skerry_test::snapshot(game_dir());
    const auto answer = call("install_modrinth_content", pack_args("cozy", "p1"));
    EXPECT_FALSE(answer.ok);
    if (!answer.ok) {
        EXPECT_EQ(answer.error(), "Archive contained an unsafe path");
    }
    EXPECT_EQ(skerry_test::snapshot(game_dir()), before);
    EXPECT_EQ(record(), Json::array());
}

}  // namespace

// A name that the disk and the records would spell two ways (a backslash, a doubled or trailing
// "/", a leading "./"), or that holds a control character, is refused on every road that places or
// deletes a file, whether it comes from the mod site, the disk or the player, before anything is
// written or deleted.
#include <algorithm>

#include "fakes/modrinth_fake.hpp"
#include "pack_fixture.hpp"

namespace {

using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

// Both tests share one home and one fake site, so a case has to publish under ids and slugs that
// no earlier case has used. The running number n_ supplies them.
class UnsafeNames : public content_test::PackTest {
  protected:
    // The release is well formed apart from what the caller puts in `filename`: a Fabric jar for
    // 1.21.1, with `id` serving as both the release id and the mod id inside the jar. A refusal
    // can therefore be put down to the name.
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
    // Runs a set-up command that has to succeed. It uses EXPECT because ASSERT cannot be used in a
    // function that returns a value. After a failure the caller gets an empty object, from which
    // value("id", "") reads as "" and a search finds nothing, so the test goes on to report more.
    Json ok(const std::string& command, const Json& args) {
        const auto answer = call(command, args);
        EXPECT_TRUE(answer.ok) << command << ": " << answer.text;
        return answer.ok ? answer.value() : Json::object();
    }
    // Raised before use, so the first number is 1. Five names on each of the first four site roads
    // take 1 to 20, the override road skips one name and takes 21 to 24, and the data pack road
    // takes 25 to 28.
    int n_ = 0;
};

TEST_F(UnsafeNames, ANameSpeltTwoWaysIsRefusedOnEveryRoadWithNothingWritten) {
    // What a road wants called and the exact error it expects. The road hands this back instead of
    // making the call itself, so that the loop can take its snapshot after the set-up and before
    // the request.
    struct Asked {
        std::string command;
        Json args;
        std::string message;
    };
    // Besides describing the name's source, `local` picks the loop's inputs: true gives
    // local_names and a new profile per case, with and without a pack's file; false gives
    // site_names and the shared profile p1.
    struct Road {
        std::string name;
        bool local;  // the name is a file's on disk or the player's pick, else the mod site's
        // Puts an item or a file named `bad` in place and answers the road's request in `profile`.
        std::function<Asked(const std::string& bad, const std::string& profile)> ask;
    };
    // Builds the message of the local roads, which names the file as it is spelt on disk:
    // ("remove", "mods/x\y.jar") gives "Could not remove mods/x\y.jar: ...". The site roads expect
    // fixed texts that leave the name out.
    const auto refused = [](const std::string& verb, const std::string& relative) {
        return "Could not " + verb + " " + relative +
               ": the launcher does not act on a file whose name holds a backslash or a control character "
               "(rename it, then try again)";
    };
    const std::vector<Road> roads{
        {"content file", false,
         [&](const std::string& bad, const std::string&) {
             const std::string n = std::to_string(++n_), project = "RpAck" + n, slug = "pack-" + n;
             modrinth.add_project(Json{{"id", project}, {"slug", slug}, {"title", slug}});
             modrinth.add_release(project,
                                  Json{{"id", "R" + n},
                                       {"version_number", "1.0"},
                                       {"game_versions", {"1.21.1"}},
                                       {"loaders", {"minecraft"}}},
                                  bad, "pack bytes");
             return Asked{"install_modrinth_content", install_args(slug, "resourcepack"),
                          "Unsafe content filename"};
         }},
        {"mod jar", false,
         [&](const std::string& bad, const std::string&) {
             const std::string n = std::to_string(++n_), project = "MoD" + n, slug = "mod-" + n;
             modrinth.add_project(Json{{"id", project}, {"slug", slug}, {"title", slug}});
             mod_release(project, "M" + n, bad);
             return Asked{"install_modrinth_content", install_args(slug, "mod"), "Unsafe Modrinth filename"};
         }},
        {"mod dependency", false,
         [&](const std::string& bad, const std::string&) {
             // The bad name sits one step away from the request: the mod that is asked for has a
             // fine filename, and its required dependency does not. The main jar must not be left
             // behind when the dependency is refused.
             const std::string n = std::to_string(++n_), dep = "DeP" + n, project = "MaIn" + n;
             modrinth.add_project(Json{{"id", dep}, {"slug", "dep-" + n}, {"title", "dep"}});
             mod_release(dep, "D" + n, bad);
             modrinth.add_project(Json{{"id", project}, {"slug", "main-" + n}, {"title", "main"}});
             // With a null version_id the dependency names just a project, whose single release is
             // the one with the bad filename.
             mod_release(
                 project, "A" + n, "main-" + n + ".jar",
                 Json::array(
                     {Json{{"dependency_type", "required"}, {"project_id", dep}, {"version_id", nullptr}}}));
             return Asked{"install_custom_mod",
                          Json{{"profileId", "p1"}, {"slug", "main-" + n}, {"minecraftVersion", "1.21.1"}},
                          "Unsafe Modrinth filename"};
         }},
        {"pack index path", false,
         [&](const std::string& bad, const std::string&) {
             // The fine file stands before the bad one in the index. An import that checked each
             // path just before writing it would already have placed the fine jar, and the
             // snapshot would show it.
             const std::string n = std::to_string(++n_);
             publish_pack("mp-" + n, "MpAck" + n, "P" + n,
                          pack(index_of(Json::array(
                              {index_file("mods/fine-" + n + ".jar", "fine"), index_file(bad, "bad")}))));
             return Asked{"install_modrinth_content", pack_args("mp-" + n, "p1"),
                          "Archive contained an unsafe path"};
         }},
        {"override entry", false,
         [&](const std::string& bad, const std::string&) {
             // Here the index is entirely fine and the bad name is in the archive's overrides,
             // after a fine override. Both fine files must stay unwritten too.
             const std::string n = std::to_string(++n_);
             publish_pack("mp-" + n, "MpAck" + n, "P" + n,
                          pack(index_of(Json::array({index_file("mods/fine-" + n + ".jar", "fine")})),
                               {{"overrides/config/fine.json", "{}"}, {"overrides/" + bad, "bad"}}));
             return Asked{"install_modrinth_content", pack_args("mp-" + n, "p1"),
                          "Archive contained an unsafe path"};
         }},
        // The mods folder's listing names the file; its removal is asked for with that name.
        {"mods folder removal", true,
         [&](const std::string& bad, const std::string& profile) {
             // The listing has to give the raw name back, backslash or control character included,
             // or the removal request below would not be about a file the player can see.
             const Json names = ok("get_profile_mod_files", {{"profileId", profile}});
             EXPECT_NE(std::find(names.begin(), names.end(), Json(bad)), names.end()) << names;
             return Asked{"remove_profile_mod_file",
                          {{"profileId", profile}, {"filename", bad}},
                          refused("remove", "mods/" + bad)};
         }},
        // The Mods tab lists it as a local file, under its own name and nobody else's; its removal
        // is asked for with the listed slug.
        {"Mods tab local removal", true,
         [&](const std::string& bad, const std::string& profile) {
             const Json listed =
                 ok("get_installed_content", {{"profileId", profile}, {"contentType", "mod"}});
             // A fallback for the case that the file is not listed: the request can still be made
             // and reported on. When the file is listed, its own slug replaces this one.
             std::string slug = "local:" + bad;
             bool found = false;
             for (const Json& item : listed.value("items", Json::array()))
                 if (item.value("filename", "") == bad) {
                     found = true;
                     slug = item.value("slug", "");
                     // The path must keep the backslash. For x\y.jar beside the pack's file,
                     // "mods/x/y.jar" here would mean that the entry had taken over the pack's
                     // file.
                     EXPECT_EQ(item["installed_files"], Json::array({"mods/" + bad})) << item;
                 }
             EXPECT_TRUE(found) << "not listed: " << listed;
             return Asked{
                 "remove_installed_content",
                 {{"profileId", profile}, {"slug", slug}, {"contentType", "mod"}, {"provider", "local"}},
                 refused("remove", "mods/" + bad)};
         }},
        // A world of the worlds list, named as its folder on disk is.
        {"data pack into a listed world", true,
         [&](const std::string& bad, const std::string& profile) {
             // The world is made from the same names as the jars, so its folder is saves/x\y.jar.
             // It is written before the loop's snapshot and so does not count as a change.
             write(game_dir(profile) / "saves" / bad / "level.dat", "a world");
             const Json worlds = ok("get_profile_worlds", {{"profileId", profile}});
             EXPECT_NE(std::find(worlds.begin(), worlds.end(), Json(bad)), worlds.end()) << worlds;
             // The data pack's own filename is fine, which leaves the world's name as the one
             // fault. The first case expects a refusal for saves/x\y.jar/datapacks/data-25.zip.
             const std::string n = std::to_string(++n_), project = "DaTa" + n, slug = "data-" + n;
             modrinth.add_project(Json{{"id", project}, {"slug", slug}, {"title", slug}});
             modrinth.add_release(project,
                                  Json{{"id", "DP" + n},
                                       {"version_number", "1.0"},
                                       {"game_versions", {"1.21.1"}},
                                       {"loaders", {"datapack"}}},
                                  slug + ".zip", "data pack bytes");
             return Asked{"install_modrinth_content",
                          install_args(slug, "datapack", {{"profileId", profile}, {"worldName", bad}}),
                          refused("install", "saves/" + bad + "/datapacks/" + slug + ".zip")};
         }},
        {"manual install", true,
         [&](const std::string& bad, const std::string& profile) {
             // The request carries a source path and no target name, so the mods/ path in the
             // expected message comes from the picked file's own name. The profile already holds a
             // player's file of that name with other contents.
             const stdfs::path source = home.path() / "picked" / bad;
             write(source, "the picked " + bad);
             return Asked{"install_manual_mod",
                          {{"profileId", profile}, {"sourcePath", source.string()}},
                          refused("install", "mods/" + bad)};
         }},
    };
    // Each name has a single fault, so no case can pass because of another one. In the second, the
    // hex escape ends at the dot and stands for one control byte.
    const std::vector<std::string> site_names{"Back\\pack.zip", "bell\x07.zip", "mods//a.jar", "mods/a.jar/",
                                              "./x"};
    // A file name on disk cannot contain "/", so the doubled, trailing and leading slash forms
    // have no local counterpart.
    const std::vector<std::string> local_names{"x\\y.jar", "bell\x07.jar"};

    // A profile's folders stand from its creation.
    for (const char* folder : {"mods", "resourcepacks", "config"})
        stdfs::create_directories(game_dir() / folder);
    write(game_dir() / "options.txt", "the player's");
    // A profile of its own for each local road and name: the player's x\y.jar, beside a pack's
    // mods/x/y.jar (the file the records would read its name as) or alone, and the player's
    // bell\a.jar.
    int made = 0;
    // Answers the new profile's id, or "" if the creation failed. Four local roads with two names,
    // each beside a pack and alone, make 16 profiles, "Local 1" to "Local 16".
    const auto local_profile = [&](bool beside_a_pack) {
        const std::string profile = ok("create_profile", {{"name", "Local " + std::to_string(++made)},
                                                          {"version", "1.21.1"},
                                                          {"javaPath", "java"},
                                                          {"memory", 2048},
                                                          {"modLoader", "fabric"}})
                                        .value("id", "");
        // Both files go into each profile, whichever name the case is about, so the snapshot also
        // shows if the other one is touched.
        for (const auto& name : local_names) write(game_dir(profile) / "mods" / name, "the player's " + name);
        if (beside_a_pack) {
            write(game_dir(profile) / "mods/x/y.jar", "the pack's x/y.jar");
            // The record gives the pack mods/x/y.jar and nothing of the player's. A removal that
            // read x\y.jar as x/y.jar would find this entry and could delete the pack's file or
            // change its record.
            write(game_dir(profile) / ".skerryclient-content.json",
                  Json::array({Json{{"provider", "modrinth"},
                                    {"project_id", "PaCk0001"},
                                    {"slug", "cozy"},
                                    {"name", "Cozy"},
                                    {"content_type", "modpack"},
                                    {"world_name", nullptr},
                                    {"installed_files", {"mods/x/y.jar"}}}})
                      .dump());
        }
        return profile;
    };
    // Five site roads with five names, less the one skipped below, give 24 cases, and the local
    // roads give 16: 40 in all. The checks inside do not stop the loop, so one run reports each
    // road and name that fails.
    for (const auto& road : roads)
        for (const bool beside_a_pack :
             road.local ? std::vector<bool>{true, false} : std::vector<bool>{false})
            for (const auto& name : road.local ? local_names : site_names) {
                // In an archive a trailing "/" is how a folder is named.
                if (road.name == "override entry" && name.ends_with("/")) continue;
                const std::string profile = road.local ? local_profile(beside_a_pack) : "p1";
                const std::string shown =
                    road.name + " named \"" + name + "\"" +
                    (road.local ? beside_a_pack ? " beside a pack's file" : " alone" : "");
                // Labels the failures raised inside ask(), whose own messages do not tell the road
                // or the variant.
                SCOPED_TRACE(shown);
                // This has to come before the snapshot: the road may write a world into the
                // profile, which would otherwise look like something the refused request had
                // written.
                const Asked asked = road.ask(name, profile);
                // The profile's folder: its game folder and its record, which a removal would mark.
                const stdfs::path folder = game_dir(profile).parent_path();
                const auto before = skerry_test::snapshot(folder);
                const auto answer = call(asked.command, asked.args);
                EXPECT_FALSE(answer.ok) << shown << " was acted on: " << answer.text;
                // The check above lets the test go on, and error() is meant for a failed answer,
                // so it is read only in that case.
                if (!answer.ok) {
                    EXPECT_EQ(answer.error(), asked.message) << shown;
                }
                EXPECT_EQ(skerry_test::snapshot(folder), before) << shown;
            }
    // The snapshots prove that nothing changed from case to case; these prove that the lists are
    // empty at the end.
    EXPECT_EQ(record(), Json::array());
    EXPECT_EQ(managed(), Json::array());
}

// Only an archive's entry names can be other than UTF-8; a record could not spell one at all.
TEST_F(UnsafeNames, AnOverrideWhoseNameIsNotUtf8IsRefusedWithNothingWritten) {
    // A lone E9 byte opens a three-byte sequence in UTF-8, and the dot after it cannot continue
    // one, so the name is invalid. The index file is fine, and it must not be placed either.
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

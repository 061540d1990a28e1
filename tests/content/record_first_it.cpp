// Every road that deletes files in a profile writes the records that stop naming them first: when
// that write fails, nothing is deleted and the profile is as it was.
#include <functional>

#include "mods/managed_record.hpp"
#include "pack_fixture.hpp"

namespace {

using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

// The paths are relative to a profile's game directory, so they can be joined to game_dir(profile)
// as they stand. Where a command or a release wants the bare file name, it is cut from them with
// filename().
const std::string kSodium = "mods/sodium-fabric-0.6.0.jar";
const std::string kSodiumNext = "mods/sodium-fabric-0.6.1.jar";
const std::string kFabricApi = "mods/fabric-api-0.116.9+1.21.1.jar";

// The set-up publishes a pair of releases for each kind of update tested: two Sodium jars and two
// Faithful zips under different file names, and two releases of the pack "cozy", the second
// without cozy-b.jar. Without that difference an update would have no old file to delete.
class RecordFirst : public content_test::PackTest {
  protected:
    void SetUp() override {
        PackTest::SetUp();
        add_fabric_api();
        modrinth.add_project(Json{{"id", "AANobbMI"}, {"slug", "sodium"}, {"title", "Sodium"}});
        // The id doubles as the version number and marks the bytes: SOD1 is served as
        // sodium-fabric-0.6.0.jar holding "jar of SOD1".
        for (const auto& [id, file] : {std::pair{"SOD1", kSodium}, std::pair{"SOD2", kSodiumNext}})
            add_fabric_release("AANobbMI", id, id, stdfs::path(file).filename().string(), std::string("jar of ") + id,
                               {"P7dR8mSH"});
        add_resource_pack("Faithful-1.zip", "faithful one");
        modrinth.add_release("FaIth001",
                             Json{{"id", "FvR2"},
                                  {"version_number", "2.0"},
                                  {"game_versions", {"1.21.1"}},
                                  {"loaders", {"minecraft"}},
                                  {"version_type", "release"}},
                             "Faithful-2.zip", "faithful two");
        Json index = Json::array({index_file("mods/cozy-a.jar", "a"), index_file("mods/cozy-b.jar", "b")});
        // M1 carries cozy-a.jar and cozy-b.jar, M2 cozy-a.jar alone, so going from M1 to M2 has to
        // drop cozy-b.jar.
        publish_pack("cozy", "PaCk0001", "M1", pack(index_of(index)));
        publish_pack("cozy", "PaCk0001", "M2",
                     pack(index_of(Json::array({index_file("mods/cozy-a.jar", "a")}))));
    }
    // A failed command is recorded with its error and yields a null Json. It is EXPECT and not
    // ASSERT because GoogleTest's ASSERT macros cannot be used in a function that returns a value.
    Json ok(const std::string& command, const Json& args) {
        auto answer = call(command, args);
        EXPECT_TRUE(answer.ok) << command << ": " << answer.error();
        return answer.ok ? answer.value() : Json();
    }
    // The counter goes up before it is used, so the profiles are called "Kept 1", "Kept 2" and so
    // on. The result is the id the command answers with, which the other commands take as
    // profileId.
    std::string new_profile() {
        return ok("create_profile", {{"name", "Kept " + std::to_string(++profiles_)},
                                     {"version", "1.21.1"},
                                     {"javaPath", "java"},
                                     {"memory", 2048},
                                     {"modLoader", "fabric"}})["id"];
    }
    // The keys of `extra` are laid over the defaults and win: passing versionId SOD2 replaces
    // SOD1, while profileId stays.
    Json sodium_args(const std::string& profile, Json extra = Json::object()) const {
        Json args = install_args("sodium", "mod", {{"profileId", profile}, {"versionId", "SOD1"}});
        for (auto& [k, v] : extra.items()) args[k] = v;
        return args;
    }
    int profiles_ = 0;
};

// Each road is tried twice in a fresh profile: first with its record unwritable, when nothing may
// change, then with the obstacle gone, when the file must go. The second try shows that the first
// was stopped by the record and not by arguments that could not work.
TEST_F(RecordFirst, ARemovalWhoseRecordWriteFailsDeletesNothing) {
    struct Road {
        std::string name;
        std::string record;  // the record whose write is made to fail
        std::function<void(const std::string&)> before;
        std::function<bool(const std::string&)> act;  // whether it succeeded
        std::string goes;                             // a file the road deletes when the write works
    };
    // The arguments are captured by value because the returned function outlives this call. They
    // are copied again on each run, since the captured copy is const and the profile id still has
    // to be put in.
    auto command = [this](const std::string& name, Json args) {
        return [this, name, args](const std::string& profile) {
            Json a = args;
            a["profileId"] = profile;
            return call(name, a).ok;
        };
    };
    const auto with_sodium = [this](const std::string& p) { ok("install_modrinth_content", sodium_args(p)); };
    const auto with_pack = [this](const std::string& p) {
        ok("install_modrinth_content", pack_args("cozy", p, {{"versionId", "M1"}}));
    };
    // The content removal of a mod appears twice, once for each record, because a failure of
    // either one must leave the profile whole.
    const std::vector<Road> roads{
        {"the content removal of a mod, its managed record failing", ".skerryclient-managed-mods.json",
         with_sodium,
         command("remove_installed_content",
                 {{"slug", "sodium"}, {"contentType", "mod"}, {"provider", "modrinth"}}),
         kSodium},
        {"the content removal of a mod, its content record failing", ".skerryclient-content.json",
         with_sodium,
         command("remove_installed_content",
                 {{"slug", "sodium"}, {"contentType", "mod"}, {"provider", "modrinth"}}),
         kSodium},
        {"remove_custom_mod", ".skerryclient-managed-mods.json", with_sodium,
         command("remove_custom_mod", {{"slug", "sodium"}}), kSodium},
        {"the Fabric reconcile's forced removal", ".skerryclient-managed-mods.json", with_sodium,
         [this](const std::string& p) {
             // This road calls the library directly instead of going through a command, so its
             // result is turned into the same success flag.
             return static_cast<bool>(skerryclient_lib::mods::remove(state->paths, p, "sodium", true));
         },
         kSodium},
        {"remove_profile_mod_file", ".skerryclient-managed-mods.json", with_sodium,
         command("remove_profile_mod_file", {{"filename", stdfs::path(kSodium).filename().string()}}),
         kSodium},
        {"the removal of a local file", ".skerryclient-managed-mods.json", with_sodium,
         command("remove_installed_content",
                 {{"slug", "local:" + stdfs::path(kFabricApi).filename().string()},
                  {"contentType", "mod"},
                  {"provider", "local"}}),
         kFabricApi},
        {"a mod's update to another file name", ".skerryclient-managed-mods.json", with_sodium,
         [this](const std::string& p) {
             return call("install_modrinth_content", sodium_args(p, {{"versionId", "SOD2"}})).ok;
         },
         kSodium},
        {"a resource pack's update to another file name", ".skerryclient-content.json",
         [this](const std::string& p) {
             ok("install_modrinth_content", install_args("faithful", "resourcepack", {{"profileId", p}, {"versionId", "FvR1"}}));
         },
         [this](const std::string& p) {
             return call("install_modrinth_content",
                         install_args("faithful", "resourcepack",
                                      {{"profileId", p}, {"versionId", "FvR2"}, {"replaceExistingContent", true}}))
                 .ok;
         },
         "resourcepacks/Faithful-1.zip"},
        {"the removal of a modpack", ".skerryclient-content.json", with_pack,
         command("remove_installed_content",
                 {{"slug", "cozy"}, {"contentType", "modpack"}, {"provider", "modrinth"}}),
         "mods/cozy-b.jar"},
        {"a modpack's update without one of its files", ".skerryclient-content.json", with_pack,
         [this](const std::string& p) {
             return call("install_modrinth_content",
                         pack_args("cozy", p, {{"versionId", "M2"}, {"replaceExistingContent", true}}))
                 .ok;
         },
         "mods/cozy-b.jar"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const std::string profile = new_profile();
        road.before(profile);
        // Were the file missing from the start, the last check of the loop would pass without
        // proving anything.
        ASSERT_TRUE(stdfs::exists(game_dir(profile) / road.goes));
        // A folder where the write puts its temporary file: the write fails as on a broken disk.
        const stdfs::path blocker = game_dir(profile) / (road.record + ".tmp");
        // The folder is made before the snapshot, so it cannot itself show up as a difference. For
        // the content record it is named ".skerryclient-content.json.tmp".
        stdfs::create_directories(blocker);
        const auto before = skerry_test::snapshot(game_dir(profile));

        EXPECT_FALSE(road.act(profile));
        // The whole game directory is compared, not just the file the road deletes, so a change to
        // another file or to the second record is noticed too.
        EXPECT_EQ(skerry_test::snapshot(game_dir(profile)), before);

        // With a sound disk the same road deletes the file.
        stdfs::remove(blocker);
        // The same action is repeated on the same profile, so the failed try must also have left
        // it in a state from which the removal can still be done.
        EXPECT_TRUE(road.act(profile));
        EXPECT_FALSE(stdfs::exists(game_dir(profile) / road.goes));
    }
}

}  // namespace

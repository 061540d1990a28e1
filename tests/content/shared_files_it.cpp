// A file that several items carry (a pack and a mod from the browser, two packs, a pack and a
// resource pack) stays until the last of them goes, whichever order they come and go in.
#include <future>
#include <set>

#include "pack_fixture.hpp"

namespace {

using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

// These same paths are used in the packs' indexes and by the mod's own release, which is what
// makes a pack and a mod meet on one file.
const std::string kSodium = "mods/sodium-fabric-0.6.0.jar";
const std::string kFabricApi = "mods/fabric-api-0.116.9+1.21.1.jar";

// The fixture offers one Sodium release and the helpers to publish packs around it. The tests read
// ownership from three places: the files on disk, the content record (one entry per item, with its
// installed_files) and the managed record (one line per mod jar).
class SharedFiles : public content_test::PackTest {
  protected:
    void SetUp() override {
        PackTest::SetUp();
        add_fabric_api();
        modrinth.add_project(Json{{"id", "AANobbMI"}, {"slug", "sodium"}, {"title", "Sodium"}});
        add_sodium("SOD1", "0.6.0", stdfs::path(kSodium).filename().string(), "sodium jar");
    }

    // A Sodium release needing Fabric API; it becomes the newest.
    Json add_sodium(const std::string& id, const std::string& number, const std::string& filename,
                    const std::string& bytes) {
        // The release is handed back because a test needs the download address in its "files" to
        // hold that download.
        return add_fabric_release("AANobbMI", id, number, filename, bytes, {"P7dR8mSH"});
    }

    // The pack "cozy" at release `id`, carrying the given index files.
    void publish_cozy(const std::string& id, const std::vector<std::pair<std::string, std::string>>& files) {
        // The order of `files` is kept in the index, and the tests compare installed_files and
        // removed_files as ordered arrays. Each call uses the same project, so a second one
        // publishes a further release of the same pack.
        Json index = Json::array();
        for (const auto& [path, bytes] : files) index.push_back(index_file(path, bytes));
        publish_pack("cozy", "PaCk0001", id, pack(index_of(index)));
    }
    Json ok(const std::string& command, const Json& args) {
        auto answer = call(command, args);
        EXPECT_TRUE(answer.ok) << command << ": " << answer.error();
        return answer.ok ? answer.value() : Json();
    }
    // The provider is fixed to Modrinth. The removal of a local file needs provider "local" and is
    // therefore written out in its own test.
    Json remove(const std::string& profile, const std::string& slug, const std::string& kind) {
        return ok("remove_installed_content",
                  {{"profileId", profile}, {"slug", slug}, {"contentType", kind}, {"provider", "modrinth"}});
    }
    // No versionId is given, so the release taken is the newest one at the time of the call. A
    // test that has added a later release gets that one here.
    Json install_sodium(const std::string& profile) {
        return ok("install_modrinth_content", install_args("sodium", "mod", {{"profileId", profile}}));
    }
    bool has(const std::string& profile, const std::string& file) const {
        return stdfs::is_regular_file(game_dir(profile) / file);
    }
    // The browser's Sodium as installed: both jars, its content entry and both managed lines.
    void expect_sodium_installed(const std::string& profile, const std::string& when) {
        // The bytes are compared as well as the presence, so a jar replaced by another of the same
        // name would be noticed.
        EXPECT_EQ(skerry_test::read_file(game_dir(profile) / kSodium), "sodium jar") << when;
        EXPECT_EQ(skerry_test::read_file(game_dir(profile) / kFabricApi), "fabric api jar") << when;
        bool entry = false;
        // One matching entry is enough, since a pack's entry may stand beside it. The list must be
        // exactly the Sodium jar: Fabric API came as a dependency and is tracked by its managed
        // line, not by this entry.
        for (const Json& e : record(profile))
            entry = entry || (e["slug"] == "sodium" && e["installed_files"] == Json::array({kSodium}));
        EXPECT_TRUE(entry) << when << ": " << record(profile);
        // A set makes the comparison independent of the order of the lines. Equality also means
        // that a pack's own jars, such as cozy-1.jar, have no managed line.
        std::set<std::string> lines;
        for (const Json& line : managed(profile)) lines.insert(line.value("filename", ""));
        EXPECT_EQ(lines, (std::set<std::string>{stdfs::path(kSodium).filename().string(),
                                                stdfs::path(kFabricApi).filename().string()}))
            << when;
    }
};

// The pack comes first and the mod then finds both jars in place with its own bytes. From there
// the pack lets go of Fabric API at its update and of Sodium at its removal, and the mod's claims
// have to hold both times.
TEST_F(SharedFiles, AModInstalledAfterAPackCarryingItsJarsKeepsThemThroughThePacksUpdateAndRemoval) {
    publish_cozy("M1", {{kSodium, "sodium jar"}, {kFabricApi, "fabric api jar"}, {"mods/cozy-1.jar", "c1"}});
    ok("install_modrinth_content", pack_args("cozy", "p1"));
    install_sodium("p1");
    expect_sodium_installed("p1", "the mod installed");

    // The next release still carries Sodium, no longer Fabric API, and a new jar of its own.
    publish_cozy("M2", {{kSodium, "sodium jar"}, {"mods/cozy-2.jar", "c2"}});
    // The step from M1 to M2 drops two files with different outcomes: cozy-1.jar had no other
    // owner and goes, while Fabric API stays because its managed line still names it.
    const Json updated = ok("install_modrinth_content",
                            pack_args("cozy", "p1", {{"versionId", "M2"}, {"replaceExistingContent", true}}));
    // Sodium is listed for the pack although the mod owns it too: a shared file stands in the
    // record of each of its owners.
    EXPECT_EQ(updated["installed_files"], Json::array({kSodium, "mods/cozy-2.jar"}));
    expect_sodium_installed("p1", "the pack updated");
    EXPECT_FALSE(has("p1", "mods/cozy-1.jar"));

    const Json removed = remove("p1", "cozy", "modpack");
    // Sodium is in the pack's list but stays for the mod, so it is not reported as removed. It is
    // not reported as preserved either.
    EXPECT_EQ(removed["removed_files"], Json::array({"mods/cozy-2.jar"}));
    EXPECT_EQ(removed["preserved_files"], Json::array());
    expect_sodium_installed("p1", "the pack removed");

    // The mod was the last owner of its jar; its dependency's line still carries Fabric API.
    EXPECT_EQ(remove("p1", "sodium", "mod")["removed_files"], Json::array({kSodium}));
    EXPECT_FALSE(has("p1", kSodium));
    EXPECT_TRUE(has("p1", kFabricApi));
}

TEST_F(SharedFiles, AModRemovedWhileAPackStillCarriesItsJarLeavesItAndThePacksRemovalTakesIt) {
    // Through the content manager (Sodium: content entry and managed line), and a managed mod
    // removed by its slug (Fabric API: its line alone), each in a profile of its own.
    struct Road {
        std::string profile;
        // The jar that the removed mod and the pack both carry. It must outlive the command and go
        // with the pack.
        std::string jar;
        std::string command;
        Json args;
    };
    // The two roads drop different jars: the first removes Sodium and leaves the Fabric API line,
    // the second removes Fabric API and leaves Sodium.
    const std::vector<Road> roads{
        {"content",
         kSodium,
         "remove_installed_content",
         {{"profileId", "content"}, {"slug", "sodium"}, {"contentType", "mod"}, {"provider", "modrinth"}}},
        {"managed", kFabricApi, "remove_custom_mod", {{"profileId", "managed"}, {"slug", "fabric-api"}}},
    };
    publish_cozy("M1", {{kSodium, "sodium jar"}, {kFabricApi, "fabric api jar"}});
    for (const auto& road : roads) {
        SCOPED_TRACE(road.profile);
        ok("install_modrinth_content", pack_args("cozy", road.profile));
        install_sodium(road.profile);
        // The count is taken after the install, so that the check below can tell that exactly one
        // line went: both mods have a line, and the one not named by the command must keep its
        // own.
        const std::size_t lines = managed(road.profile).size();

        const Json answer = ok(road.command, road.args);
        // The list of removed files is checked for the content command alone; for the other road
        // the jar on disk is the evidence.
        if (road.command == "remove_installed_content") {
            EXPECT_EQ(answer["removed_files"], Json::array());
        }
        EXPECT_TRUE(has(road.profile, road.jar));
        EXPECT_EQ(managed(road.profile).size(), lines - 1);

        const Json removed = remove(road.profile, "cozy", "modpack");
        // Now the pack is the last owner of this jar and its removal must report it. Just this jar
        // is looked for, as the pack's other jar still has a managed line of its own.
        EXPECT_NE(std::find(removed["removed_files"].begin(), removed["removed_files"].end(), Json(road.jar)),
                  removed["removed_files"].end())
            << removed;
        EXPECT_FALSE(has(road.profile, road.jar));
    }
}

// The packs share a jar from their indexes and a config file from their overrides, since the two
// kinds reach the profile by different ways. An override loses its "overrides/" prefix:
// overrides/config/shared.json lands at config/shared.json.
TEST_F(SharedFiles, TwoPacksSharingFilesKeepThemUntilTheSecondOfThemGoes) {
    publish_pack("first", "FiRst001", "F1",
                 pack(index_of(Json::array(
                          {index_file("mods/shared.jar", "shared"), index_file("mods/first.jar", "first")})),
                      {{"overrides/config/shared.json", "{}"}}));
    publish_pack("second", "SeCond01", "S1",
                 pack(index_of(Json::array({index_file("mods/shared.jar", "shared"),
                                            index_file("mods/second.jar", "second")})),
                      {{"overrides/config/shared.json", "{}"}}));
    const std::vector<std::string> shared{"mods/shared.jar", "config/shared.json"};
    for (const bool replace : {false, true}) {
        // The two loops give four profiles, keeping-first, keeping-second, replacing-first and
        // replacing-second, so neither the order of removal nor the replace flag of the second
        // install may change the outcome.
        for (const bool first_goes_first : {true, false}) {
            const std::string profile =
                std::string(replace ? "replacing" : "keeping") + (first_goes_first ? "-first" : "-second");
            SCOPED_TRACE(profile);
            ok("install_modrinth_content", pack_args("first", profile));
            const Json second = ok("install_modrinth_content",
                                   pack_args("second", profile, {{"replaceExistingContent", replace}}));
            // The shared files were already there from the first pack, yet they are listed for the
            // second as well. Without that, removing the first pack would take them away from the
            // second.
            EXPECT_EQ(second["installed_files"],
                      Json::array({"mods/shared.jar", "mods/second.jar", "config/shared.json"}));

            const std::string one = first_goes_first ? "first" : "second";
            const std::string other = first_goes_first ? "second" : "first";
            // With "first" going first the answer is just mods/first.jar; the two shared files are
            // left out because "second" still lists them.
            EXPECT_EQ(remove(profile, one, "modpack")["removed_files"],
                      Json::array({"mods/" + one + ".jar"}));
            for (const auto& file : shared) EXPECT_TRUE(has(profile, file)) << file;
            EXPECT_TRUE(has(profile, "mods/" + other + ".jar"));

            // The remaining pack is the last owner, so everything in its list goes, in the order
            // in which it was recorded: index files, then overrides.
            EXPECT_EQ(remove(profile, other, "modpack")["removed_files"],
                      Json::array({"mods/shared.jar", "mods/" + other + ".jar", "config/shared.json"}));
            for (const auto& file : shared) EXPECT_FALSE(has(profile, file)) << file;
        }
    }
}

// Here the owners are a resource pack and a modpack, and the shared file is given up by an update
// instead of a removal.
TEST_F(SharedFiles, AResourcePackUpdateLeavesItsOldFileWhenAPackCarriesIt) {
    add_resource_pack("Faithful-1.zip", "faithful one");
    ok("install_modrinth_content", install_args("faithful", "resourcepack"));
    publish_cozy("M1", {{"resourcepacks/Faithful-1.zip", "faithful one"}});
    // The zip is already in place with the same bytes, so the modpack takes it up as a further
    // owner and lists it.
    EXPECT_EQ(ok("install_modrinth_content", pack_args("cozy", "p1"))["installed_files"],
              Json::array({"resourcepacks/Faithful-1.zip"}));

    // The new release has another file name. With the same name the update would have no old file
    // to decide about.
    modrinth.add_release("FaIth001",
                         Json{{"id", "FvR2"},
                              {"version_number", "2.0"},
                              {"game_versions", {"1.21.1"}},
                              {"loaders", {"minecraft"}},
                              {"version_type", "release"}},
                         "Faithful-2.zip", "faithful two");
    ok("install_modrinth_content",
       install_args("faithful", "resourcepack", {{"versionId", "FvR2"}, {"replaceExistingContent", true}}));
    // Both zips are present after the update: the new one for the resource pack, the old one
    // because the modpack still lists it.
    EXPECT_EQ(skerry_test::read_file(game_dir() / "resourcepacks/Faithful-2.zip"), "faithful two");
    EXPECT_EQ(skerry_test::read_file(game_dir() / "resourcepacks/Faithful-1.zip"), "faithful one");

    // The update gave up the resource pack's claim to the old zip, so the modpack is its last
    // owner and the file goes now.
    EXPECT_EQ(remove("p1", "cozy", "modpack")["removed_files"],
              Json::array({"resourcepacks/Faithful-1.zip"}));
}

// Installed from the browser, Sodium stands in two records, and remove_custom_mod is asked for it
// by its slug. Were its content entry left behind, that entry would still count as an owner, and
// the pack's removal would leave a jar that nothing uses.
TEST_F(SharedFiles, AModRemovedThroughTheManagedRecordLeavesWithItsEntrySoThePacksRemovalTakesThePacksCopy) {
    publish_cozy("M1", {{kSodium, "sodium jar"}, {kFabricApi, "fabric api jar"}});
    ok("install_modrinth_content", pack_args("cozy", "p1"));
    install_sodium("p1");
    ok("remove_custom_mod", {{"profileId", "p1"}, {"slug", "sodium"}});
    // Gone from the browser's list as well as from the managed record; the pack still carries the jar.
    const Json listed = ok("get_installed_content", {{"profileId", "p1"}, {"contentType", "mod"}});
    for (const Json& item : listed["items"]) EXPECT_NE(item["slug"], "sodium") << listed;
    for (const Json& e : record("p1")) EXPECT_NE(e["slug"], "sodium") << record("p1");
    EXPECT_TRUE(has("p1", kSodium));

    const Json removed = remove("p1", "cozy", "modpack");
    // The pack lists both jars but takes just Sodium, which has no other owner left.
    EXPECT_EQ(removed["removed_files"], Json::array({kSodium})) << removed;
    EXPECT_FALSE(has("p1", kSodium));
    // The dependency's line is still there and still carries its jar.
    EXPECT_TRUE(has("p1", kFabricApi));
}

// Removing a local file by name differs from removing an item that shares it: the player means the
// file itself, so it is deleted although a pack lists it, and the pack's entry is shortened to
// match.
TEST_F(SharedFiles, ALocalFileAPackCarriesGoesWhenThePlayerRemovesItAndThePackStopsListingIt) {
    publish_cozy("M1", {{"mods/cozy-1.jar", "c1"}, {"mods/cozy-2.jar", "c2"}});
    ok("install_modrinth_content", pack_args("cozy", "p1"));
    // The Mods tab lists the pack's jars as local files of the profile.
    const Json listed = ok("get_installed_content", {{"profileId", "p1"}, {"contentType", "mod"}});
    bool local = false;
    for (const Json& item : listed["items"]) local = local || item["slug"] == "local:cozy-1.jar";
    // The removal below addresses the file by this very slug, "local:" and the file name, so going
    // on without it would make no sense.
    ASSERT_TRUE(local) << listed;

    const Json answer = ok(
        "remove_installed_content",
        {{"profileId", "p1"}, {"slug", "local:cozy-1.jar"}, {"contentType", "mod"}, {"provider", "local"}});
    EXPECT_EQ(answer["removed_files"], Json::array({"mods/cozy-1.jar"}));
    EXPECT_FALSE(has("p1", "mods/cozy-1.jar"));
    // The pack's entry must survive the loss of one of its files. The size is asserted because the
    // next line reads element 0.
    ASSERT_EQ(record("p1").size(), 1u);
    EXPECT_EQ(record("p1")[0]["installed_files"], Json::array({"mods/cozy-2.jar"}));
    // The pack's removal now takes only what it still carries.
    EXPECT_EQ(remove("p1", "cozy", "modpack")["removed_files"], Json::array({"mods/cozy-2.jar"}));
}

// Two questions are crossed: who put the file there, the player or a pack, and whether its bytes
// are those of the release. The bytes alone decide whether the install succeeds;
// replaceExistingContent gives no right to overwrite a different file.
TEST_F(SharedFiles, AReplacingResourcePackInstallNeverWritesOverAFileThatIsNotItsOwn) {
    add_resource_pack("Faithful.zip", "faithful bytes");
    struct Case {
        std::string profile;
        bool pack_carries;  // else the player's own file
        std::string bytes;  // what stands at resourcepacks/Faithful.zip
        // Whether the install is expected to succeed. For a pack's file it also tells whether the
        // file outlives the pack, as a successful install makes the resource pack an owner.
        bool installs;
    };
    const std::vector<Case> cases{
        {"players-other", false, "the player's pack", false},
        {"players-same", false, "faithful bytes", true},
        {"packs-other", true, "the pack's pack", false},
        {"packs-same", true, "faithful bytes", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        if (c.pack_carries) {
            // The project id has to differ from case to case although both names start with
            // "pack". The length keeps them apart: "packs-other" has 11 characters and gives
            // Cz11pack, "packs-same" has 10 and gives Cz10pack.
            publish_pack("cozy-" + c.profile,
                         "Cz" + std::to_string(c.profile.size()) + c.profile.substr(0, 4), "R" + c.profile,
                         pack(index_of(Json::array({index_file("resourcepacks/Faithful.zip", c.bytes)}))));
            ok("install_modrinth_content", pack_args("cozy-" + c.profile, c.profile));
        } else {
            write(game_dir(c.profile) / "resourcepacks/Faithful.zip", c.bytes);
        }
        const auto answer = call("install_modrinth_content",
                                 install_args("faithful", "resourcepack",
                                              {{"profileId", c.profile}, {"replaceExistingContent", true}}));
        EXPECT_EQ(answer.ok, c.installs) << (answer.ok ? answer.value().dump() : answer.error());
        if (!c.installs) {
            // A replacing install names the file it leaves.
            EXPECT_TRUE(answer.error().starts_with("Could not install resourcepacks/Faithful.zip: "))
                << answer.error();
        }
        // This holds for both outcomes: a refused install leaves the file alone, and one that
        // succeeds found the same bytes already there.
        EXPECT_EQ(skerry_test::read_file(game_dir(c.profile) / "resourcepacks/Faithful.zip"), c.bytes);
        if (c.pack_carries) {
            // The pack's removal leaves the file only when the resource pack shares it.
            remove(c.profile, "cozy-" + c.profile, "modpack");
            // In "packs-other" the install was refused, so the pack was the sole owner and the
            // file goes with it. In "packs-same" the resource pack owns it too and it stays.
            EXPECT_EQ(has(c.profile, "resourcepacks/Faithful.zip"), c.installs);
        }
    }
}

// Ownership has to count from the moment an install decides to keep a file, not from its end. In
// three profiles an install is stopped in the middle of a download while another command gives up
// the file it keeps.
TEST_F(SharedFiles, ARemovalWhileAnInstallIsDownloadingLeavesTheFileTheInstallKeepsAsItsOwn) {
    // Holds one file of the CDN until released; `reached` is set when its request comes in.
    struct Gate {
        // `release` must be declared before `opened`, because members are initialised in the order
        // of their declaration and `opened` is made from it.
        std::promise<void> reached, release;
        std::shared_future<void> opened = release.get_future().share();
    };
    // The gate is captured by reference and has to outlive the request. It serves a single one:
    // setting `reached` a second time would throw. The route is matched by path, so the part of
    // the address before "/data/" is cut off.
    const auto hold = [&](Gate& gate, const std::string& url, const std::string& bytes) {
        const std::string path = url.substr(url.find("/data/"));
        modrinth.cdn().route("GET", path, [&gate, bytes](const skerry_test::RecordedRequest&) {
            gate.reached.set_value();
            gate.opened.wait();
            return skerry_test::reply(200, bytes, "application/octet-stream");
        });
    };

    // A pack that finds the browser's Sodium with its own bytes keeps the jar as one more owner; the
    // mod is removed while the pack is still downloading: the jar is the pack's now.
    install_sodium("p1");
    const Json slow = index_file("mods/slow.jar", "slow bytes");
    publish_pack("cozy", "PaCk0001", "M1",
                 pack(index_of(Json::array({index_file(kSodium, "sodium jar"), slow}))));
    Gate pack_gate;
    hold(pack_gate, slow["downloads"][0], "slow bytes");
    // The import is started through invoke, which gives a future, because this thread must stay
    // free to remove the mod and to open the gate.
    auto import = host->invoke("install_modrinth_content", pack_args("cozy", "p1"));
    // Waiting for the request makes the order certain: the import is under way and cannot finish
    // when the mod is removed. No sleep is needed.
    pack_gate.reached.get_future().wait();
    const Json removed = remove("p1", "sodium", "mod");
    // The unfinished import already counts as an owner, so the mod's removal gives up its claim
    // without deleting the jar.
    EXPECT_EQ(removed["removed_files"], Json::array()) << removed;
    EXPECT_TRUE(has("p1", kSodium));
    // The gate has to be opened before get(): the import waits for the held download, and get()
    // would otherwise wait for ever.
    pack_gate.release.set_value();
    const auto imported = import.get();
    ASSERT_TRUE(imported.ok) << imported.error();
    EXPECT_EQ(imported.value()["installed_files"], Json::array({kSodium, "mods/slow.jar"}));
    EXPECT_EQ(skerry_test::read_file(game_dir("p1") / kSodium), "sodium jar");
    // The mod is gone, so the pack is the last owner of both files and its removal takes both.
    EXPECT_EQ(remove("p1", "cozy", "modpack")["removed_files"], Json::array({kSodium, "mods/slow.jar"}));

    // The other way: a pack removed while a mod install holds the pack's Fabric API jar as its
    // dependency's (found with its bytes) and is still downloading the mod itself.
    publish_cozy("M2", {{kFabricApi, "fabric api jar"}});
    ok("install_modrinth_content", pack_args("cozy", "p2"));
    Gate mod_gate;
    // SOD2 is now the newest release, so the install below takes it without naming a version. It
    // is the mod's own jar that is held, while Fabric API is already in place from the pack.
    const Json sodium_release = add_sodium("SOD2", "0.6.1", "sodium-fabric-0.6.1.jar", "sodium two");
    hold(mod_gate, sodium_release["files"][0]["url"], "sodium two");
    auto mod = host->invoke("install_modrinth_content", install_args("sodium", "mod", {{"profileId", "p2"}}));
    mod_gate.reached.get_future().wait();
    // Fabric API was the pack's one file, yet nothing is removed, because the waiting install has
    // claimed it for the mod's dependency.
    EXPECT_EQ(remove("p2", "cozy", "modpack")["removed_files"], Json::array());
    mod_gate.release.set_value();
    const auto installed = mod.get();
    ASSERT_TRUE(installed.ok) << installed.error();
    EXPECT_EQ(skerry_test::read_file(game_dir("p2") / kFabricApi), "fabric api jar");
    std::set<std::string> lines;
    // The jar must also have its managed line once the install is done; a file left on disk
    // without an owner would not be enough.
    for (const Json& line : managed("p2")) lines.insert(line.value("filename", ""));
    EXPECT_TRUE(lines.contains(stdfs::path(kFabricApi).filename().string())) << managed("p2");

    // A mod's update to another file name while a pack import keeps the mod's old jar as its own:
    // the jar stays for the pack.
    ok("install_modrinth_content",
       install_args("sodium", "mod", {{"profileId", "p3"}, {"versionId", "SOD1"}}));
    // The profile "p3" was given SOD1 by its versionId, because SOD2 is the newest by now and has
    // another file name. The pack's index names the jar of SOD1, so the two must meet on it.
    const Json slower = index_file("mods/slower.jar", "slower bytes");
    publish_pack("cozy", "PaCk0001", "M3",
                 pack(index_of(Json::array({index_file(kSodium, "sodium jar"), slower}))));
    Gate update_gate;
    hold(update_gate, slower["downloads"][0], "slower bytes");
    auto held_import = host->invoke("install_modrinth_content", pack_args("cozy", "p3"));
    update_gate.reached.get_future().wait();
    // SOD3 is published while the import is held, so that the install on the next line is an
    // update from 0.6.0 to 0.6.2, under another file name.
    add_sodium("SOD3", "0.6.2", "sodium-fabric-0.6.2.jar", "sodium three");
    install_sodium("p3");  // the newest release, sodium-fabric-0.6.2.jar
    // The update would normally delete the old jar with its old line. It is still there because
    // the held import has taken it as its own.
    EXPECT_EQ(skerry_test::read_file(game_dir("p3") / kSodium), "sodium jar");
    update_gate.release.set_value();
    const auto kept = held_import.get();
    ASSERT_TRUE(kept.ok) << kept.error();
    // The import finishes with the old Sodium jar in its list, although the mod that brought it
    // has moved on to another file.
    EXPECT_EQ(kept.value()["installed_files"], Json::array({kSodium, "mods/slower.jar"}));
    EXPECT_EQ(skerry_test::read_file(game_dir("p3") / kSodium), "sodium jar");
    std::set<std::string> jars;
    for (const Json& line : managed("p3")) jars.insert(line.value("filename", ""));
    // The managed record names the new Sodium jar and Fabric API, and no longer
    // sodium-fabric-0.6.0.jar: that jar now belongs to the pack alone.
    EXPECT_EQ(jars, (std::set<std::string>{"sodium-fabric-0.6.2.jar",
                                           stdfs::path(kFabricApi).filename().string()}));
}

}  // namespace

// Modpacks: resolution of what a pack needs, import of its index files and override trees, and
// every hostile pack refused with the profile left exactly as it was.
#include "content/modpack.hpp"
#include "pack_fixture.hpp"

namespace {

using skerry_test::ZipItem;
using skerryclient_lib::Json;
namespace stdfs = std::filesystem;
namespace digest = skerryclient_lib::digest;

using skerry_test::snapshot;

// A test publishes a pack, installs it and compares the profile on disk. Each later publish needs
// a fresh release id, and an install without a versionId takes the release published last.
class Modpack : public content_test::PackTest {
  protected:
    // The pack project "cozy" whose newest release carries `bytes` as "cozy.mrpack".
    void publish(const std::string& bytes, const std::string& id = "M1") {
        publish_pack("cozy", "PaCk0001", id, bytes, "Cozy Pack");
    }
    // Installs into p1 unless extra names another profileId; the same argument carries versionId
    // and replaceExistingContent.
    testing_support::Answer install(Json extra = Json::object()) {
        return call("install_modrinth_content", pack_args("cozy", "p1", std::move(extra)));
    }
    // What any refused pack must leave: the profile as it was.
    void expect_refused(const std::string& bytes, const std::string& message) {
        // The counter gives each pack its own release id, H1, H2 and so on, so the install meets
        // the pack just published and not an earlier one.
        publish(bytes, "H" + std::to_string(++hostile_));
        // Taken right before the install, so files the test put there beforehand count as part of
        // the state to keep. The snapshot maps relative paths to contents, which means a changed,
        // added or lost file makes the comparison fail.
        const auto before = snapshot(game_dir());
        auto answer = install();
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error(), message);
        EXPECT_EQ(snapshot(game_dir()), before) << message;
    }

    int hostile_ = 0;
};

TEST_F(Modpack, ImportWritesIndexFilesThenOverridesInOrderAndRecordsThePack) {
    const Json index = index_of(
        Json::array({index_file("mods/sodium.jar", "sodium jar"), index_file("config/sodium.json", "{}")}));
    // One item for each treatment: overrides and client-overrides are unpacked with their prefix
    // stripped, server-overrides is skipped, and a file outside these trees is ignored.
    const std::string bytes = pack(index, {{"overrides/", "", ZipItem::Type::directory},
                                           {"overrides/options.txt", "fov:90"},
                                           {"overrides/config/empty/", "", ZipItem::Type::directory},
                                           {"client-overrides/shaderpacks/Soft.zip", "soft"},
                                           {"server-overrides/server.properties", "motd=x"},
                                           {"README.md", "hello"}});
    publish(bytes);
    auto answer = install();
    ASSERT_TRUE(answer.ok) << answer.error();
    // Index files come first, in index order, then the override files. Directories are created but
    // not listed as installed.
    const Json expected_files =
        Json::array({"mods/sodium.jar", "config/sodium.json", "options.txt", "shaderpacks/Soft.zip"});
    EXPECT_EQ(answer.value()["installed_files"], expected_files);
    // The recorded size is that of the downloaded .mrpack, not the sum of the files it unpacks to.
    EXPECT_EQ(answer.value()["file_size"], bytes.size());
    EXPECT_EQ(answer.value()["content_type"], "modpack");
    EXPECT_EQ(answer.value()["name"], "Cozy Pack");
    EXPECT_EQ(record()[0]["installed_files"], expected_files);

    const auto files = snapshot(game_dir());
    EXPECT_EQ(files.at("mods/sodium.jar"), "sodium jar");
    EXPECT_EQ(files.at("config/sodium.json"), "{}");
    EXPECT_EQ(files.at("options.txt"), "fov:90");
    EXPECT_EQ(files.at("shaderpacks/Soft.zip"), "soft");
    // Directories appear in the snapshot with a trailing slash, so this shows that an empty
    // directory of the pack is created too.
    EXPECT_TRUE(files.contains("config/empty/"));
    EXPECT_FALSE(files.contains("server.properties"));
    EXPECT_FALSE(files.contains("README.md"));
    // Neither the staging directory nor a temporary name such as ".skerryclient.part" or
    // ".skerryclient.previous" may be left once the import is done.
    for (const auto& [name, _] : files) {
        EXPECT_EQ(name.find("skerryclient-staging"), std::string::npos) << name;
        EXPECT_EQ(name.find(".skerryclient.p"), std::string::npos) << name;
    }
}

TEST_F(Modpack, ReinstallSkipsExistingFilesAndReplaceSwapsThePackWithoutLosingItOnFailure) {
    publish(pack(index_of(Json::array({index_file("mods/a.jar", "a1"), index_file("mods/old.jar", "old")})),
                 {{"overrides/options.txt", "v1"}}));
    ASSERT_TRUE(install().ok);

    // Without replacement the files already there are kept as they are, and stay the pack's.
    publish(pack(index_of(Json::array({index_file("mods/a.jar", "a2"), index_file("mods/b.jar", "b2")})),
                 {{"overrides/options.txt", "v2"}}),
            "M2");
    auto kept = install();
    ASSERT_TRUE(kept.ok) << kept.error();
    // The newly written b.jar comes first, followed by the files kept from the previous entry.
    // old.jar is no longer in the pack but stays listed, because without replacement nothing is
    // taken away and a later removal must still find it.
    EXPECT_EQ(kept.value()["installed_files"], Json::array({"mods/b.jar", "mods/a.jar", "mods/old.jar", "options.txt"}));
    EXPECT_EQ(skerry_test::read_file(game_dir() / "mods/a.jar"), "a1");
    EXPECT_EQ(skerry_test::read_file(game_dir() / "options.txt"), "v1");

    // A replacing import that fails on its last download changes nothing.
    Json bad = index_of(Json::array({index_file("mods/a.jar", "a3"), index_file("mods/c.jar", "c3")}));
    // The right length for a SHA-512 digest but the wrong value, so the file is fetched and then
    // fails the comparison instead of counting as having no checksum.
    bad["files"][1]["hashes"]["sha512"] = std::string(128, '0');
    publish(pack(bad, {{"overrides/options.txt", "v3"}}), "M3");
    const auto before = snapshot(game_dir());
    EXPECT_EQ(install({{"replaceExistingContent", true}}).error(), "Modpack file checksum failed");
    // The snapshot includes the record, so neither the files nor the entry may have moved on to
    // M3, although a.jar, listed before the bad file, was fine.
    EXPECT_EQ(snapshot(game_dir()), before);

    // A replacing import that succeeds overwrites, lists everything and drops what the old pack had alone.
    publish(pack(index_of(Json::array({index_file("mods/a.jar", "a4")})), {{"overrides/options.txt", "v4"}}),
            "M4");
    auto replaced = install({{"replaceExistingContent", true}});
    ASSERT_TRUE(replaced.ok) << replaced.error();
    EXPECT_EQ(replaced.value()["installed_files"], Json::array({"mods/a.jar", "options.txt"}));
    EXPECT_EQ(skerry_test::read_file(game_dir() / "mods/a.jar"), "a4");
    EXPECT_EQ(skerry_test::read_file(game_dir() / "options.txt"), "v4");
    EXPECT_FALSE(stdfs::exists(game_dir() / "mods/b.jar"));  // recorded by the previous pack entry
    // old.jar was last shipped by M1. It can still be dropped here because the keeping install of
    // M2 carried it over in the entry's file list.
    EXPECT_FALSE(stdfs::exists(game_dir() / "mods/old.jar"));
    ASSERT_EQ(record().size(), 1u);
    EXPECT_EQ(record()[0]["version_id"], "M4");
}

TEST_F(Modpack, ThePlayersOwnFilesAreNeitherOverwrittenNorClaimedAndOutliveThePack) {
    const Json index = index_of(Json::array(
        {index_file("mods/a.jar", "a"), index_file("mods/b.jar", "b"), index_file("mods/c.jar", "c")}));
    publish(pack(index, {{"overrides/options.txt", "fov:90"}, {"overrides/config/x.json", "{}"}}));

    // The player's own files are neither overwritten nor claimed, even those with the pack's bytes,
    // and removing the pack leaves them.
    write(game_dir("p2") / "mods/a.jar", "a");
    // Together with a.jar this gives two files that differ from the pack's and two that match it
    // byte for byte. Equal bytes do not make the pack an owner of a file that no item has on
    // record.
    write(game_dir("p2") / "mods/b.jar", "the player's b");
    write(game_dir("p2") / "options.txt", "fov:70");
    write(game_dir("p2") / "config/x.json", "{}");
    auto mixed = install({{"profileId", "p2"}});
    ASSERT_TRUE(mixed.ok) << mixed.error();
    // c.jar is the one path that was free, so it is the one file the pack may claim and later
    // delete.
    EXPECT_EQ(mixed.value()["installed_files"], Json::array({"mods/c.jar"}));
    auto removed =
        call("remove_installed_content",
             {{"profileId", "p2"}, {"slug", "cozy"}, {"contentType", "modpack"}, {"provider", "modrinth"}});
    ASSERT_TRUE(removed.ok) << removed.error();
    EXPECT_EQ(removed.value()["removed_files"], Json::array({"mods/c.jar"}));
    // The comparison is exact: the record is back to an empty array, c.jar is gone, and both
    // folders remain because they still hold the player's files.
    EXPECT_EQ(snapshot(game_dir("p2")),
              (std::map<std::string, std::string>{{".skerryclient-content.json", "[]"},
                                                  {"config/", ""},
                                                  {"config/x.json", "{}"},
                                                  {"mods/", ""},
                                                  {"mods/a.jar", "a"},
                                                  {"mods/b.jar", "the player's b"},
                                                  {"options.txt", "fov:70"}}));
}

TEST_F(Modpack, APlayersOwnFileAtAPathOfThePacksUpdateStaysThroughTheUpdateAndTheRemoval) {
    // The player keeps their own settings file; the pack's first release does not carry it.
    write(game_dir() / "config/lantern.json", "the player's settings");
    // This release leaves config/lantern.json out, so the pack's entry never lists it and the
    // update has no claim to it.
    publish(pack(index_of(Json::array({index_file("mods/lantern.jar", "l1")}))));
    ASSERT_TRUE(install().ok);
    // Its next release ships an override at that path, and one of its own.
    publish(pack(index_of(Json::array({index_file("mods/lantern.jar", "l2")})),
                 {{"overrides/config/lantern.json", "the pack's settings"}, {"overrides/config/pack.json", "p"}}),
            "M2");
    // Replacement is limited to what the pack already owns. lantern.jar goes from "l1" to "l2",
    // while the settings file keeps the player's contents.
    auto updated = install({{"replaceExistingContent", true}});
    ASSERT_TRUE(updated.ok) << updated.error();
    // The skipped override is missing from the list; otherwise the removal further down would
    // delete the player's file.
    EXPECT_EQ(updated.value()["installed_files"], Json::array({"mods/lantern.jar", "config/pack.json"}));
    EXPECT_EQ(skerry_test::read_file(game_dir() / "config/lantern.json"), "the player's settings");
    // Files being replaced are set aside under this suffix, and no such copy may remain next to a
    // file that was left alone.
    EXPECT_FALSE(stdfs::exists(game_dir() / "config/lantern.json.skerryclient.previous"));
    EXPECT_EQ(skerry_test::read_file(game_dir() / "mods/lantern.jar"), "l2");

    auto removed = call("remove_installed_content",
                        {{"profileId", "p1"}, {"slug", "cozy"}, {"contentType", "modpack"}, {"provider", "modrinth"}});
    ASSERT_TRUE(removed.ok) << removed.error();
    EXPECT_EQ(removed.value()["removed_files"], Json::array({"mods/lantern.jar", "config/pack.json"}));
    EXPECT_EQ(skerry_test::read_file(game_dir() / "config/lantern.json"), "the player's settings");
}

// A killed Update left its list of the files it was placing. The next Update takes over only the
// files that still hold the bytes the list says were placed; one the game wrote since, and any
// named by a list that keeps no digests, is the player's.
TEST_F(Modpack, AKilledUpdatesListLetsTheNextUpdateTakeOverOnlyFilesThatStillHoldWhatItPlaced) {
    // One state of the disk and of the leftover list, with the outcome expected from it.
    struct Case {
        std::string name;
        bool with_digests;
        std::string on_disk;
        bool taken_over;
    };
    const std::string placed = "the killed update's settings";
    // Taking a file over needs both a digest in the list and bytes on disk that match it. The
    // second case fails on the bytes. The third has the right bytes but no digest to prove it.
    const std::vector<Case> cases{
        {"still as the killed update placed it", true, placed, true},
        {"written by the game since", true, "the game's own settings", false},
        {"named by a list without digests", false, placed, false},
    };
    // Both releases are published before the loop, so each case picks its own by versionId instead
    // of relying on which is newest.
    publish(pack(index_of(Json::array({index_file("mods/lantern.jar", "l1")}))), "M1");
    publish(pack(index_of(Json::array({index_file("mods/lantern.jar", "l3")})),
                 {{"overrides/config/lantern.json", "the next update's settings"}}),
            "M3");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new profile, so neither the record nor the leftover list of one can
        // influence the next.
        const std::string profile = "killed" + std::to_string(++n);
        ASSERT_TRUE(call("install_modrinth_content", pack_args("cozy", profile, {{"versionId", "M1"}})).ok);
        write(game_dir(profile) / "config/lantern.json", c.on_disk);
        // Written by hand in the form a killed update leaves behind. Its owner names a staging
        // directory that this test never creates, so the list belongs to no import that is
        // running.
        Json listed{{"files", {"config/lantern.json"}},
                    {"owner", ".skerryclient-staging-999999-1"},
                    {"project", "cozy"},
                    {"world_name", nullptr}};
        // The digest is that of the placed bytes, not of what is on disk now. In the second case
        // the two differ, which marks the file as changed since.
        if (c.with_digests)
            listed["hashes"] = {{"config/lantern.json", {{"sha256", digest::sha256_hex(placed)}}}};
        write(game_dir(profile) / ".skerryclient-pending-imports.json", Json::array({listed}).dump());

        auto updated =
            call("install_modrinth_content",
                 pack_args("cozy", profile, {{"versionId", "M3"}, {"replaceExistingContent", true}}));
        ASSERT_TRUE(updated.ok) << updated.error();
        const Json files = updated.value()["installed_files"];
        // Taken over means two things together: the file is listed as the pack's and its contents
        // are replaced. If it is not taken over, neither may happen.
        EXPECT_EQ(std::find(files.begin(), files.end(), Json("config/lantern.json")) != files.end(),
                  c.taken_over)
            << files;
        EXPECT_EQ(skerry_test::read_file(game_dir(profile) / "config/lantern.json"),
                  c.taken_over ? "the next update's settings" : c.on_disk);
        // The leftover list is used up by this update whichever way the case went.
        EXPECT_FALSE(stdfs::exists(game_dir(profile) / ".skerryclient-pending-imports.json"));
    }
}

TEST_F(Modpack, FilesOfAnotherItemAreSharedWhenTheyHoldThePacksBytesAndOutliveThePackEitherWay) {
    // Sodium from the browser: its own content entry and a managed-mods line.
    modrinth.add_project(Json{{"id", "AANobbMI"}, {"slug", "sodium"}, {"title", "Sodium"}});
    add_fabric_release("AANobbMI", "SOD1", "0.6.0", "sodium.jar", "sodium jar");
    ASSERT_TRUE(call("install_modrinth_content", install_args("sodium", "mod")).ok);
    // Another pack with two jars and a config file.
    publish_pack("other", "OtHer001", "O1",
                 pack(index_of(Json::array({index_file("mods/shared.jar", "shared jar"),
                                            index_file("mods/theirs.jar", "their bytes")})),
                      {{"overrides/config/shared.json", "{\"shared\": 1}"}}));
    ASSERT_TRUE(call("install_modrinth_content", pack_args("other", "p1")).ok);
    // The entries of sodium and the other pack as they stood before the import. The checks below
    // require them to stay equal to this, field for field.
    const Json records = record();
    ASSERT_EQ(managed().size(), 1u);

    // The pack carries three of them byte for byte, one with other bytes, and one file of its own.
    publish(pack(index_of(Json::array({index_file("mods/sodium.jar", "sodium jar"),
                                       index_file("mods/shared.jar", "shared jar"),
                                       index_file("mods/theirs.jar", "the pack's bytes"),
                                       index_file("mods/own.jar", "own jar")})),
                 {{"overrides/config/shared.json", "{\"shared\": 1}"}}));
    // Run after each import and after each removal. The size assertion guards the two index
    // accesses below it, and like any ASSERT inside a lambda it leaves the lambda, not the test.
    const auto others_intact = [&](const std::string& when) {
        EXPECT_EQ(skerry_test::read_file(game_dir() / "mods/sodium.jar"), "sodium jar") << when;
        EXPECT_EQ(skerry_test::read_file(game_dir() / "mods/shared.jar"), "shared jar") << when;
        EXPECT_EQ(skerry_test::read_file(game_dir() / "mods/theirs.jar"), "their bytes") << when;
        EXPECT_EQ(skerry_test::read_file(game_dir() / "config/shared.json"), "{\"shared\": 1}") << when;
        const Json now = record();
        ASSERT_GE(now.size(), 2u) << when;
        EXPECT_EQ(now[0], records[0]) << when;
        EXPECT_EQ(now[1], records[1]) << when;
        ASSERT_EQ(managed().size(), 1u) << when;
        EXPECT_EQ(managed()[0]["filename"], "sodium.jar") << when;
    };
    const Json removal{
        {"profileId", "p1"}, {"slug", "cozy"}, {"contentType", "modpack"}, {"provider", "modrinth"}};
    // Both modes can run in one test because the removal at the end of each round brings the
    // profile back to its starting state.
    for (const bool replace : {false, true}) {
        const std::string when = replace ? "replacing" : "keeping";
        auto imported = install({{"replaceExistingContent", replace}});
        ASSERT_TRUE(imported.ok) << imported.error();
        // One more owner of what holds its bytes; the file with other bytes stays theirs alone.
        EXPECT_EQ(imported.value()["installed_files"],
                  Json::array({"mods/sodium.jar", "mods/shared.jar", "mods/own.jar", "config/shared.json"}))
            << when;
        others_intact(when);
        auto removed = call("remove_installed_content", removal);
        ASSERT_TRUE(removed.ok) << removed.error();
        // own.jar is the one file without another owner. Shared files stay because an entry that
        // remains still lists them, and they are not reported as preserved.
        EXPECT_EQ(removed.value(),
                  (Json{{"preserved_files", Json::array()}, {"removed_files", Json::array({"mods/own.jar"})}}))
            << when;
        others_intact(when);
        EXPECT_EQ(record().size(), 2u) << when;
    }
}

TEST_F(Modpack, HostilePacksAreRefusedWithNothingWritten) {
    // Existing files give the snapshots something to lose, so a refused pack that overwrote the
    // settings or the record would be noticed.
    write(game_dir() / "options.txt", "mine");
    write(game_dir() / ".skerryclient-content.json", "[]");
    // A valid file stands beside the bad one in most cases. It must not be written either, which
    // shows that a pack is refused as a whole.
    const Json good = index_file("mods/fine.jar", "fine");

    // Three index paths that leave the game directory in different ways: a step to the parent, an
    // absolute path and a drive letter. The last must be refused on every platform.
    expect_refused(pack(index_of(Json::array({good, index_file("../escape.jar", "x")}))),
                   "Archive contained an unsafe path");
    expect_refused(pack(index_of(Json::array({good, index_file("/tmp/escape.jar", "x")}))),
                   "Archive contained an unsafe path");
    expect_refused(pack(index_of(Json::array({good, index_file("C:/escape.jar", "x")}))),
                   "Archive contained an unsafe path");
    // Once the "overrides/" prefix is stripped, "../../escape.txt" is left, which points two
    // levels above the game directory.
    expect_refused(pack(index_of(Json::array({good})), {{"overrides/../../escape.txt", "x"}}),
                   "Archive contained an unsafe path");
    // A symbolic link is refused for being a link, although the path of the entry itself is inside
    // the game directory.
    expect_refused(
        pack(index_of(Json::array({good})), {{"overrides/mods/link", "/etc/passwd", ZipItem::Type::symlink}}),
        "Archive contained an unsafe path");
    // The client's own files are reserved. A pack that could write the record would decide what
    // later removals delete, so the record names are refused in overrides and in the index alike,
    // as is the suffix of partial downloads.
    expect_refused(pack(index_of(Json::array({good})), {{"overrides/.skerryclient-content.json", "[{}]"}}),
                   "Archive contained an unsafe path");
    expect_refused(pack(index_of(Json::array({good, index_file(".skerryclient-managed-mods.json", "[]")}))),
                   "Archive contained an unsafe path");
    expect_refused(
        pack(index_of(Json::array({good})), {{"client-overrides/mods/fine.jar.skerryclient.part", "x"}}),
        "Archive contained an unsafe path");

    Json http = index_file("mods/plain.jar", "plain");
    http["downloads"] = Json::array({"http://cdn.example.org/plain.jar"});
    expect_refused(pack(index_of(Json::array({good, http}))), "Modpack file download must use HTTPS");
    // A file URL would read from the local disk, so it fails the same HTTPS rule as plain HTTP.
    Json local = index_file("mods/local.jar", "plain");
    local["downloads"] = Json::array({"file:///etc/passwd"});
    expect_refused(pack(index_of(Json::array({good, local}))), "Modpack file download must use HTTPS");

    Json tampered = index_file("mods/tampered.jar", "tampered");
    // With SHA-1 as the only digest the error is a failed checksum, not a missing one, so SHA-1
    // alone does count as supported.
    tampered["hashes"] = {{"sha1", digest::sha1_hex("something else")}};
    expect_refused(pack(index_of(Json::array({good, tampered}))), "Modpack file checksum failed");
    Json undigested = index_file("mods/undigested.jar", "u");
    // An empty digest is treated as absent; accepting it would let a file through without a check.
    undigested["hashes"] = {{"sha512", ""}};
    expect_refused(pack(index_of(Json::array({good, undigested}))),
                   "Modpack file is missing a supported checksum");
    // 5000 bytes are served against a declared 100, so the download is refused for its size.
    Json oversized = index_file("mods/big.jar", std::string(5000, 'b'));
    oversized["fileSize"] = 100;
    expect_refused(pack(index_of(Json::array({good, oversized}))),
                   "Modpack file is larger than its declared size");

    Json huge = index_of(Json::array({good}));
    // 17u << 20 is 17,825,792 bytes of padding, which takes the index over its size limit while it
    // remains well-formed JSON.
    huge["padding"] = std::string(17u << 20, ' ');
    expect_refused(pack(huge), "Modpack index is too large");
    // The index and the override trees share one set of target paths, so an override may not
    // repeat an index file.
    expect_refused(pack(index_of(Json::array({good})), {{"overrides/mods/fine.jar", "again"}}),
                   "Modpack contains the same path more than once");
    // A backslash counts as a separator, so "mods\fine.jar" is the same target as "mods/fine.jar".
    expect_refused(pack(index_of(Json::array({good, index_file("mods\\fine.jar", "again")}))),
                   "Modpack contains the same path more than once");
    // The rule covers directories too: both trees name x/, and that is enough for a refusal.
    expect_refused(pack(index_of(Json::array()), {{"overrides/x/", "", ZipItem::Type::directory},
                                                  {"client-overrides/x/", "", ZipItem::Type::directory}}),
                   "Modpack contains the same path more than once");
    expect_refused(skerry_test::make_zip({{"overrides/options.txt", "x"}}),
                   "Modpack is missing modrinth.index.json");
    // A file object without a path is refused on that ground before its empty download list
    // matters.
    expect_refused(pack(index_of(Json::array({Json{{"downloads", Json::array()}}}))),
                   "Modpack file path missing");
    Json no_link = index_file("mods/nolink.jar", "n");
    no_link["downloads"] = Json::array();
    expect_refused(pack(index_of(Json::array({good, no_link}))), "Modpack file download missing");

    EXPECT_EQ(skerry_test::read_file(game_dir() / "options.txt"), "mine");
    // These are the places where "../escape.jar" and "../../escape.txt" would have landed. The
    // snapshots look inside the game directory alone, so they could not show such a file.
    EXPECT_FALSE(stdfs::exists(game_dir().parent_path() / "escape.jar"));
    EXPECT_FALSE(stdfs::exists(game_dir().parent_path().parent_path() / "escape.txt"));
    // Nothing hostile was fetched: only the pack archives and the digest cases' files.
    for (const auto& r : modrinth.cdn().requests())
        EXPECT_TRUE(r.path.ends_with(".mrpack") || r.path.ends_with("fine.jar") ||
                    r.path.ends_with("tampered.jar") || r.path.ends_with("big.jar"))
            << r.path;
}

TEST_F(Modpack, ACancelDuringTheDownloadsLeavesTheProfileAsItWas) {
    Json files = Json::array();
    for (int i = 0; i < 12; ++i)
        files.push_back(index_file("mods/m" + std::to_string(i) + ".jar", "jar " + std::to_string(i)));
    // The served paths number the files from 1 while the jar names start at 0, so file 1 is
    // m0.jar. The delay keeps downloads in flight long enough for the cancel to catch them.
    for (int i = 1; i <= 12; ++i)
        modrinth.cdn().fault("/data/files/" + std::to_string(i) + "/m" + std::to_string(i - 1) + ".jar",
                             {.delay = std::chrono::milliseconds(150)});
    publish(pack(index_of(files), {{"overrides/options.txt", "x"}}));
    // Starts the install without waiting for it, so this thread can cancel it midway. The loop
    // that follows waits for three requests, the pack archive and at least two jars.
    auto pending =
        host->invoke("install_modrinth_content", install_args("cozy", "modpack", {{"modLoader", "fabric"}}));
    while (modrinth.cdn().requests().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(call("cancel_transfer").ok);
    auto answer = pending.get();
    EXPECT_EQ(answer.error(), "Transfer cancelled");
    // A complete install would make 13 requests, one for the pack and twelve for its jars. Fewer
    // means that the cancel stopped downloads that had not begun.
    EXPECT_LT(modrinth.cdn().requests().size(), 13u);
    EXPECT_TRUE(snapshot(game_dir()).empty());
}

TEST_F(Modpack, AnArchiveThatIsNotAZipIsRefused) {
    publish("this is not an archive");
    auto answer = install();
    ASSERT_FALSE(answer.ok);
    // Checks a fragment of the message, not its full text.
    EXPECT_NE(answer.error().find("modpack archive"), std::string::npos) << answer.error();
}

TEST_F(Modpack, ALinkInsideTheGameDirectoryCannotCarryTheImportOutside) {
    skerry_test::ScratchDir outside;
    stdfs::create_directories(game_dir());
    // "config/evil.txt" looks harmless as text, but config leads out of the game directory.
    // Checking the path string is not enough; the folders on disk have to be checked as well.
    stdfs::create_directory_symlink(outside.path(), game_dir() / "config");
    publish(pack(index_of(Json::array()), {{"overrides/config/evil.txt", "x"}}));
    EXPECT_EQ(install().error(), "Archive contained an unsafe path");
    EXPECT_TRUE(stdfs::is_empty(outside.path()));
}

TEST_F(Modpack, TheUnpackedSizeIsCapped) {
    // Each override is 600 bytes and fits the limit of 1000 set below, but together they make
    // 1200. The cap is on the sum, not on a single file.
    const std::string bytes = pack(index_of(Json::array()), {{"overrides/a.bin", std::string(600, 'a')},
                                                             {"overrides/b.bin", std::string(600, 'b')}});
    skerryclient_lib::content::PackLimits limits;
    limits.unpacked_bytes = 1000;
    stdfs::create_directories(game_dir());
    // Called directly rather than through the command, so the test can pass its own small limit.
    auto result =
        skerryclient_lib::content::import_modpack(game_dir(), bytes, "cozy", std::nullopt, false, Json::object(), limits);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Modpack archive unpacks to more than its limit");
    // The first file would have fitted, yet it is not left behind when the second goes over the
    // limit.
    EXPECT_TRUE(snapshot(game_dir()).empty());
}

TEST_F(Modpack, ResolutionReadsTheIndexDependencies) {
    Json index = content_test::read_fixture_json("modrinth.index-1.20.4-fabric.json");
    publish(pack(index));
    auto answer =
        call("resolve_modpack_profile", {{"provider", "modrinth"}, {"projectId", ""}, {"slug", "cozy"}});
    ASSERT_TRUE(answer.ok) << answer.error();
    // The loader and game version come from the pack's index, the pack version and id from the
    // release. The project was found by its slug, as the project id was empty.
    EXPECT_EQ(answer.value(), (Json{{"loader_version", "0.15.7"},
                                    {"minecraft_version", "1.20.4"},
                                    {"mod_loader", "fabric"},
                                    {"pack_version", "1.0.M1"},
                                    {"version_id", "M1"}}));
    // Resolving reads the pack without installing anything.
    EXPECT_TRUE(snapshot(game_dir()).empty());

    // When an index names several loaders, fabric is chosen over forge, even though forge is given
    // first here.
    publish(pack(index_of(Json::array(), {{"forge", "47.1"}, {"fabric-loader", "0.16"}})), "M2");
    EXPECT_EQ(
        call("resolve_modpack_profile", {{"provider", "modrinth"}, {"projectId", "PaCk0001"}, {"slug", ""}})
            .value()["mod_loader"],
        "fabric");
    // The quilt key is not turned into a loader, so the answer is vanilla with a null loader
    // version.
    publish(pack(index_of(Json::array(), {{"quilt-loader", "1"}})), "M3");
    auto vanilla =
        call("resolve_modpack_profile", {{"provider", "modrinth"}, {"projectId", "PaCk0001"}, {"slug", ""}})
            .value();
    EXPECT_EQ(vanilla["mod_loader"], "vanilla");
    EXPECT_EQ(vanilla["loader_version"], nullptr);
    EXPECT_EQ(vanilla["minecraft_version"], "1.21.1");  // from the release's game versions
    // An archive that cannot be read still resolves, falling back to vanilla, whereas installing
    // such a release is an error.
    publish("not a zip", "M4");
    EXPECT_EQ(
        call("resolve_modpack_profile", {{"provider", "modrinth"}, {"projectId", "PaCk0001"}, {"slug", ""}})
            .value()["mod_loader"],
        "vanilla");
    // M4 is the newest release by now, so getting M2 shows that the versionId was followed.
    EXPECT_EQ(call("resolve_modpack_profile",
                   {{"provider", "modrinth"}, {"projectId", "PaCk0001"}, {"slug", ""}, {"versionId", "M2"}})
                  .value()["version_id"],
              "M2");
    // The provider is compared exactly, capitals included.
    EXPECT_EQ(
        call("resolve_modpack_profile", {{"provider", "Modrinth"}, {"projectId", "PaCk0001"}, {"slug", ""}})
            .error(),
        "Only the Modrinth catalog is supported");
    // The requested game version filters the releases, and when none is left the command answers
    // with an error instead of offering another version.
    EXPECT_EQ(
        call("resolve_modpack_profile",
             {{"provider", "modrinth"}, {"projectId", "PaCk0001"}, {"slug", ""}, {"minecraftVersion", "1.7"}})
            .error(),
        "No compatible modpack release was found");
}

}  // namespace

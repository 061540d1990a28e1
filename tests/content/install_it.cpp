// Installing resource packs, shader packs and data packs through "install_modrinth_content".
#include "content_fixture.hpp"
#include "transfer/transfer_control.hpp"

namespace {

using skerryclient_lib::Json;
namespace stdfs = std::filesystem;
namespace tc = skerryclient_lib::transfer_control;

class Install : public content_test::ContentTest {
protected:
    // Payloads of the install events in the order they were sent, so tests can compare the whole
    // sequence or just its last entry.
    std::vector<Json> progress() const {
        std::vector<Json> out;
        for (const auto& d : host->events_named("content-install-progress")) out.push_back(d.payload);
        return out;
    }
};

TEST_F(Install, AResourcePackLandsInItsFolderIsRecordedAndAnnouncedTwice) {
    add_resource_pack("pack/Cool Pack.zip", "cool bytes");
    auto answer = call("install_modrinth_content", install_args("faithful", "resourcepack"));
    ASSERT_TRUE(answer.ok) << answer.error();
    // The release names its file "pack/Cool Pack.zip", but only the last part is used on disk, so
    // no "pack" folder appears.
    const stdfs::path file = game_dir() / "resourcepacks" / "Cool Pack.zip";
    EXPECT_EQ(skerry_test::read_file(file), "cool bytes");
    // The "filename" field keeps the release's full name, while "installed_files" holds paths
    // relative to the game directory. The size is the length of "cool bytes": 4 + 1 + 5 = 10.
    const Json expected{{"content_type", "resourcepack"}, {"file_size", 10}, {"filename", "pack/Cool Pack.zip"},
                        {"icon_url", "https://cdn.example/icon.png"}, {"installed_files", {"resourcepacks/Cool Pack.zip"}},
                        {"name", "Faithful"}, {"project_id", "FaIth001"}, {"provider", "modrinth"}, {"slug", "faithful"},
                        {"version", "1.0"}, {"version_id", "FvR1"}, {"world_name", nullptr}};
    EXPECT_EQ(answer.value(), expected);
    // The command's answer and the stored entry are the same object, so a field added to one must
    // show up in the other.
    EXPECT_EQ(record(), Json::array({expected}));
    // The messages carry the slug, not the title "Faithful" that the record stores as the name.
    EXPECT_EQ(progress(), (std::vector<Json>{{{"message", "Installing faithful"}, {"percentage", 10}, {"stage", "installing"}},
                                             {{"message", "Installed faithful"}, {"percentage", 100}, {"stage", "complete"}}}));
    // Nothing else may remain in the folder, such as a part file from the download.
    for (const auto& entry : stdfs::directory_iterator(game_dir() / "resourcepacks"))
        EXPECT_EQ(entry.path().filename(), "Cool Pack.zip");
    EXPECT_EQ(modrinth.cdn().requests().size(), 1u);
    EXPECT_EQ(modrinth.cdn().requests()[0].header("user-agent"), "SkerryClient/1.3.14 (Minecraft launcher)");
}

TEST_F(Install, ASecondInstallNeedsReplaceWhichRemovesTheOldFiles) {
    add_resource_pack();
    ASSERT_TRUE(call("install_modrinth_content", install_args("faithful", "resourcepack")).ok);
    // An older installation had left a second file on record.
    Json rec = record();
    // The record decides which files a replacement deletes, so the extra file has to be listed
    // there as well as written to disk.
    rec[0]["installed_files"].push_back("resourcepacks/Faithful-extra.zip");
    write(game_dir() / "resourcepacks/Faithful-extra.zip", "extra");
    ASSERT_TRUE(skerryclient_lib::fs::write_json_atomic(game_dir() / ".skerryclient-content.json", rec));

    auto again = call("install_modrinth_content", install_args("faithful", "resourcepack"));
    // Without replaceExistingContent, a second install of the same project is refused.
    EXPECT_EQ(again.error(), "Content is already installed");
    EXPECT_EQ(modrinth.cdn().requests().size(), 2u);  // the check comes after the download

    modrinth.add_release("FaIth001", Json{{"id", "FvR2"}, {"version_number", "2.0"}, {"game_versions", {"1.21.1"}}}, "Faithful.zip", "pack v2");
    auto replaced = call("install_modrinth_content", install_args("faithful", "resourcepack", {{"replaceExistingContent", true}}));
    ASSERT_TRUE(replaced.ok) << replaced.error();
    EXPECT_EQ(skerry_test::read_file(game_dir() / "resourcepacks/Faithful.zip"), "pack v2");
    // The new release has no file of this name, so it can only have gone because the old entry
    // listed it.
    EXPECT_FALSE(stdfs::exists(game_dir() / "resourcepacks/Faithful-extra.zip"));
    // The new entry takes the place of the old one instead of being appended after it.
    ASSERT_EQ(record().size(), 1u);
    EXPECT_EQ(record()[0]["version_id"], "FvR2");
}

TEST_F(Install, APackFileAKilledInstallLeftUnrecordedIsTakenAsInstalled) {
    add_resource_pack();
    // An ordinary install into a second profile gives the reference that the adopted one is
    // compared with below.
    ASSERT_TRUE(call("install_modrinth_content", install_args("faithful", "resourcepack", {{"profileId", "clean"}})).ok);

    // The release's own bytes under its name, on no record: what a kill before the record leaves.
    write(game_dir() / "resourcepacks/Faithful.zip", "pack bytes v1");
    auto adopted = call("install_modrinth_content", install_args("faithful", "resourcepack"));
    ASSERT_TRUE(adopted.ok) << adopted.error();
    // Adopting the file must give the same record and the same directory contents as a normal
    // install, with no trace of the detour.
    EXPECT_EQ(record(), record("clean"));
    EXPECT_EQ(skerry_test::snapshot(game_dir()), skerry_test::snapshot(game_dir("clean")));

    // Recorded now, so asking again is refused as before; and so is a file with other bytes.
    EXPECT_EQ(call("install_modrinth_content", install_args("faithful", "resourcepack")).error(), "Content is already installed");
    // Same name but different bytes: the file cannot be the release's own, so it is neither
    // adopted nor overwritten.
    write(game_dir("p2") / "resourcepacks/Faithful.zip", "the player's own");
    EXPECT_EQ(call("install_modrinth_content", install_args("faithful", "resourcepack", {{"profileId", "p2"}})).error(),
              "Content is already installed");
    EXPECT_EQ(skerry_test::read_file(game_dir("p2") / "resourcepacks/Faithful.zip"), "the player's own");
    // A refusal leaves no entry behind, otherwise a later removal or replacement could treat the
    // player's file as installed content.
    EXPECT_EQ(record("p2"), Json::array());
}

TEST_F(Install, TheNextInstallClearsWhatAKilledOneLeftInTheProfile) {
    add_resource_pack();
    // The first number in the folder name is a process id. This one is the largest 32-bit signed
    // value, which no running process has, so the folder counts as stale.
    write(game_dir() / ".skerryclient-staging-2147483647-1/1", "half a jar");
    write(game_dir() / "resourcepacks/Old.zip.skerryclient.part", "half a pack");
    // This ends in ".part" but lacks the launcher's ".skerryclient" before it, so the cleanup must
    // leave it.
    write(game_dir() / "resourcepacks/notes.part", "the player's");
    ASSERT_TRUE(call("install_modrinth_content", install_args("faithful", "resourcepack")).ok);
    // Comparing the whole tree catches leftovers of any name. The record's text is read back from
    // disk, so for that entry only its presence is tested; folders appear with a trailing slash
    // and empty content.
    EXPECT_EQ(skerry_test::snapshot(game_dir()),
              (std::map<std::string, std::string>{{".skerryclient-content.json", skerry_test::read_file(game_dir() / ".skerryclient-content.json")},
                                                  {"resourcepacks/", ""},
                                                  {"resourcepacks/Faithful.zip", "pack bytes v1"},
                                                  {"resourcepacks/notes.part", "the player's"}}));
}

TEST_F(Install, AShaderPackAndADataPackIntoAWorld) {
    modrinth.add_project(Json{{"id", "ShAd0001"}, {"slug", "complementary"}, {"title", "Complementary"}});
    modrinth.add_release("ShAd0001", Json{{"id", "S1"}, {"game_versions", {"1.21.1"}}, {"loaders", {"iris"}}}, "Complementary.zip", "shader");
    modrinth.add_project(Json{{"id", "DaTa0001"}, {"slug", "terralith"}});
    modrinth.add_release("DaTa0001", Json{{"id", "D1"}, {"game_versions", {"1.21.1"}}, {"loaders", {"datapack"}}}, "Terralith.zip", "datapack");

    auto shader = call("install_modrinth_content", install_args("complementary", "shader", {{"modLoader", nullptr}}));
    ASSERT_TRUE(shader.ok) << shader.error();
    EXPECT_EQ(skerry_test::read_file(game_dir() / "shaderpacks/Complementary.zip"), "shader");
    // Decoded, this is game_versions=["1.21.1"]. With a null modLoader the query has no loader
    // filter at all.
    EXPECT_EQ(modrinth.api().requests()[0].query, "game_versions=%5B%221.21.1%22%5D");

    auto datapack = call("install_modrinth_content", install_args("terralith", "datapack", {{"worldName", "New World"}}));
    ASSERT_TRUE(datapack.ok) << datapack.error();
    // A data pack belongs to one world, so its path runs through that world's folder under saves,
    // and the record names the world.
    EXPECT_EQ(skerry_test::read_file(game_dir() / "saves/New World/datapacks/Terralith.zip"), "datapack");
    EXPECT_EQ(datapack.value()["world_name"], "New World");
    EXPECT_EQ(datapack.value()["name"], "terralith");  // the project has no title
    EXPECT_EQ(datapack.value()["installed_files"], Json::array({"saves/New World/datapacks/Terralith.zip"}));
    EXPECT_EQ(progress().back()["message"], "Installed terralith");
}

TEST_F(Install, ADataPackWithoutAWorldWritesNothing) {
    modrinth.add_project(Json{{"id", "DaTa0001"}, {"slug", "terralith"}});
    modrinth.add_release("DaTa0001", Json{{"id", "D1"}, {"game_versions", {"1.21.1"}}}, "Terralith.zip", "datapack");
    // No worldName is passed, and a data pack has no folder to go to without one.
    auto answer = call("install_modrinth_content", install_args("terralith", "datapack"));
    EXPECT_EQ(answer.error(), "Choose a world first");
    // The game directory itself does exist after the refusal; what must not appear is a saves
    // folder.
    EXPECT_TRUE(stdfs::exists(game_dir()));
    EXPECT_FALSE(stdfs::exists(game_dir() / "saves"));
    EXPECT_EQ(progress().size(), 1u);  // the start only
    // A climb, a nested path and the folder itself: a world name has to be a single real folder
    // name, and "." would mean saves itself.
    for (const char* bad : {"../escape", "a/b", "."}) {
        auto refused = call("install_modrinth_content", install_args("terralith", "datapack", {{"worldName", bad}}));
        EXPECT_EQ(refused.error(), "Invalid folder name") << bad;
    }
    EXPECT_FALSE(stdfs::exists(game_dir().parent_path() / "escape"));
}

TEST_F(Install, ATamperedOrInsecureDownloadIsRefusedWithNothingWritten) {
    Json release = add_resource_pack();
    // A SHA-512 digest is 512 bits, or 128 hex digits, so this value is well formed and fails on
    // comparison, not on its shape.
    release["files"][0]["hashes"]["sha512"] = std::string(128, 'a');
    modrinth.replace_release("FaIth001", release);
    EXPECT_EQ(call("install_modrinth_content", install_args("faithful", "resourcepack")).error(), "Content download checksum failed");

    // A release without any hash is refused instead of being installed unverified.
    release["files"][0]["hashes"] = Json::object();
    modrinth.replace_release("FaIth001", release);
    EXPECT_EQ(call("install_modrinth_content", install_args("faithful", "resourcepack")).error(),
              "Content release is missing a supported checksum");

    // The hashes are still empty from the step above, yet the error is about HTTPS, so the address
    // is checked before the checksums.
    release["files"][0]["url"] = "http://cdn.example.org/pack.zip";
    modrinth.replace_release("FaIth001", release);
    EXPECT_EQ(call("install_modrinth_content", install_args("faithful", "resourcepack")).error(), "Content download must use HTTPS");

    // Not even the target folder is made until a download has passed its checks.
    EXPECT_FALSE(stdfs::exists(game_dir() / "resourcepacks"));
    EXPECT_EQ(record(), Json::array());
    // The start event goes out before these checks, so a listener must expect a start that no
    // completion follows.
    EXPECT_EQ(progress().size(), 3u);  // three starts, no completion
}

TEST_F(Install, TheChosenReleaseMustFitTheGameVersionAndAModpackItsLoader) {
    add_resource_pack();
    // This release differs from the requested 1.21.1 in its game version, and its only loader is
    // forge, which the modpack case below relies on.
    modrinth.add_release("FaIth001", Json{{"id", "Old1"}, {"game_versions", {"1.20.1"}}, {"loaders", {"forge"}}}, "Old.zip", "old");
    auto by_id = call("install_modrinth_content", install_args("faithful", "resourcepack", {{"versionId", "Old1"}}));
    EXPECT_EQ(by_id.error(), "Selected release is not compatible with Minecraft 1.21.1");
    // A given versionId is looked up directly, so a release that a filtered listing would leave
    // out still reaches the compatibility check.
    EXPECT_EQ(modrinth.api().requests().back().path, "/v2/version/Old1");
    // Only lower-case "all" lifts the version check; "ALL" is compared as an ordinary version and
    // matches nothing.
    auto upper = call("install_modrinth_content", install_args("faithful", "resourcepack", {{"versionId", "Old1"}, {"minecraftVersion", "ALL"}}));
    EXPECT_EQ(upper.error(), "Selected release is not compatible with Minecraft ALL");
    auto any = call("install_modrinth_content", install_args("faithful", "resourcepack", {{"versionId", "Old1"}, {"minecraftVersion", "all"}}));
    ASSERT_TRUE(any.ok) << any.error();
    EXPECT_TRUE(stdfs::exists(game_dir() / "resourcepacks/Old.zip"));
    // The empty minecraftVersion gets past the version check, leaving the loader to decide: forge
    // against the requested fabric.
    auto pack = call("install_modrinth_content", install_args("faithful", "modpack", {{"versionId", "Old1"}, {"minecraftVersion", ""},
                                                                                       {"modLoader", "fabric"}}));
    EXPECT_EQ(pack.error(), "Selected release is not compatible with the fabric loader");
    // With no versionId there is no selected release to name, so the refusal has a text of its
    // own.
    auto missing = call("install_modrinth_content", install_args("faithful", "resourcepack", {{"minecraftVersion", "1.8.9"}}));
    EXPECT_EQ(missing.error(), "No compatible content release was found");
    auto bad_id = call("install_modrinth_content", install_args("faithful", "resourcepack", {{"versionId", "../../search"}}));
    EXPECT_FALSE(bad_id.ok);
    // The slashes are percent-encoded, so the id stays one path segment and cannot turn the
    // request towards the search endpoint.
    EXPECT_EQ(modrinth.api().requests().back().path, "/v2/version/..%2F..%2Fsearch");
}

TEST_F(Install, ALeftOverCancelDoesNotReachTheNextInstallButACancelDuringItDoes) {
    add_resource_pack();
    {
        // A cancel left on a transfer still winding down when the install begins.
        tc::Work earlier(tc::Work::Kind::transfer);
        // This cancel belongs to the earlier work, which stays alive until the end of the block.
        tc::cancel();
        auto answer = call("install_modrinth_content", install_args("faithful", "resourcepack"));
        ASSERT_TRUE(answer.ok) << answer.error();
        // The install must not wipe the earlier transfer's cancel either: that work still has to
        // see it and stop.
        EXPECT_FALSE(tc::checkpoint());
    }
    // The cancel ends with the work it was aimed at, once the block has destroyed it.
    EXPECT_FALSE(tc::status().cancelled);

    // The delay keeps the download open long enough for the cancel to arrive while it is running.
    modrinth.cdn().fault("/data/FaIth001/versions/FvR1/Faithful.zip", {.delay = std::chrono::milliseconds(600)});
    // Invoked without waiting, so this thread is free to cancel. The first install made one
    // download request, so the loop below waits for the second, which shows that this download has
    // begun.
    auto pending = host->invoke("install_modrinth_content", install_args("faithful", "resourcepack", {{"replaceExistingContent", true}}));
    while (modrinth.cdn().requests().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(call("cancel_transfer").ok);
    auto cancelled = pending.get();
    EXPECT_EQ(cancelled.error(), "Transfer cancelled");
    // A cancelled install sends no completion; its start stays the last event.
    EXPECT_EQ(progress().back()["stage"], "installing");
    EXPECT_FALSE(tc::status().cancelled);
}

TEST_F(Install, ArgumentsAreCheckedBeforeAnyEvent) {
    // Most arguments are absent here. Unlike the refusals after a start event above, this one
    // comes before any progress is reported.
    auto answer = call("install_modrinth_content", Json{{"profileId", "p1"}, {"slug", "x"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(progress().empty());
}

}  // namespace

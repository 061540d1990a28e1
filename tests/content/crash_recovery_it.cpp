// The launcher killed (SIGKILL) in the middle of a content install, then started again on the
// same home and asked for the same install: the profile must end exactly as after a clean one.
// The mod site's fake holds back one request so that the kill lands where the test wants it.
// The same launcher also has a Cancel pressed at such a held moment, and runs under a low
// open-file limit.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "base/digest.hpp"
#include "commands/command_fixture.hpp"
#include "content/record.hpp"
#include "core/paths.hpp"
#include "fakes/modrinth_content_fake.hpp"
#include "support/devhost_process.hpp"
#include "support/eventually.hpp"
#include "support/scratch_dir.hpp"
#include "support/zip_writer.hpp"

namespace {

using skerryclient_lib::Json;
using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
namespace digest = skerryclient_lib::digest;

using skerry_test::eventually;

bool holds_staging_folder(const stdfs::path& dir) {
    std::error_code ec;
    for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(".skerryclient-staging-")) return true;
    return false;
}

void put(const stdfs::path& path, std::string_view bytes) {
    stdfs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class CrashRecovery : public ::testing::Test {
  protected:
    void SetUp() override {
        endpoints_ = home_.path() / "endpoints.json";
        Json roles = Json::object();
        for (const auto& [role, base] : modrinth_.roles()) roles[role] = base;
        std::ofstream(endpoints_) << roles.dump();
        start();

        // A pack of 26 files: 12 to download, 14 in its override tree.
        Json files = Json::array();
        for (int i = 0; i < 12; ++i) {
            const std::string name = "mod" + std::to_string(i) + ".jar";
            const std::string bytes =
                "jar " + std::to_string(i) + std::string(200, static_cast<char>('a' + i));
            const std::string url = modrinth_.serve_cdn("/data/files/" + name, bytes);
            files.push_back(
                Json{{"path", "mods/" + name},
                     {"downloads", {url}},
                     {"fileSize", bytes.size()},
                     {"hashes", {{"sha1", digest::sha1_hex(bytes)}, {"sha512", digest::sha512_hex(bytes)}}}});
        }
        const Json index{{"formatVersion", 1},
                         {"dependencies", {{"minecraft", "1.21.1"}, {"fabric-loader", "0.16.10"}}},
                         {"files", files}};
        std::vector<skerry_test::ZipItem> items{{"modrinth.index.json", index.dump()}};
        for (int i = 0; i < 14; ++i)
            items.push_back(
                {"overrides/config/c" + std::to_string(i) + ".json", "{\"n\": " + std::to_string(i) + "}"});
        modrinth_.add_project(Json{{"id", "PaCk0001"}, {"slug", "cozy"}, {"title", "Cozy"}});
        modrinth_.add_release("PaCk0001",
                              Json{{"id", "M1"},
                                   {"version_number", "1"},
                                   {"game_versions", {"1.21.1"}},
                                   {"loaders", {"fabric"}}},
                              "Cozy.mrpack", skerry_test::make_zip(items));
        modrinth_.add_project(Json{{"id", "FaIth001"}, {"slug", "faithful"}, {"title", "Faithful"}});
        modrinth_.add_release("FaIth001",
                              Json{{"id", "F1"}, {"version_number", "1.0"}, {"game_versions", {"1.21.1"}}},
                              "Faithful.zip", std::string(50000, 'p'));
        modrinth_.add_project(Json{{"id", "SoFt0001"}, {"slug", "soft"}, {"title", "Soft"}});
        modrinth_.add_release("SoFt0001",
                              Json{{"id", "S1"}, {"version_number", "1.0"}, {"game_versions", {"1.21.1"}}},
                              "Soft.zip", std::string(30000, 's'));
    }

    void start(std::vector<std::pair<std::string, std::string>> env = {}) {
        env.emplace_back("SKERRYCLIENT_ENDPOINTS", endpoints_.string());
        env.emplace_back("SKERRYCLIENT_CA_FILE", skerry_test::test_ca_file());
        auto started = devhost_.start(home_.path(), std::move(env));
        ASSERT_TRUE(started) << started.error().message();
    }
    // Started again with a file system that misbehaves at one file (see preload/file_faults.cpp).
    void restart_with_faults(std::vector<std::pair<std::string, std::string>> faults) {
        devhost_.kill();
        faults.emplace_back("LD_PRELOAD", SKERRY_FILE_FAULTS);
        start(std::move(faults));
    }
    // Started again so that the rename onto a name ending in `suffix` is held until released.
    void hold_rename_onto(const std::string& suffix) {
        restart_with_faults({{"SKERRY_HOLD_RENAME_TO", suffix},
                             {"SKERRY_HOLD_REACHED", held_.string()},
                             {"SKERRY_HOLD_RELEASE", release_.string()}});
    }
    // The pack "swap", which carries only the override files given.
    void publish_swap(std::vector<skerry_test::ZipItem> overrides) {
        overrides.insert(overrides.begin(), {"modrinth.index.json",
                                             Json{{"formatVersion", 1}, {"files", Json::array()}}.dump()});
        modrinth_.add_project(Json{{"id", "SwAp0001"}, {"slug", "swap"}, {"title", "Swap"}});
        modrinth_.add_release("SwAp0001",
                              Json{{"id", "W" + std::to_string(++swaps_)},
                                   {"version_number", std::to_string(swaps_)},
                                   {"game_versions", {"1.21.1"}},
                                   {"loaders", {"fabric"}}},
                              "Swap.mrpack", skerry_test::make_zip(overrides));
    }
    static Json replacing(Json args) {
        args["replaceExistingContent"] = true;
        return args;
    }

    Json ok(const std::string& command, const Json& args) {
        auto answer = devhost_.invoke(command, args.dump(), 120);
        EXPECT_EQ(answer["ok"], true) << command << ": " << answer;
        return answer["result"];
    }
    std::string new_profile(const std::string& name) {
        return ok("create_profile", {{"name", name},
                                     {"version", "1.21.1"},
                                     {"javaPath", "auto"},
                                     {"memory", 2048},
                                     {"modLoader", "fabric"}})["id"];
    }
    static Json install_args(const std::string& profile, const std::string& slug, const std::string& type) {
        Json args{{"profileId", profile},
                  {"projectId", ""},
                  {"slug", slug},
                  {"contentType", type},
                  {"minecraftVersion", "1.21.1"}};
        if (type == "modpack") args["modLoader"] = "fabric";
        return args;
    }
    stdfs::path game_dir(const std::string& profile) const {
        return skerryclient_lib::content::game_directory(
            skerryclient_lib::paths::AppPaths::for_root(home_.path() / "data/SkerryClient"), profile);
    }

    // The install started in the background; the host is killed once `moment` holds.
    template <class Moment>
    void kill_during(const Json& args, Moment moment) {
        auto pending = std::async(std::launch::async, [this, body = args.dump()] {
            return devhost_.try_invoke("install_modrinth_content", body, 120);
        });
        const bool reached = eventually(moment);
        devhost_.kill();
        ASSERT_TRUE(reached) << "the install never reached the moment of the kill";
        EXPECT_FALSE(pending.get()) << "the install answered before the kill";
    }
    // Killed once the install's last file (`last`, relative to the game folder) went in, before its
    // record is written.
    void kill_before_record(const std::string& profile, const std::string& slug, const std::string& type,
                            const std::string& last) {
        hold_rename_onto("/game/" + last);
        kill_during(install_args(profile, slug, type), [&] { return stdfs::exists(held_); });
        stdfs::remove(held_);
    }
    // What the same installs leave in a profile of its own when nothing goes wrong.
    std::map<std::string, std::string> clean_install_of(
        const std::vector<std::pair<std::string, std::string>>& items) {
        const std::string clean = new_profile("Clean");
        for (const auto& [slug, type] : items)
            ok("install_modrinth_content", install_args(clean, slug, type));
        return skerry_test::snapshot(game_dir(clean));
    }

    // A replacing import of "swap" held just after it moved the pack's earlier shader pack aside,
    // the sweeps of "clear_partial_downloads" and of another install asked meanwhile (they wait for
    // the import to let go of the profile), then the import failing: its roll-back puts the earlier
    // file back and the sweeps leave it. `stale` is written as the pending list before the import.
    void sweep_while_a_replacing_import_holds_the_shader_pack_aside(
        const std::string& profile, const std::optional<Json>& stale = std::nullopt) {
        publish_swap({{"overrides/shaderpacks/Soft.zip", "old soft"}});
        ok("install_modrinth_content", install_args(profile, "swap", "modpack"));
        if (stale) put(game_dir(profile) / ".skerryclient-pending-imports.json", stale->dump());
        // A file where the pack needs a folder: the import fails after the shader pack went in.
        put(game_dir(profile) / "blocker", "a file");
        publish_swap({{"overrides/shaderpacks/Soft.zip", "new soft"}, {"overrides/blocker/x.txt", "x"}});
        hold_rename_onto("shaderpacks/Soft.zip.skerryclient.previous");

        auto pending = std::async(std::launch::async, [&] {
            return devhost_.try_invoke("install_modrinth_content",
                                       replacing(install_args(profile, "swap", "modpack")).dump(), 120);
        });
        ASSERT_TRUE(eventually([&] { return stdfs::exists(held_); }))
            << "the import never moved the shader pack aside";
        auto sweeps = std::async(std::launch::async, [&] {
            ok("clear_partial_downloads", Json::object());
            ok("install_modrinth_content", install_args(profile, "faithful", "resourcepack"));
        });
        EXPECT_EQ(skerry_test::read_file(game_dir(profile) / "shaderpacks/Soft.zip.skerryclient.previous"),
                  "old soft");
        EXPECT_FALSE(stdfs::exists(game_dir(profile) / "shaderpacks/Soft.zip"));

        put(release_, "");
        const auto answer = pending.get();
        sweeps.get();
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)["ok"], false) << *answer;
        EXPECT_EQ(skerry_test::read_file(game_dir(profile) / "shaderpacks/Soft.zip"), "old soft");
        EXPECT_FALSE(stdfs::exists(game_dir(profile) / "shaderpacks/Soft.zip.skerryclient.previous"));
        EXPECT_FALSE(stdfs::exists(game_dir(profile) / "blocker/x.txt"));
        EXPECT_TRUE(stdfs::exists(game_dir(profile) / "resourcepacks/Faithful.zip"));
    }

    commands_test::TempDir home_;
    stdfs::path endpoints_;
    stdfs::path held_ = home_.path() / "hold-reached";
    stdfs::path release_ = home_.path() / "hold-release";
    int swaps_ = 0;
    skerry_test::ModrinthContentFake modrinth_;
    testing_support::DevhostProcess devhost_;
};

TEST_F(CrashRecovery, AModpackKilledAfterItsFilesWentInButBeforeItsRecordEndsLikeACleanInstall) {
    const auto clean_files = clean_install_of({{"cozy", "modpack"}});
    const std::string crashed = new_profile("Crashed");
    kill_before_record(crashed, "cozy", "modpack", "config/c13.json");
    EXPECT_TRUE(stdfs::exists(game_dir(crashed) / "mods/mod11.jar"));
    EXPECT_TRUE(stdfs::exists(game_dir(crashed) / "config/c13.json"));
    EXPECT_FALSE(stdfs::exists(game_dir(crashed) / ".skerryclient-content.json"));
    // Some of them lost since, and a copy a killed replacement moved aside.
    stdfs::remove(game_dir(crashed) / "mods/mod1.jar");
    put(game_dir(crashed) / "mods/mod0.jar.skerryclient.previous", "an older mod0");

    start();
    modrinth_.cdn().clear_log();
    const Json again = ok("install_modrinth_content", install_args(crashed, "cozy", "modpack"));
    EXPECT_EQ(again["installed_files"].size(), 26u);
    EXPECT_EQ(skerry_test::snapshot(game_dir(crashed)), clean_files);
    // The pack and the lost jar; the files the killed import placed were taken as they stood.
    std::set<std::string> fetched;
    for (const auto& r : modrinth_.cdn().requests()) fetched.insert(stdfs::path(r.path).filename().string());
    EXPECT_EQ(fetched, (std::set<std::string>{"Cozy.mrpack", "mod1.jar"}));
}

TEST_F(CrashRecovery, AModpackKilledDuringItsDownloadsLeavesNoStagingAfterTheRestartAndTheImportCompletes) {
    const auto clean_files = clean_install_of({{"cozy", "modpack"}});
    const std::string crashed = new_profile("Crashed");
    modrinth_.cdn().clear_log();
    modrinth_.cdn().fault("/data/files/mod5.jar", {.trickle_bytes = 5, .trickle_every = 500ms, .times = 1});
    kill_during(install_args(crashed, "cozy", "modpack"), [&] {
        return modrinth_.cdn().count("/data/files/mod5.jar") == 1 && holds_staging_folder(game_dir(crashed));
    });
    ASSERT_TRUE(holds_staging_folder(game_dir(crashed)));
    // What a resource pack install killed while writing leaves, and a file of the player's.
    put(game_dir(crashed) / "resourcepacks/Faithful.zip.skerryclient.part", "half");
    put(game_dir(crashed) / "resourcepacks/notes.part", "mine");

    start();
    EXPECT_TRUE(eventually([&] {
        return !holds_staging_folder(game_dir(crashed)) &&
               !stdfs::exists(game_dir(crashed) / "resourcepacks/Faithful.zip.skerryclient.part");
    })) << "start-up left the killed import's staging";
    EXPECT_EQ(skerry_test::read_file(game_dir(crashed) / "resourcepacks/notes.part"), "mine");
    stdfs::remove(game_dir(crashed) / "resourcepacks/notes.part");

    const Json again = ok("install_modrinth_content", install_args(crashed, "cozy", "modpack"));
    EXPECT_EQ(again["installed_files"].size(), 26u);
    EXPECT_EQ(skerry_test::snapshot(game_dir(crashed)), clean_files);
}

TEST_F(CrashRecovery, AResourceAndAShaderPackKilledBeforeTheirRecordAreTakenAsInstalledWhenAskedAgain) {
    const auto clean_files = clean_install_of({{"faithful", "resourcepack"}, {"soft", "shader"}});
    const std::string crashed = new_profile("Crashed");
    kill_before_record(crashed, "faithful", "resourcepack", "resourcepacks/Faithful.zip");
    EXPECT_TRUE(stdfs::exists(game_dir(crashed) / "resourcepacks/Faithful.zip"));
    start();
    ok("install_modrinth_content", install_args(crashed, "faithful", "resourcepack"));
    kill_before_record(crashed, "soft", "shader", "shaderpacks/Soft.zip");
    EXPECT_TRUE(stdfs::exists(game_dir(crashed) / "shaderpacks/Soft.zip"));
    start();
    ok("install_modrinth_content", install_args(crashed, "soft", "shader"));

    EXPECT_EQ(skerry_test::snapshot(game_dir(crashed)), clean_files);
    const Json listed = ok("get_installed_content", {{"profileId", crashed}, {"contentType", "shader"}});
    ASSERT_EQ(listed["items"].size(), 1u);
    EXPECT_EQ(listed["items"][0]["slug"], "soft");
}

TEST_F(CrashRecovery, ASweepWhileAReplacingImportIsMidwayLeavesWhatItMovedAsideSoItsRollBackPutsItBack) {
    const std::string profile = new_profile("Held");
    sweep_while_a_replacing_import_holds_the_shader_pack_aside(profile);
    EXPECT_FALSE(stdfs::exists(game_dir(profile) / ".skerryclient-pending-imports.json"));
}

TEST_F(CrashRecovery, AStaleListNamingWhatAnOpenImportMovedAsideDoesNotLetTheSweepSettleIt) {
    const std::string profile = new_profile("Stale");
    // Lists no import works on any more: another pack's, and this pack's under its project id.
    const Json stale = Json::array({Json{{"files", {"shaderpacks/Soft.zip"}},
                                         {"owner", ".skerryclient-staging-999999-1"},
                                         {"project", "OtHer001"},
                                         {"world_name", nullptr}},
                                    Json{{"files", {"shaderpacks//Soft.zip"}},
                                         {"owner", ".skerryclient-staging-999999-2"},
                                         {"project", "SwAp0001"},
                                         {"world_name", nullptr}}});
    sweep_while_a_replacing_import_holds_the_shader_pack_aside(profile, stale);
    EXPECT_EQ(Json::parse(skerry_test::read_file(game_dir(profile) / ".skerryclient-pending-imports.json")),
              stale);
}

TEST_F(CrashRecovery, AReplacingImportKilledBetweenMovingAsideAndCommittingIsSettledAtTheNextStart) {
    const std::string profile = new_profile("Crashed");
    // The pack's first release placed both files; its update replaces them.
    publish_swap({{"overrides/config/z.json", "old z"}, {"overrides/config/a.json", "old a"}});
    ok("install_modrinth_content", install_args(profile, "swap", "modpack"));
    put(game_dir(profile) / "config/a.json.previous", "the player's");
    publish_swap({{"overrides/config/z.json", "new z"}, {"overrides/config/a.json", "new a"}});
    hold_rename_onto("config/a.json.skerryclient.previous");
    kill_during(replacing(install_args(profile, "swap", "modpack")), [&] { return stdfs::exists(held_); });
    ASSERT_EQ(skerry_test::read_file(game_dir(profile) / "config/z.json.skerryclient.previous"), "old z");
    ASSERT_EQ(skerry_test::read_file(game_dir(profile) / "config/a.json.skerryclient.previous"), "old a");

    // The new z stands, so its old copy goes; nothing took a's place, so it goes back.
    start();
    EXPECT_TRUE(eventually(
        [&] {
            return !stdfs::exists(game_dir(profile) / "config/z.json.skerryclient.previous") &&
                   !stdfs::exists(game_dir(profile) / "config/a.json.skerryclient.previous");
        },
        20s))
        << "start-up left what the killed import moved aside";
    EXPECT_FALSE(holds_staging_folder(game_dir(profile)));
    EXPECT_EQ(skerry_test::snapshot(game_dir(profile) / "config"),
              (std::map<std::string, std::string>{
                  {"a.json", "old a"}, {"a.json.previous", "the player's"}, {"z.json", "new z"}}));

    ok("install_modrinth_content", replacing(install_args(profile, "swap", "modpack")));
    EXPECT_EQ(skerry_test::snapshot(game_dir(profile) / "config"),
              (std::map<std::string, std::string>{
                  {"a.json", "new a"}, {"a.json.previous", "the player's"}, {"z.json", "new z"}}));
    EXPECT_FALSE(stdfs::exists(game_dir(profile) / ".skerryclient-pending-imports.json"));
}

TEST_F(CrashRecovery, AContentFileWhoseCloseFailsIsNotInstalled) {
    const std::string profile = new_profile("Full");
    // Installed on a sound disk first, so that the replacing install below writes its next release
    // over its own file (the same bytes would only be shared).
    ok("install_modrinth_content", install_args(profile, "soft", "shader"));
    modrinth_.add_release("SoFt0001",
                          Json{{"id", "S2"}, {"version_number", "2.0"}, {"game_versions", {"1.21.1"}}},
                          "Soft.zip", std::string(30000, 't'));
    publish_swap({{"overrides/config/swap.json", "{}"}});
    const auto before = skerry_test::snapshot(game_dir(profile));
    const auto expect_failed = [&](const Json& args) {
        const Json answer = devhost_.invoke("install_modrinth_content", args.dump(), 120);
        EXPECT_EQ(answer["ok"], false) << answer;
        EXPECT_TRUE(answer.value("error", "").starts_with("Could not stage ")) << answer;
    };

    // A single file: the part file's close reports the error.
    restart_with_faults({{"SKERRY_FAULT_CLOSE_PATH", ".zip.skerryclient.part"}});
    expect_failed(install_args(profile, "faithful", "resourcepack"));
    expect_failed(replacing(install_args(profile, "soft", "shader")));
    // A pack's override file: its staged copy's close reports it.
    restart_with_faults({{"SKERRY_FAULT_CLOSE_PATH", "/.skerryclient-staging-"}});
    expect_failed(install_args(profile, "swap", "modpack"));

    EXPECT_EQ(skerry_test::snapshot(game_dir(profile)), before);
    // The same installs on a sound disk.
    devhost_.kill();
    start();
    ok("install_modrinth_content", install_args(profile, "faithful", "resourcepack"));
    ok("install_modrinth_content", install_args(profile, "swap", "modpack"));
}

// The same launcher with a Cancel pressed while an import works on local files: held at a chosen
// file system call, cancelled, then let go. Until its record is written the import undoes itself.
class LocalPhases : public CrashRecovery {
  protected:
    // Cozy's next release `id`: six of its settings with new bytes and three new files, and, with
    // `downloads`, four of its jars with new bytes.
    void publish_cozy_update(const std::string& id, bool downloads) {
        Json files = Json::array();
        for (int i = 0; downloads && i < 4; ++i) {
            const std::string bytes = "new jar " + std::to_string(i);
            const std::string url =
                modrinth_.serve_cdn("/data/files/" + id + "/mod" + std::to_string(i) + ".jar", bytes);
            files.push_back(
                Json{{"path", "mods/mod" + std::to_string(i) + ".jar"},
                     {"downloads", {url}},
                     {"fileSize", bytes.size()},
                     {"hashes", {{"sha1", digest::sha1_hex(bytes)}, {"sha512", digest::sha512_hex(bytes)}}}});
        }
        std::vector<skerry_test::ZipItem> items{
            {"modrinth.index.json", Json{{"formatVersion", 1}, {"files", files}}.dump()}};
        for (int i = 0; i < 6; ++i)
            items.push_back({"overrides/config/c" + std::to_string(i) + ".json", "{\"v\": \"" + id + "\"}"});
        for (int i = 0; i < 3; ++i)
            items.push_back({"client-overrides/config/new" + std::to_string(i) + ".json", "{}"});
        modrinth_.add_release(
            "PaCk0001",
            Json{{"id", id}, {"version_number", id}, {"game_versions", {"1.21.1"}}, {"loaders", {"fabric"}}},
            "Cozy-" + id + ".mrpack", skerry_test::make_zip(items));
    }
    // The replacing install started, held where `hold` says, `at_hold` run, cancelled, then let go.
    Json cancelled_at(const std::string& profile, std::vector<std::pair<std::string, std::string>> hold,
                      const std::function<void()>& at_hold = {}) {
        stdfs::remove(held_);
        stdfs::remove(release_);
        hold.emplace_back("SKERRY_HOLD_REACHED", held_.string());
        hold.emplace_back("SKERRY_HOLD_RELEASE", release_.string());
        restart_with_faults(std::move(hold));
        auto pending = std::async(std::launch::async, [&] {
            return devhost_.try_invoke("install_modrinth_content",
                                       replacing(install_args(profile, "cozy", "modpack")).dump(), 120);
        });
        EXPECT_TRUE(eventually([&] { return stdfs::exists(held_); })) << "the import never reached the hold";
        if (at_hold) at_hold();
        ok("cancel_transfer", Json::object());
        put(release_, "");
        const auto answer = pending.get();
        return answer ? *answer : Json::object();
    }
    // The names whose content differs between two snapshots, or that only one has.
    static std::vector<std::string> changed(const std::map<std::string, std::string>& a,
                                            const std::map<std::string, std::string>& b) {
        std::set<std::string> out;
        for (const auto& [name, bytes] : a)
            if (!b.contains(name) || b.at(name) != bytes) out.insert(name);
        for (const auto& [name, _] : b)
            if (!a.contains(name)) out.insert(name);
        return {out.begin(), out.end()};
    }
};

TEST_F(LocalPhases, ACancelDuringTheUnpackOrTheMovesLeavesTheProfileAsItWasAndAfterTheRecordUndoesNothing) {
    const std::string profile = new_profile("Cancelled");
    ok("install_modrinth_content", install_args(profile, "faithful", "resourcepack"));
    ok("install_modrinth_content", install_args(profile, "cozy", "modpack"));
    const auto before = skerry_test::snapshot(game_dir(profile));
    const auto expect_cancelled = [&](const Json& answer) {
        EXPECT_EQ(answer.value("ok", true), false) << answer;
        EXPECT_EQ(answer.value("error", ""), "Transfer cancelled") << answer;
        EXPECT_EQ(changed(skerry_test::snapshot(game_dir(profile)), before), std::vector<std::string>{});
    };

    {
        SCOPED_TRACE("the unpack of the override tree");
        // Nothing to download, so that only the unpack and the moves could hear the cancel; held
        // at the second staged file's close, and watched so that any later staged file is seen.
        publish_cozy_update("U1", false);
        int watch = -1;
        const Json answer = cancelled_at(
            profile, {{"SKERRY_HOLD_CLOSE_PATH", "/.skerryclient-staging-"}, {"SKERRY_HOLD_CLOSE_NTH", "2"}},
            [&] {
                for (const auto& e : stdfs::directory_iterator(game_dir(profile)))
                    if (e.path().filename().string().starts_with(".skerryclient-staging-")) {
                        watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
                        ::inotify_add_watch(watch, e.path().c_str(), IN_CREATE);
                    }
            });
        expect_cancelled(answer);
        ASSERT_GE(watch, 0) << "no staging folder while held";
        alignas(inotify_event) char events[4096];
        bool created = false;
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
            for (char* at = events; at < events + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                created = created || (event->mask & IN_CREATE);
                at += sizeof(inotify_event) + event->len;
            }
        ::close(watch);
        EXPECT_FALSE(created) << "the unpack went on after the cancel";
    }

    publish_cozy_update("U2", true);
    const std::vector<std::pair<const char*, std::string>> moves{
        {"the moves of the downloaded files", "/game/mods/mod1.jar"},
        {"the moves of the override files", "/game/config/c2.json"},
        {"the move of the last file", "/game/config/new2.json"},
    };
    for (const auto& [what, target] : moves) {
        SCOPED_TRACE(what);
        expect_cancelled(cancelled_at(profile, {{"SKERRY_HOLD_RENAME_TO", target}}));
    }

    // Once its record is written the import stands, cancelled or not.
    const Json answer =
        cancelled_at(profile, {{"SKERRY_HOLD_RENAME_TO", "/game/.skerryclient-content.json"}});
    ASSERT_EQ(answer.value("ok", false), true) << answer;
    EXPECT_EQ(answer["result"]["version_id"], "U2");
    const auto after = skerry_test::snapshot(game_dir(profile));
    EXPECT_EQ(after.at("mods/mod1.jar"), "new jar 1");
    EXPECT_EQ(after.at("config/c2.json"), "{\"v\": \"U2\"}");
    EXPECT_EQ(after.at("config/new2.json"), "{}");
    EXPECT_FALSE(after.contains("mods/mod7.jar"));  // the earlier release's alone
    EXPECT_TRUE(after.contains("resourcepacks/Faithful.zip"));
    EXPECT_FALSE(holds_staging_folder(game_dir(profile)));
}

// Staged files are closed as their entries end: a pack far larger than the open-file limit imports.
TEST_F(LocalPhases, APackOfFiveThousandOverrideFilesImportsUnderAnOpenFileLimitOf256) {
    std::vector<skerry_test::ZipItem> items{
        {"modrinth.index.json", Json{{"formatVersion", 1}, {"files", Json::array()}}.dump()}};
    for (int i = 0; i < 5000; ++i)
        items.push_back(
            {"overrides/config/many/f" + std::to_string(i) + ".txt", "setting " + std::to_string(i)});
    modrinth_.add_project(Json{{"id", "MaNy0001"}, {"slug", "many"}, {"title", "Many"}});
    modrinth_.add_release(
        "MaNy0001",
        Json{{"id", "Y1"}, {"version_number", "1"}, {"game_versions", {"1.21.1"}}, {"loaders", {"fabric"}}},
        "Many.mrpack", skerry_test::make_zip(items));

    // The limit is set by a shell in front of the launcher, so this test process keeps its own.
    const auto limited = home_.path() / "limited-devhost";
    const auto seen_limit = home_.path() / "limit.txt";
    put(limited, "#!/bin/sh\nulimit -n 256 || exit 97\nulimit -n > '" + seen_limit.string() + "'\nexec '" +
                     std::string(SKERRY_BINARY_DIR) + "/src/app/skerryclient-devhost'\n");
    stdfs::permissions(limited, stdfs::perms::owner_all);
    devhost_.kill();
    auto started = devhost_.start(home_.path(),
                                  {{"SKERRYCLIENT_ENDPOINTS", endpoints_.string()},
                                   {"SKERRYCLIENT_CA_FILE", skerry_test::test_ca_file()}},
                                  limited);
    ASSERT_TRUE(started) << started.error().message();
    EXPECT_EQ(skerry_test::read_file(seen_limit), "256\n");

    const std::string profile = new_profile("Many");
    const Json entry = ok("install_modrinth_content", install_args(profile, "many", "modpack"));
    ASSERT_TRUE(entry.contains("installed_files")) << entry;
    ASSERT_EQ(entry["installed_files"].size(), 5000u);
    const auto files = skerry_test::snapshot(game_dir(profile));
    for (const int i : {0, 255, 1011, 4999})
        EXPECT_EQ(files.at("config/many/f" + std::to_string(i) + ".txt"), "setting " + std::to_string(i));
    EXPECT_FALSE(holds_staging_folder(game_dir(profile)));
}

}  // namespace

// Pause, Resume and Cancel on every request of a transfer that is not a body download (an API's
// JSON, a list, a probe of a length), each through its road's own entry point against a loopback
// fake that holds the request's answer until the test lets it go. kRoads is the list of roads: a
// road missing there is missing from every case below.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/digest.hpp"
#include "content/install.hpp"
#include "fakes/fake_server.hpp"
#include "launch/prepare.hpp"
#include "launch/test_game.hpp"
#include "loaders/install.hpp"
#include "loaders/installed.hpp"
#include "minecraft/download_planner.hpp"
#include "minecraft/install.hpp"
#include "minecraft/mini_install.hpp"
#include "minecraft/version_list.hpp"
#include "mods/modrinth_client.hpp"
#include "mods/quickstart.hpp"
#include "runtimes/companion_patch.hpp"
#include "runtimes/fabric_api.hpp"
#include "runtimes/temurin.hpp"
#include "support/eventually.hpp"
#include "support/random_bytes.hpp"
#include "support/road_run.hpp"
#include "support/scratch_dir.hpp"
#include "support/zip_writer.hpp"
#include "transfer/api_request.hpp"
#include "transfer/transfer_control.hpp"

namespace {

namespace ar = skerryclient_lib::api_request;
namespace tc = skerryclient_lib::transfer_control;
namespace mc = skerryclient_lib::minecraft;
namespace stdfs = std::filesystem;
namespace digest = skerryclient_lib::digest;
using skerry_test::eventually;
using skerryclient_lib::Json;
using skerryclient_lib::Result;
using namespace std::chrono_literals;

// Rows that look up a release use this both in the fake's listing and in the road's arguments, so
// the listed release fits what is asked for. The loader rows name versions of their own.
constexpr const char* kMc = "1.21.1";
constexpr const char* kManifest = "/mc/game/version_manifest_v2.json";
// The whole-request limit every road runs under here; the pauses last longer.
constexpr auto kLimit = 2s;

// Holds the answers of one route until opened.
class Gate {
  public:
    // The predicate lets a request that arrives after the opening straight through, so a test may
    // open the gate before the road starts. A request that arrives earlier blocks the fake's
    // handler here.
    void wait() {
        std::unique_lock lock(mutex_);
        opened_cv_.wait(lock, [&] { return open_; });
    }
    // Opening twice does no harm, and TearDown relies on that: it opens the gate again whether or
    // not the test already did.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_cv_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_cv_;
    // Goes from false to true once and never back, so later requests to the same route are not
    // held. Guarded by mutex_.
    bool open_ = false;
};

// What a road's functions get to work with. The two references are borrowed: the fixture owns the
// server and the vanilla base, and declares them ahead of its Home so that they outlive it.
struct Home {
    Home(skerry_test::FakeServer& server, skerry_test::minecraft::MiniInstall& vanilla)
        : fake(server), mini(vanilla) {}
    // Must stay declared before app and game, whose initialisers build their paths from it.
    skerry_test::ScratchDir scratch;
    skerryclient_lib::paths::AppPaths app = skerryclient_lib::paths::AppPaths::for_root(scratch / "root");
    stdfs::path game = scratch / "game";
    skerry_test::FakeServer& fake;
    skerry_test::minecraft::MiniInstall& mini;
};

// One row of kRoads. Rows fill the fields by position, so a change in the order here has to be
// made in each row too.
struct Road {
    // Becomes the last part of the test's name, so it must be unique among the rows and made of
    // characters GoogleTest accepts there.
    const char* name;
    // The request held: its path at the fake, and its answer.
    std::string path;
    // Called by the fake's handler once the gate is open, not when the row is set up.
    std::function<skerry_test::Reply(Home&)> answer;
    // Serves whatever else the road asks for.
    std::function<void(Home&)> arrange;
    // Calls the road's entry point and reduces its outcome to success or failure, which is what
    // the cases below compare.
    std::function<Result<void>(Home&)> run;
};

// GoogleTest finds this by argument-dependent lookup and prints the road's name in failures.
// Without it a parameter of this type would show as raw bytes.
void PrintTo(const Road& road, std::ostream* os) {
    *os << road.name;
}

// A listing and the body served for it come from separate calls, so both must pass the same id and
// seed. Otherwise the listed size and digests would not describe the jar that is downloaded.
std::string jar_of(const std::string& mod_id, unsigned seed) {
    const Json mod{{"schemaVersion", 1}, {"id", mod_id}, {"version", "1.0.0"}};
    return skerry_test::make_zip(
        {{"fabric.mod.json", mod.dump()}, {"pad.bin", skerry_test::random_bytes(4096, seed)}});
}

// Builds a file entry whose size and digests are computed from the bytes given. The filename is
// the path's last part: "/data/SoDi/versions/s1/sodium.jar" gives "sodium.jar". The same path has
// to be served by the fake for the download to succeed.
Json modrinth_file(const std::string& path, const std::string& bytes) {
    return Json{{"url", "https://cdn.modrinth.com" + path},
                {"filename", stdfs::path(path).filename().string()},
                {"primary", true},
                {"size", bytes.size()},
                {"hashes", {{"sha1", digest::sha1_hex(bytes)}, {"sha512", digest::sha512_hex(bytes)}}}};
}

skerry_test::Reply json_reply(const Json& document) {
    return skerry_test::reply(200, document.dump(), "application/json");
}

// The manifest the vanilla base's fake publishes, listing its one version.
skerry_test::Reply manifest_reply(Home& h) {
    // The digest and the size below are taken over this exact text, so the indent of 2 matters:
    // the same document dumped with another indent would have a different sha1 and length.
    const std::string text = h.mini.version().dump(2);
    const Json entry{{"id", skerry_test::minecraft::kMiniVersion},
                     {"type", "release"},
                     {"releaseTime", "2020-10-29T15:49:37+00:00"},
                     {"url", "https://piston-meta.mojang.com/v1/packages/test/1.16.4.json"},
                     {"sha1", digest::sha1_hex(text)},
                     {"size", text.size()}};
    return json_reply(Json{{"versions", Json::array({entry})}});
}

// Each of these paths is used twice, in the url of a listing and as the route serving the file,
// and the two must agree.
const std::string kFabricApiJar = "/data/P7dR8mSH/versions/fa1/fabric-api-0.100.0+1.21.1.jar";
const std::string kSodiumJar = "/data/SoDi/versions/s1/sodium.jar";
const std::string kPackZip = "/data/CCCC/versions/r1/Faithful.zip";

// A row gives a name, the held path, its answer, the other routes and the call. The road must ask
// for the held path exactly once, since the cases check for a count of 1, and it must succeed once
// the answer is released. An empty arrange means the row adds no routes of its own to the fake.
const std::vector<Road> kRoads = {
    Road{"FabricApiVersionList", "/v2/project/fabric-api/version",
         [](Home&) {
             const std::string bytes = jar_of("fabric-api", 1);
             return json_reply(Json::array({Json{{"version_number", "0.100.0+1.21.1"},
                                                 {"game_versions", {kMc}},
                                                 {"loaders", {"fabric"}},
                                                 {"files", {modrinth_file(kFabricApiJar, bytes)}}}}));
         },
         [](Home& h) {
             // Same id and seed as in the listing above, so the body matches the digests given
             // there.
             h.fake.serve_text(kFabricApiJar, jar_of("fabric-api", 1), "application/java-archive");
         },
         [](Home& h) -> Result<void> {
             SKERRY_CHECK(skerryclient_lib::companion::ensure_fabric_api(h.game / "mods/fabric-api.jar",
                                                                         "0.100.0+1.21.1", kMc, "fabric"));
             return {};
         }},
    Road{"InstallManifest", kManifest, manifest_reply, [](Home&) {},
         [](Home& h) -> Result<void> {
             skerry_test::minecraft::EventLog events;
             // The id must be the one manifest_reply lists. This row and the next two hold the
             // same manifest and differ in the entry point that asks for it.
             return mc::install_version(events, h.game, skerry_test::minecraft::kMiniVersion);
         }},
    Road{"VersionManifest", kManifest, manifest_reply, [](Home&) {},
         [](Home&) -> Result<void> {
             SKERRY_CHECK(mc::version_manifest());
             return {};
         }},
    Road{"DownloadEstimate", kManifest, manifest_reply, [](Home&) {},
         [](Home& h) -> Result<void> {
             SKERRY_CHECK(mc::estimate_version_download_bytes(h.game, skerry_test::minecraft::kMiniVersion));
             return {};
         }},
    Road{"LoaderVersionList", "/v2/versions/loader/1.20.1",
         [](Home&) {
             return json_reply(Json::array({Json{{"loader", {{"version", "0.16.10"}}}}}));
         },
         [](Home& h) {
             // The version in this path is the one the held list offers, 0.16.10. The empty
             // libraries array leaves the profile with no libraries to fetch.
             h.fake.serve_json("/v2/versions/loader/1.20.1/0.16.10/profile/json",
                               Json{{"id", "fabric-loader-0.16.10-1.20.1"},
                                    {"inheritsFrom", "1.20.1"},
                                    {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                                    {"libraries", Json::array()}});
         },
         [](Home& h) -> Result<void> {
             // No loader version is passed, so it has to come from the held list. The size probe
             // in the next row names 0.16.10 and goes to the profile directly.
             SKERRY_CHECK(
                 skerryclient_lib::loaders::install(h.app, h.game, "1.20.1", "fabric", std::nullopt));
             return {};
         }},
    Road{"LoaderSizeProbe", "/v2/versions/loader/1.20.1/0.16.10/profile/json",
         [](Home&) { return skerry_test::reply(200, std::string(4096, 'p'), "application/json"); },
         [](Home&) {},
         [](Home& h) -> Result<void> {
             // The held answer is 4096 letters p, which is not JSON, so this road succeeds only as
             // long as it does not need the body parsed as a profile.
             SKERRY_CHECK(skerryclient_lib::loaders::estimate_download_bytes(h.game, "1.20.1", "fabric",
                                                                             std::string("0.16.10")));
             return {};
         }},
    Road{"JavaSizeProbe", "/v3/binary/latest/25/ga/mac/x64/jdk/hotspot/normal/eclipse",
         [](Home&) { return skerry_test::reply(200, std::string(4096, 'j'), "application/gzip"); },
         [](Home&) {},
         [](Home& h) -> Result<void> {
             // The 25 here is the same release number as in the held path. A different number
             // would ask for another path and never reach the gate.
             SKERRY_CHECK(skerryclient_lib::java::estimate_runtime_download_bytes(h.app, 25));
             return {};
         }},
    Road{"CompanionPatchCheck", "/api/v1/hud",
         [](Home&) {
             // With nothing available there is no patch to download, so the row arranges no
             // further routes.
             return json_reply(Json{{"available", false}});
         },
         [](Home&) {},
         [](Home& h) -> Result<void> {
             const skerryclient_lib::companion::CompanionTarget target{"t1",           kMc, "fabric",
                                                                       "skerryui.jar", "",  21};
             // This road takes the service's address as an argument, so the fake's base URL is
             // handed over here.
             SKERRY_CHECK(skerryclient_lib::companion::fetch_hosted_patch(h.app, target, h.fake.base_url()));
             return {};
         }},
    Road{"GameUiManifest", "/api/v1/hud/manifest",
         [](Home&) {
             // An empty target list names no files, so the manifest is the one answer this row has
             // to provide.
             return json_reply(Json{{"targets", Json::array()}});
         },
         [](Home&) {},
         [](Home& h) -> Result<void> {
             skerry_test::minecraft::EventLog events;
             SKERRY_CHECK(skerryclient_lib::companion::update_game_ui_startup(h.app, h.scratch / "resources",
                                                                              h.fake.base_url(), events));
             return {};
         }},
    Road{"ContentRelease", "/v2/version/r1",
         [](Home&) {
             // The ids r1 and CCCC match the install request below, and the bytes must be made
             // with the same length and seed as those served in arrange.
             return json_reply(
                 Json{{"id", "r1"},
                      {"project_id", "CCCC"},
                      {"version_number", "1.0"},
                      {"game_versions", {kMc}},
                      {"loaders", {"minecraft"}},
                      {"files", {modrinth_file(kPackZip, skerry_test::random_bytes(4096, 2))}}});
         },
         [](Home& h) {
             h.fake.serve_text(kPackZip, skerry_test::random_bytes(4096, 2), "application/zip");
             h.fake.serve_json("/v2/project/CCCC",
                               Json{{"id", "CCCC"}, {"slug", "faithful"}, {"title", "Faithful"}});
         },
         [](Home& h) -> Result<void> {
             // Naming version_id r1 ties the request to the held path /v2/version/r1. The project
             // document and the zip are answered by the routes above without a gate.
             SKERRY_CHECK(skerryclient_lib::content::install_modrinth(h.app, {.profile_id = "p1",
                                                                              .project_id = "CCCC",
                                                                              .slug = "faithful",
                                                                              .content_type = "resourcepack",
                                                                              .minecraft_version = kMc,
                                                                              .loader = std::nullopt,
                                                                              .world_name = std::nullopt,
                                                                              .replace = false,
                                                                              .version_id = "r1"}));
             return {};
         }},
    Road{"ModrinthReleaseLookup", "/v2/project/sodium/version",
         [](Home&) {
             const std::string bytes = jar_of("sodium", 3);
             return json_reply(Json::array({Json{{"id", "s1"},
                                                 {"project_id", "SoDi"},
                                                 {"version_number", "0.6.0"},
                                                 {"version_type", "release"},
                                                 {"game_versions", {kMc}},
                                                 {"loaders", {"fabric"}},
                                                 {"dependencies", Json::array()},
                                                 {"files", {modrinth_file(kSodiumJar, bytes)}}}}));
         },
         [](Home& h) { h.fake.serve_text(kSodiumJar, jar_of("sodium", 3), "application/java-archive"); },
         [](Home& h) -> Result<void> {
             SKERRY_TRY(client, skerryclient_lib::mods::modrinth_client());
             // The slug is the part of the held path that names the project,
             // /v2/project/sodium/version.
             const Json mod{{"slug", "sodium"}, {"name", "Sodium"}};
             return skerryclient_lib::mods::prefetch_quick_start_file(
                 client, h.app, h.game, mod, kMc, "fabric",
                 [](skerryclient_lib::mods::QuickStartPrefetchEvent) {});
         }},
    // The launch's preparation asks Fabric Meta for the newest loader when none is cached, then
    // starts the test game.
    Road{"LaunchFabricLoaderList", "/v2/versions/loader/1.21.4",
         [](Home&) {
             return json_reply(Json::array({Json{{"loader", {{"version", "0.16.10"}, {"stable", true}}}}}));
         },
         [](Home& h) {
             // The loader profile below inherits from 1.21.4, so that version is put into the game
             // directory before the launch is prepared.
             skerry_test::install_test_version(h.game, "1.21.4");
             h.fake.serve_json("/v2/versions/loader/1.21.4/0.16.10/profile/json",
                               Json{{"id", "fabric-loader-0.16.10-1.21.4"},
                                    {"inheritsFrom", "1.21.4"},
                                    {"mainClass", "TestGame"},
                                    {"arguments", {{"game", Json::array()}, {"jvm", Json::array()}}},
                                    {"libraries", Json::array()}});
         },
         [](Home& h) -> Result<void> {
             // Sets the loader's kind but no loader version, which leaves the version to the held
             // list.
             skerryclient_lib::launch::LaunchRequest r;
             r.game_dir = h.game;
             r.profile_dir = h.scratch / "profile";
             r.profile.id = "p";
             r.profile.version = "1.21.4";
             r.profile.mod_loader = "fabric";
             r.identity = {"Alex", "uuid", "0", "legacy"};
             r.memory_mb = 1024;
             r.java_path = "java";
             r.renderer = skerryclient_lib::launch::RendererAttempt::native();
             r.log_file = h.scratch / "logs/p.log";
             SKERRY_TRY(child, mc::prepare_and_spawn_version(r));
             auto status = child.wait();
             // A failed wait and a non-zero exit both fail the road, so success means that the
             // game really ran after the Resume, not just that its preparation returned.
             if (!status || status->code != 0) return skerryclient_lib::fail("the test game did not run");
             return {};
         }},
};

// Every service role the roads reach, pointed at one fake.
std::map<std::string, std::string> road_endpoints(const skerry_test::FakeServer& fake) {
    std::map<std::string, std::string> roles;
    // All eight roles share one base URL, so the fake's request list covers the different services
    // together. The checks that nothing more is asked depend on this. Only the path tells services
    // apart, so paths must not collide.
    for (const char* role : {"gameMeta", "libraries", "assets", "modrinthApi", "modrinthCdn", "adoptiumApi",
                             "controlPlane", "fabricMeta"})
        roles[role] = fake.base_url();
    return roles;
}

// Runs each case once per road. Member order matters: the server comes from mini_, the endpoints
// and home_ are built from it, and run_, whose work uses home_, is declared after them and so
// destroyed before them.
class RequestRoads : public ::testing::TestWithParam<Road> {
  protected:
    void SetUp() override {
        // Saved before the change below, since the tuning is shared beyond this fixture and
        // TearDown has to put it back.
        saved_ = ar::tuning();
        ar::set_tuning({.longest_limit = kLimit});
        ASSERT_TRUE(home_.app.ensure());
        GetParam().arrange(home_);
        // The handler holds its own share of the gate, because gate_ is destroyed before mini_ and
        // its server. The cases wait for the request to be counted while it is still blocked here,
        // before any answer exists.
        fake_.route("GET", GetParam().path, [this, gate = gate_](const skerry_test::RecordedRequest&) {
            gate->wait();
            return GetParam().answer(home_);
        });
        // A pause or cancel applies to work already running when it is pressed, so the transfer is
        // opened before a case can press either.
        tc::open();
        opened_ = true;
    }
    // The order lets a case that failed halfway still end. The road may be waiting at the gate or
    // in a pause, so both are released before the join, which would otherwise never return. The
    // transfer is closed and the tuning restored after the road has ended, as it runs under both.
    void TearDown() override {
        gate_->open();
        if (!opened_) return;
        tc::set_paused(false);
        run_.join();
        tc::close();
        ar::set_tuning(saved_);
    }

    void start() {
        run_.start([this] { return GetParam().run(home_); });
    }
    bool ended() const { return run_.ended(); }
    Result<void> finish() { return run_.finish(); }
    // Counts requests for the held path, including one still waiting for its answer.
    std::size_t asked() const { return fake_.count(GetParam().path); }

    skerry_test::minecraft::MiniInstall mini_;
    skerry_test::FakeServer& fake_ = mini_.server();
    skerry_test::EndpointsOverride endpoints_{road_endpoints(fake_)};
    Home home_{fake_, mini_};
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    skerry_test::RoadRun run_;
    ar::Tuning saved_;
    // Tells TearDown that there is a transfer to close. It stays false if SetUp stops at its
    // assertion.
    bool opened_ = false;
};

// Paused while its answer is on the way, the request ends as answered and the road holds after
// it: no limit runs out under the pause, nothing more is asked, and the Resume completes it.
TEST_P(RequestRoads, APauseInFlightLongerThanTheRequestLimitHoldsAfterTheAnswerAndTheResumeCompletes) {
    start();
    // Waiting for the request to reach the fake makes sure the pause lands in flight, not before
    // the road has asked.
    ASSERT_TRUE(eventually([&] { return asked() == 1; }));
    const auto asked_at = std::chrono::steady_clock::now();
    tc::set_paused(true);
    // The answer comes a moment into the pause, as from a slow server, well within the limit.
    std::this_thread::sleep_for(300ms);
    gate_->open();
    // Counted with the pause already set, so no request should be added to this number until the
    // Resume.
    const std::size_t requests = fake_.requests().size();
    // That is 2 s plus 1.5 s, so 3.5 s after the request was seen. A limit still counting under
    // the pause would have run out 1.5 s earlier and ended the road, which the next check would
    // catch.
    std::this_thread::sleep_until(asked_at + kLimit + 1500ms);  // a lower bound: longer proves the same
    EXPECT_FALSE(ended()) << "the road went on while paused";
    EXPECT_EQ(fake_.requests().size(), requests) << "the road asked for more while paused";
    tc::set_paused(false);
    auto r = finish();
    ASSERT_TRUE(r) << r.error().chain();
    // Still one request: the road continued from the answer it got before the pause and did not
    // ask again.
    EXPECT_EQ(asked(), 1u);
}

// Paused before the road begins, it asks nothing until the Resume.
TEST_P(RequestRoads, APauseBeforeTheRequestHoldsItUntilTheResume) {
    // With the gate open from the start, the pause is the one thing left that can hold the road.
    gate_->open();
    tc::set_paused(true);
    start();
    std::this_thread::sleep_for(500ms);  // a lower bound: longer proves the same
    EXPECT_EQ(asked(), 0u) << "the request went out while paused";
    EXPECT_FALSE(ended());
    tc::set_paused(false);
    auto r = finish();
    ASSERT_TRUE(r) << r.error().chain();
    EXPECT_EQ(asked(), 1u);
}

// A cancel while the answer is held ends the request without it.
TEST_P(RequestRoads, ACancelInFlightAnswersTransferCancelledWithoutTheAnswer) {
    start();
    ASSERT_TRUE(eventually([&] { return asked() == 1; }));
    tc::cancel();
    // The gate stays shut until TearDown, so the road has to end without its answer. The 30 s is a
    // generous upper bound that keeps a stuck road from hanging the case in finish.
    ASSERT_TRUE(eventually([&] { return ended(); }, 30s)) << "the cancel waited for the answer";
    auto r = run_.finish();
    ASSERT_FALSE(r);
    // The message matters because the 2 s limit could also end the held request. Only this text
    // shows that the cancel did it.
    EXPECT_EQ(r.error().message(), "Transfer cancelled") << r.error().chain();
}

// A cancel pressed while paused, as the answer comes, ends the road there.
TEST_P(RequestRoads, ACancelWhilePausedAnswersTransferCancelledAndAsksNothingMore) {
    start();
    ASSERT_TRUE(eventually([&] { return asked() == 1; }));
    // Paused before the gate opens, so the road cannot use the answer to move on to its next
    // request before the cancel.
    tc::set_paused(true);
    gate_->open();
    const std::size_t requests = fake_.requests().size();
    tc::cancel();
    // No Resume is given, so finish returns only if the cancel also releases a road waiting in the
    // pause.
    auto r = finish();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Transfer cancelled") << r.error().chain();
    EXPECT_EQ(fake_.requests().size(), requests);
}

// The generator puts the road's name at the end of the test's name in place of an index, as in
// JavaSizeProbe, so one road can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Each, RequestRoads, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

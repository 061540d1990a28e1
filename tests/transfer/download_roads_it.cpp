// Pause, Resume and Cancel on every road that downloads a file's body, each through its own entry
// point against one throttled loopback fake, case by case and in seeded presses. kRoads is the
// list of roads: a road missing there is missing from every case below.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <thread>
#include <tuple>
#include <type_traits>

#include "base/digest.hpp"
#include "base/text.hpp"
#include "content/download.hpp"
#include "content/leftovers.hpp"
#include "content/modpack.hpp"
#include "fakes/fake_server.hpp"
#include "loaders/install.hpp"
#include "loaders/installer_jar.hpp"
#include "loaders/loader_names.hpp"
#include "minecraft/asset_workers.hpp"
#include "minecraft/download.hpp"
#include "minecraft/mini_install.hpp"
#include "mods/modrinth_client.hpp"
#include "mods/modrinth_download.hpp"
#include "mods/quickstart.hpp"
#include "runtimes/companion.hpp"
#include "runtimes/companion_patch.hpp"
#include "runtimes/fabric_api.hpp"
#include "runtimes/java.hpp"
#include "runtimes/runtime_fixtures.hpp"
#include "runtimes/temurin.hpp"
#include "support/eventually.hpp"
#include "support/random_bytes.hpp"
#include "support/road_run.hpp"
#include "support/scratch_dir.hpp"
#include "support/zip_writer.hpp"
#include "transfer/body_download.hpp"
#include "transfer/transfer_control.hpp"

namespace {

namespace bd = skerryclient_lib::body_download;
namespace tc = skerryclient_lib::transfer_control;
namespace mc = skerryclient_lib::minecraft;
namespace stdfs = std::filesystem;
using skerryclient_lib::Json;
using skerryclient_lib::Result;
using namespace std::chrono_literals;
namespace digest = skerryclient_lib::digest;

constexpr std::size_t kBody = 3u << 20;
constexpr const char* kMc = "1.21.1";

using skerry_test::eventually;

std::string jar_of(const std::string& mod_id, std::size_t pad, unsigned seed) {
    const Json mod{{"schemaVersion", 1}, {"id", mod_id}, {"version", "1.0.0"}};
    return skerry_test::make_zip(
        {{"fabric.mod.json", mod.dump()}, {"pad.bin", skerry_test::random_bytes(pad, seed)}});
}

// One profile's folders, the launcher's folders and the fake every road reaches.
struct Home {
    explicit Home(skerry_test::FakeServer& server) : fake(server) {}
    skerry_test::ScratchDir scratch;
    skerryclient_lib::paths::AppPaths app = skerryclient_lib::paths::AppPaths::for_root(scratch / "root");
    // Under the launcher's data folder, where "Clear partial downloads" looks.
    stdfs::path game = app.data_dir / "game";
    skerry_test::FakeServer& fake;
    // The bytes the road's body carries, and what it delivered (for roads that answer bytes).
    std::string body;
    std::optional<std::string> answered;
    // What the road's landed check looks for where the bytes themselves are not kept.
    std::string marker;
};

struct Road {
    const char* name;
    // The fake's path of the body.
    std::string path;
    // Serves the body (and whatever the road asks before it); answers the body's bytes.
    std::function<std::string(Home&)> arrange;
    std::function<Result<void>(Home&)> run;
    // The bytes where the road put them, none when nothing is there.
    std::function<std::optional<std::string>(Home&)> landed;
    // Whether the road counts each byte in the transfer as it arrives, which shows when the
    // whole body has reached it.
    bool counts = false;
    // A file the road keeps on purpose after a cancel (relative to the launcher's temp folder).
    std::string kept_on_cancel{};
    // Why the road is not run here yet; every case then shows it as skipped.
    std::string gap{};
    // Another build of the body, of another size, for a server whose file changes mid-pause (the
    // road's own check refuses it unless the road has none). Random bytes when unset.
    std::function<std::string(Home&)> rebuild{};
    // Whether the road checks the bytes against a digest it was given before the download.
    bool verified = true;
};

std::optional<std::string> file_at(const stdfs::path& p) {
    std::error_code ec;
    if (!stdfs::is_regular_file(p, ec)) return std::nullopt;
    return skerry_test::read_file(p);
}

// Serves bytes as a file server does (ranges answered, an ETag per version).
void serve_body(skerry_test::FakeServer& fake, const std::string& path, std::string bytes) {
    fake.serve_body(path, std::move(bytes));
}

// A JDK archive whose runtime holds `modules` (which tells one build from another).
std::string jdk_archive(Home& h, std::string modules) {
    runtimes_test::TarGz archive;
    archive.macos_jdk("jdk-25.0.1+8", "25.0.1").file("jdk-25.0.1+8/Contents/Home/lib/modules", modules);
    const auto file = h.scratch / "served.tar.gz";
    archive.write(file);
    h.marker = std::move(modules);
    return skerry_test::read_file(file);
}

std::string fabric_profile(std::size_t padding, char pad = 'p') {
    // A launcher profile made large enough to pause in, still one that installs.
    const Json profile{{"id", "fabric-loader-0.16.10-1.20.1"},
                       {"inheritsFrom", "1.20.1"},
                       {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                       {"libraries", Json::array()},
                       {"padding", digest::sha256_hex("x") + std::string(padding, pad)}};
    return profile.dump();
}

std::string cdn(const std::string& path) {
    return "https://cdn.modrinth.com" + path;
}

Json modrinth_file(const std::string& path, const std::string& bytes) {
    return Json{{"url", cdn(path)},
                {"filename", stdfs::path(path).filename().string()},
                {"primary", true},
                {"size", bytes.size()},
                {"hashes", {{"sha1", digest::sha1_hex(bytes)}, {"sha512", digest::sha512_hex(bytes)}}}};
}

Road game_file(const char* name, std::string path, std::string dest) {
    return Road{name,
                path,
                [path](Home& h) {
                    std::string bytes = skerry_test::random_bytes(kBody, 1);
                    serve_body(h.fake, path, bytes);
                    return bytes;
                },
                [path, dest](Home& h) {
                    skerryclient_lib::http::Client client;
                    return mc::ensure_download_url(client, h.fake.url(path), digest::sha1_hex(h.body),
                                                   h.body.size(), h.game / dest);
                },
                [dest](Home& h) { return file_at(h.game / dest); },
                true};
}

Road release_file(const char* name, std::string path) {
    return Road{name, path,
                [path](Home& h) {
                    std::string bytes = skerry_test::random_bytes(kBody, 2);
                    serve_body(h.fake, path, bytes);
                    return bytes;
                },
                [path](Home& h) -> Result<void> {
                    SKERRY_TRY(bytes,
                               skerryclient_lib::content::download_release_file(modrinth_file(path, h.body)));
                    h.answered = std::move(bytes);
                    return {};
                },
                [](Home& h) { return h.answered; }};
}

constexpr const char* kForgeInstaller =
    "/net/minecraftforge/forge/1.16.4-35.1.4/forge-1.16.4-35.1.4-installer.jar";
const std::string kForgeProfile =
    R"({"id":"1.16.4-forge-35.1.4","inheritsFrom":"1.16.4","mainClass":"cpw.mods.Main"})";

// The test installer, grown by an entry of noise to a size a pause can land in.
std::string forge_installer() {
    const auto file =
        stdfs::temp_directory_path() / ("skerry-roads-installer-" + std::to_string(::getpid()) + ".jar");
    skerry_test::minecraft::write_zip(
        file, {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: Installer\r\n\r\n"},
               {"Installer.class", skerry_test::loaders::installer_class()},
               {"installer.properties", "mode=install\nid=1.16.4-forge-35.1.4\n"},
               {"version.json", kForgeProfile},
               {"noise.bin", skerry_test::random_bytes(kBody, 12)}});
    std::string bytes = skerry_test::read_file(file);
    stdfs::remove(file);
    return bytes;
}

const std::string kAssetHash = digest::sha1_hex(skerry_test::random_bytes(kBody, 3));
const std::string kJavaArchive = "/download/archive.tar.gz";
const std::string kJavaApi = "/v3/binary/latest/25/ga/mac/x64/jdk/hotspot/normal/eclipse";

const std::vector<Road> kRoads = {
    game_file("GameFile", "/v1/objects/0a/client.jar", "versions/1.21.1/1.21.1.jar"),
    game_file("Library", "/maven/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar",
              "libraries/org/lwjgl/lwjgl-3.3.3.jar"),
    Road{"Asset", "/" + kAssetHash.substr(0, 2) + "/" + kAssetHash,
         [](Home& h) {
             std::string bytes = skerry_test::random_bytes(kBody, 3);
             serve_body(h.fake, "/" + kAssetHash.substr(0, 2) + "/" + kAssetHash, bytes);
             return bytes;
         },
         [](Home& h) {
             return mc::download_assets({mc::AssetObject{kAssetHash, kBody}}, h.game, {});
         },
         [](Home& h) { return file_at(h.game / "assets/objects" / kAssetHash.substr(0, 2) / kAssetHash); },
         true},
    Road{"JavaArchive",
         kJavaArchive,
         [](Home& h) {
             std::string bytes = jdk_archive(h, skerry_test::random_bytes(kBody, 4));
             serve_body(h.fake, kJavaArchive, bytes);
             const std::string target = h.fake.url(kJavaArchive);
             h.fake.route("GET", kJavaApi, [target](const skerry_test::RecordedRequest&) {
                 auto r = skerry_test::reply(307, "");
                 r.headers.push_back({"Location", target});
                 return r;
             });
             return bytes;
         },
         [](Home& h) -> Result<void> {
             runtimes_test::EventLog log;
             SKERRY_CHECK(skerryclient_lib::commands::setup_java(log, h.app, 25, false));
             return {};
         },
         // The archive's bytes are unpacked; the runtime it holds stands for them.
         [](Home& h) -> std::optional<std::string> {
             const auto exe = skerryclient_lib::java::bundled_executable(h.app, 25);
             if (skerryclient_lib::java::probe_version(exe) != "25.0.1") return std::nullopt;
             if (file_at(exe.parent_path().parent_path() / "lib/modules") != h.marker) return std::nullopt;
             return h.body;
         },
         false,
         // The partial archive stays for the next attempt, which truncates it.
         "temurin-25-jdk.tar.gz.part",
         {},
         [](Home& h) { return jdk_archive(h, skerry_test::random_bytes(kBody + 200'000, 40)); },
         false},
    Road{"FabricApi", "/data/P7dR8mSH/versions/fa1/fabric-api-0.100.0+1.21.1.jar",
         [](Home& h) {
             const std::string path = "/data/P7dR8mSH/versions/fa1/fabric-api-0.100.0+1.21.1.jar";
             std::string bytes = jar_of("fabric-api", kBody, 5);
             serve_body(h.fake, path, bytes);
             Json release{{"version_number", "0.100.0+1.21.1"},
                          {"game_versions", {kMc}},
                          {"loaders", {"fabric"}},
                          {"files", {modrinth_file(path, bytes)}}};
             h.fake.serve_json("/v2/project/fabric-api/version", Json::array({release}));
             return bytes;
         },
         [](Home& h) -> Result<void> {
             SKERRY_CHECK(skerryclient_lib::companion::ensure_fabric_api(h.game / "mods/fabric-api.jar",
                                                                         "0.100.0+1.21.1", kMc, "fabric"));
             return {};
         },
         [](Home& h) { return file_at(h.game / "mods/fabric-api.jar"); }},
    Road{"CompanionPatch", "/files/patch.jar",
         [](Home& h) {
             std::string bytes = jar_of(std::string(skerryclient_lib::companion::kCompanionModId), kBody, 6);
             serve_body(h.fake, "/files/patch.jar", bytes);
             h.fake.serve_json("/api/v1/hud", Json{{"available", true},
                                                   {"sha256", digest::sha256_hex(bytes)},
                                                   {"downloadUrl", "/files/patch.jar"},
                                                   {"size", bytes.size()},
                                                   {"version", "2.0.0"}});
             return bytes;
         },
         [](Home& h) -> Result<void> {
             const skerryclient_lib::companion::CompanionTarget target{"t1",           kMc, "fabric",
                                                                       "skerryui.jar", "",  21};
             SKERRY_CHECK(skerryclient_lib::companion::fetch_hosted_patch(h.app, target, h.fake.base_url()));
             return {};
         },
         [](Home& h) {
             const skerryclient_lib::companion::CompanionTarget target{"t1",           kMc, "fabric",
                                                                       "skerryui.jar", "",  21};
             return file_at(skerryclient_lib::companion::installed_jar(h.app, target));
         },
         true},
    Road{"ModJar", "/data/AAAA/versions/v1/alpha.jar",
         [](Home& h) {
             std::string bytes = jar_of("alpha", kBody, 7);
             serve_body(h.fake, "/data/AAAA/versions/v1/alpha.jar", bytes);
             return bytes;
         },
         [](Home& h) -> Result<void> {
             SKERRY_TRY(client, skerryclient_lib::mods::modrinth_client());
             stdfs::create_directories(h.game / "mods");
             SKERRY_CHECK(skerryclient_lib::mods::download_modrinth_file(
                 client, modrinth_file("/data/AAAA/versions/v1/alpha.jar", h.body),
                 h.game / "mods/alpha.jar"));
             return {};
         },
         [](Home& h) { return file_at(h.game / "mods/alpha.jar"); }},
    // The loader client's one body road; the Forge and NeoForge installers take it too.
    Road{"LoaderProfile",
         "/v2/versions/loader/1.20.1/0.16.10/profile/json",
         [](Home& h) {
             std::string bytes = fabric_profile(kBody);
             serve_body(h.fake, "/v2/versions/loader/1.20.1/0.16.10/profile/json", bytes);
             return bytes;
         },
         [](Home& h) -> Result<void> {
             SKERRY_CHECK(skerryclient_lib::loaders::install(h.app, h.game, "1.20.1", "fabric",
                                                             std::string("0.16.10")));
             return {};
         },
         [](Home& h) {
             const std::string id = *skerryclient_lib::loaders::version_id("1.20.1", "fabric", "0.16.10");
             return file_at(h.game / "versions" / id / (id + ".json"));
         },
         true,
         {},
         {},
         // Nothing published checks a profile: a new one is taken whole.
         [](Home&) { return fabric_profile(kBody + 100'000, 'q'); },
         false},
    // After the vanilla base the fake serves, the installer comes through the loader client, is
    // checked against its ".sha1" and run by the machine's JDK; what it writes stands for its bytes.
    Road{"ForgeInstaller", kForgeInstaller,
         [](Home& h) {
             std::string bytes = forge_installer();
             serve_body(h.fake, kForgeInstaller, bytes);
             h.fake.serve_text(std::string(kForgeInstaller) + ".sha1", digest::sha1_hex(bytes));
             return bytes;
         },
         [](Home& h) -> Result<void> {
             SKERRY_CHECK(
                 skerryclient_lib::loaders::install(h.app, h.game, "1.16.4", "forge", std::string("35.1.4")));
             return {};
         },
         [](Home& h) -> std::optional<std::string> {
             if (file_at(h.game / "versions/1.16.4-forge-35.1.4/1.16.4-forge-35.1.4.json") != kForgeProfile)
                 return std::nullopt;
             return h.body;
         }},
    release_file("ContentFile", "/data/CCCC/versions/r1/Faithful.zip"),
    release_file("Mrpack", "/data/PaCk/versions/R1/cozy.mrpack"),
    Road{"ModpackIndexFile", "/data/files/1/held.jar",
         [](Home& h) {
             std::string bytes = jar_of("held", kBody, 8);
             serve_body(h.fake, "/data/files/1/held.jar", bytes);
             return bytes;
         },
         [](Home& h) -> Result<void> {
             Json entry = modrinth_file("/data/files/1/held.jar", h.body);
             Json file{{"path", "mods/held.jar"},
                       {"hashes", entry["hashes"]},
                       {"downloads", {entry["url"]}},
                       {"fileSize", h.body.size()},
                       {"env", {{"client", "required"}, {"server", "required"}}}};
             const Json index{{"formatVersion", 1},   {"game", "minecraft"},
                              {"versionId", "1.0.0"}, {"name", "Cozy"},
                              {"files", {file}},      {"dependencies", {{"minecraft", kMc}}}};
             const std::string pack = skerry_test::make_zip({{"modrinth.index.json", index.dump()}});
             stdfs::create_directories(h.game);
             SKERRY_CHECK(skerryclient_lib::content::import_modpack(h.game, pack, "cozy", std::nullopt, false,
                                                                    Json::object()));
             return {};
         },
         [](Home& h) { return file_at(h.game / "mods/held.jar"); }},
    Road{"QuickStartPrefetch", "/data/SoDi/versions/s1/sodium.jar",
         [](Home& h) {
             std::string bytes = jar_of("sodium", kBody, 9);
             serve_body(h.fake, "/data/SoDi/versions/s1/sodium.jar", bytes);
             Json release{{"id", "s1"},
                          {"project_id", "SoDi"},
                          {"version_number", "0.6.0"},
                          {"version_type", "release"},
                          {"game_versions", {kMc}},
                          {"loaders", {"fabric"}},
                          {"dependencies", Json::array()},
                          {"files", {modrinth_file("/data/SoDi/versions/s1/sodium.jar", bytes)}}};
             h.fake.serve_json("/v2/project/sodium/version", Json::array({release}));
             return bytes;
         },
         [](Home& h) -> Result<void> {
             SKERRY_TRY(client, skerryclient_lib::mods::modrinth_client());
             const Json mod{{"slug", "sodium"}, {"name", "Sodium"}};
             return skerryclient_lib::mods::prefetch_quick_start_file(
                 client, h.app, h.game, mod, kMc, "fabric",
                 [](skerryclient_lib::mods::QuickStartPrefetchEvent) {});
         },
         [](Home& h) { return file_at(h.game / "mods/sodium.jar"); }, true},
};

void PrintTo(const Road& road, std::ostream* os) {
    *os << road.name;
}

// Files under a folder whose names say they are part, staged or temporary files.
std::vector<std::string> leftovers(const stdfs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!stdfs::exists(dir, ec)) return out;
    for (const auto& e : stdfs::recursive_directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.find(".part") != std::string::npos || name.find("staging") != std::string::npos ||
            name.ends_with(".tmp") || name.ends_with(".tar.gz"))
            out.push_back(e.path().string());
    }
    return out;
}

// What a cancelled road left in the folders it writes to, but for the part it keeps on purpose.
std::vector<std::string> leftovers_of(const Road& road, const Home& home) {
    std::vector<std::string> out;
    for (const auto& dir : {home.game, home.app.runtimes_dir, home.app.temp_dir, home.app.components_dir}) {
        auto left = leftovers(dir);
        std::erase_if(left, [&](const std::string& p) {
            return !road.kept_on_cancel.empty() && p == (home.app.temp_dir / road.kept_on_cancel).string();
        });
        out.insert(out.end(), left.begin(), left.end());
    }
    return out;
}

// Every service role the roads reach, pointed at one fake.
std::map<std::string, std::string> road_endpoints(const skerry_test::FakeServer& fake) {
    std::map<std::string, std::string> roles;
    for (const char* role : {"gameMeta", "libraries", "forgeMaven", "modrinthApi", "modrinthCdn",
                             "fabricMaven", "assets", "adoptiumApi", "controlPlane", "fabricMeta"})
        roles[role] = fake.base_url();
    return roles;
}

// One road's run against the fake; `P` is the road, or the road and a case of it.
template <typename P>
class RoadCase : public ::testing::TestWithParam<P> {
  protected:
    const Road& road() const {
        if constexpr (std::is_same_v<P, Road>)
            return this->GetParam();
        else
            return std::get<0>(this->GetParam());
    }
    void SetUp() override {
        saved_ = bd::tuning();
        if (!road().gap.empty()) GTEST_SKIP() << road().name << ": " << road().gap;
        ASSERT_TRUE(home_.app.ensure());
        home_.body = road().arrange(home_);
        tc::open();
        opened_ = true;
    }
    void TearDown() override {
        if (!opened_) return;
        tc::set_paused(false);
        fake_.release(road().path);
        run_.join();
        tc::close();
        bd::set_tuning(saved_);
    }

    void throttle() { fake_.fault(road().path, {.trickle_bytes = 32 * 1024, .trickle_every = 4ms}); }
    void start() {
        run_.start([this] { return road().run(home_); });
    }
    bool ended() const { return run_.ended(); }
    Result<void> finish() { return run_.finish(); }
    std::size_t sent() const { return fake_.sent(road().path); }
    void expect_landed() {
        const auto got = road().landed(home_);
        ASSERT_TRUE(got.has_value()) << "nothing landed";
        EXPECT_TRUE(*got == home_.body) << "the bytes differ";
    }
    void expect_nothing_left() {
        EXPECT_FALSE(road().landed(home_).has_value());
        EXPECT_EQ(leftovers_of(road(), home_), std::vector<std::string>{});
    }
    // Pauses once some of the body is out, and waits until the fake stops sending.
    std::size_t pause_mid_body() {
        EXPECT_TRUE(eventually([&] { return sent() > kBody / 4; }));
        tc::set_paused(true);
        EXPECT_TRUE(skerry_test::comes_to_rest([&] { return sent(); }, 100ms)) << "the fake kept sending while paused";
        return sent();
    }

    // Its server serves the vanilla base a loader installs over, and every road's body beside it.
    skerry_test::minecraft::MiniInstall mini_;
    skerry_test::FakeServer& fake_ = mini_.server();
    skerry_test::EndpointsOverride endpoints_{road_endpoints(fake_)};
    Home home_{fake_};
    skerry_test::RoadRun run_;
    bd::Tuning saved_;
    bool opened_ = false;
};

class DownloadRoads : public RoadCase<Road> {};

TEST_P(DownloadRoads, APauseMidBodySendsNoMoreAndTheResumeCompletesTheFile) {
    throttle();
    start();
    const std::size_t stopped = pause_mid_body();
    EXPECT_LT(stopped, home_.body.size()) << "the whole body came while paused";
    EXPECT_FALSE(ended());
    const std::size_t requests = fake_.count(GetParam().path);
    tc::set_paused(false);
    auto r = finish();
    ASSERT_TRUE(r) << r.error().chain();
    expect_landed();
    // The pause ended its request; the Resume asked again.
    EXPECT_EQ(fake_.count(GetParam().path), requests + 1);
}

TEST_P(DownloadRoads, ACancelMidBodyAnswersAtOnceAndLeavesNothing) {
    throttle();
    start();
    ASSERT_TRUE(eventually([&] { return sent() > kBody / 4; }));
    tc::cancel();
    auto r = finish();
    ASSERT_FALSE(r);
    // Some roads put their own words over it (an asset's install); the cause is the cancel.
    EXPECT_TRUE(r.error().chain().ends_with("Transfer cancelled")) << r.error().chain();
    // Answered before the rest of the body could come.
    EXPECT_LT(sent(), home_.body.size());
    expect_nothing_left();
    EXPECT_EQ(fake_.count(GetParam().path), 1u);
}

TEST_P(DownloadRoads, APauseLongerThanTheStallLimitResumes) {
    bd::set_tuning({.stall_limit = 1s, .retry_step = saved_.retry_step});
    throttle();
    start();
    pause_mid_body();
    std::this_thread::sleep_for(2500ms);  // a lower bound: longer proves the same
    EXPECT_FALSE(ended());
    tc::set_paused(false);
    auto r = finish();
    ASSERT_TRUE(r) << r.error().chain();
    expect_landed();
}

TEST_P(DownloadRoads, APauseAtTheBodysLastBlockResumes) {
    fake_.fault(GetParam().path, {.hold_end = true, .times = 1});
    start();
    // The whole body is out; where the road counts its bytes, it has reached the road too.
    ASSERT_TRUE(eventually([&] {
        return sent() == home_.body.size() &&
               (!GetParam().counts || tc::status().downloaded >= home_.body.size());
    }));
    tc::set_paused(true);
    ASSERT_TRUE(eventually([&] { return fake_.hung_up(GetParam().path) == 1; }))
        << "the pause did not end the request";
    tc::set_paused(false);
    auto r = finish();
    ASSERT_TRUE(r) << r.error().chain();
    expect_landed();
}

TEST_P(DownloadRoads, ACancelWhilePausedAnswersAndLeavesNothing) {
    throttle();
    start();
    pause_mid_body();
    tc::cancel();
    auto r = finish();
    ASSERT_FALSE(r);
    // Some roads put their own words over it (an asset's install); the cause is the cancel.
    EXPECT_TRUE(r.error().chain().ends_with("Transfer cancelled")) << r.error().chain();
    expect_nothing_left();
    EXPECT_EQ(fake_.count(GetParam().path), 1u);
}

// "Clear partial downloads" while a download is paused leaves its part file (the download holds
// it), and the Resume completes the file.
TEST_P(DownloadRoads, APauseAClearOfPartialDownloadsAndAResumeCompleteTheFile) {
    throttle();
    start();
    pause_mid_body();
    skerryclient_lib::content::clear_partial_downloads(home_.app);
    tc::set_paused(false);
    auto r = finish();
    ASSERT_TRUE(r) << r.error().chain();
    expect_landed();
}

// What the server does while a road's download is paused.
enum class ServerAnswer { changed, other_offset, other_total, bare_416, whole_body, no_validators };
constexpr const char* kAnswerNames[] = {"ChangedWithANewETagAndSize", "A206FromAnotherOffset",
                                        "A206OfAnotherTotal",         "ABare416",
                                        "A200OfTheWholeBody",         "NoValidators"};

// The words of a road's own check refusing bytes that are not the ones it was told of.
bool refused_as_foreign(const std::string& chain) {
    const std::string text = skerryclient_lib::text::ascii_lower(chain);
    for (const char* words : {"checksum", "did not match", "mismatch", "verification failed"})
        if (text.find(words) != std::string::npos) return true;
    return false;
}

// A new version of a road's body: another build of its kind, or random bytes of another size.
std::string rebuilt(const Road& road, Home& home) {
    return road.rebuild ? road.rebuild(home) : skerry_test::random_bytes(kBody - 100'000, 41);
}

class DownloadRoadAnswers : public RoadCase<std::tuple<Road, ServerAnswer>> {
  protected:
    void SetUp() override {
        RoadCase::SetUp();
        if (std::get<1>(GetParam()) == ServerAnswer::no_validators && opened_)
            fake_.serve_body(road().path, home_.body, skerry_test::FakeServer::Validators::none);
    }
};

// Paused mid-body, the server answers the Resume as the case says: the road ends with the whole
// of one version of its file (the new build, when the road has nothing to refuse it by, or the
// old one), or with its own clear refusal of a build it was not told of; never with a mix.
TEST_P(DownloadRoadAnswers, TheResumeEndsWithOneVersionsBytesOrTheRoadsRefusal) {
    using RA = skerry_test::FakeServer::RangeAnswer;
    const ServerAnswer answer = std::get<1>(GetParam());
    throttle();
    start();
    pause_mid_body();
    switch (answer) {
        case ServerAnswer::changed: {
            std::string now = rebuilt(road(), home_);
            fake_.change_body(road().path, now);
            home_.body = std::move(now);
            break;
        }
        case ServerAnswer::other_offset:
            fake_.misanswer_range(road().path, RA::other_offset);
            break;
        case ServerAnswer::other_total:
            fake_.misanswer_range(road().path, RA::other_total);
            break;
        case ServerAnswer::bare_416:
            fake_.misanswer_range(road().path, RA::bare_416);
            break;
        case ServerAnswer::whole_body:
            fake_.misanswer_range(road().path, RA::whole_body);
            break;
        case ServerAnswer::no_validators:
            break;
    }
    tc::set_paused(false);
    auto r = finish();
    if (answer == ServerAnswer::changed && road().verified) {
        ASSERT_FALSE(r) << "the road took bytes its check should refuse";
        EXPECT_TRUE(refused_as_foreign(r.error().chain())) << r.error().chain();
        return;
    }
    ASSERT_TRUE(r) << r.error().chain();
    expect_landed();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, DownloadRoadAnswers,
    ::testing::Combine(::testing::ValuesIn(kRoads),
                       ::testing::Values(ServerAnswer::changed, ServerAnswer::other_offset,
                                         ServerAnswer::other_total, ServerAnswer::bare_416,
                                         ServerAnswer::whole_body, ServerAnswer::no_validators)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" +
               kAnswerNames[static_cast<int>(std::get<1>(info.param))];
    });

// A mod jar answered 429 first: its Retry-After wait is held by a pause and ended by a cancel.
class ModJarRateLimit : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home_.app.ensure());
        tc::open();
        stdfs::create_directories(home_.game / "mods");
    }
    void TearDown() override {
        tc::set_paused(false);
        run_.join();
        tc::close();
    }
    void serve(const std::string& retry_after) {
        auto asked = std::make_shared<std::atomic<int>>(0);
        fake_.route("GET", kPath, [asked, retry_after, bytes = body_](const skerry_test::RecordedRequest&) {
            if ((*asked)++ == 0) {
                auto r = skerry_test::reply(429, "slow down");
                r.headers = {{"Retry-After", retry_after}};
                return r;
            }
            return skerry_test::reply(200, bytes, "application/java-archive");
        });
    }
    void start() {
        run_.start([this] {
            auto client = skerryclient_lib::mods::modrinth_client(
                {.max_rate_limit_waits = 1, .max_rate_limit_wait = std::chrono::hours(1)});
            Result<void> r = client ? Result<void>{} : Result<void>(skerryclient_lib::fail("no client"));
            if (r) {
                auto got = skerryclient_lib::mods::download_modrinth_file(
                    *client, modrinth_file(kPath, body_), home_.game / "mods/alpha.jar");
                if (!got) r = skerryclient_lib::fail(std::move(got.error()));
            }
            return r;
        });
    }
    bool ended() const { return run_.ended(); }

    static constexpr const char* kPath = "/data/AAAA/versions/v1/alpha.jar";
    // Its server serves the vanilla base a loader installs over, and every road's body beside it.
    skerry_test::minecraft::MiniInstall mini_;
    skerry_test::FakeServer& fake_ = mini_.server();
    skerry_test::EndpointsOverride endpoints_{{{"gameMeta", fake_.base_url()},
                                               {"libraries", fake_.base_url()},
                                               {"forgeMaven", fake_.base_url()},
                                               {"modrinthApi", fake_.base_url()},
                                               {"modrinthCdn", fake_.base_url()}}};
    Home home_{fake_};
    std::string body_ = jar_of("alpha", 4096, 10);
    skerry_test::RoadRun run_;
};

TEST_F(ModJarRateLimit, APausedRetryAfterWaitAsksNothingUntilTheResume) {
    serve("1");
    const auto asked_at = std::chrono::steady_clock::now();
    start();
    ASSERT_TRUE(eventually([&] { return fake_.count(kPath) == 1; }));
    tc::set_paused(true);
    std::this_thread::sleep_until(asked_at + 1500ms);  // past the Retry-After; later proves the same
    EXPECT_EQ(fake_.count(kPath), 1u) << "the wait ran on while paused";
    EXPECT_FALSE(ended());
    tc::set_paused(false);
    auto r = run_.finish();
    ASSERT_TRUE(r) << r.error().chain();
    EXPECT_EQ(file_at(home_.game / "mods/alpha.jar"), body_);
    EXPECT_EQ(fake_.count(kPath), 2u);
}

TEST_F(ModJarRateLimit, ACancelEndsTheRetryAfterWait) {
    serve("3600");
    start();
    ASSERT_TRUE(eventually([&] { return fake_.count(kPath) == 1; }));
    tc::cancel();
    ASSERT_TRUE(eventually([&] { return ended(); })) << "the cancel was not heard in the wait";
    auto r = run_.finish();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Transfer cancelled");
    EXPECT_FALSE(file_at(home_.game / "mods/alpha.jar").has_value());
    EXPECT_EQ(fake_.count(kPath), 1u);
}

// The player's presses at seeded moments of each road: at the body's start, mid-body, at its last
// block, in a retry wait, and in the local phase after the last byte (a press that comes once the
// hold is let go). After each run: it ended as pressed, it left no pause or cancel behind, and
// work begun after it is neither held nor cancelled. SKERRY_PRESS_SEEDS=n runs more seeds,
// SKERRY_PRESS_SEED=n replays one.
TEST(DownloadPresses, SeededPressesOnEveryRoadEndAsPressedAndLeaveNoPauseOrCancelBehind) {
    enum class Moment { start, mid, last_block, retry_wait };
    const char* moment_names[] = {"body start", "mid-body", "last block", "retry wait"};
    int first = 1, count = 40;
    if (const char* n = std::getenv("SKERRY_PRESS_SEEDS")) count = std::max(1, std::atoi(n));
    if (const char* one = std::getenv("SKERRY_PRESS_SEED")) {
        first = std::atoi(one);
        count = 1;
    }
    for (int seed = first; seed < first + count; ++seed) {
        std::mt19937 random(static_cast<std::uint32_t>(seed));
        const Road& road = kRoads[random() % kRoads.size()];
        // Only mod jars try again after a failed answer.
        const bool retries = std::string(road.name) == "ModJar";
        const auto moment = static_cast<Moment>(random() % (retries ? 4 : 3));
        std::vector<std::string> steps;
        const auto trace = [&] {
            std::string out = "seed " + std::to_string(seed) + ", " + road.name + ", held at " +
                              moment_names[static_cast<int>(moment)] + ":";
            for (const auto& s : steps) out += " " + s + ";";
            return out;
        };

        if (!road.gap.empty()) continue;
        skerry_test::minecraft::MiniInstall mini;
        skerry_test::FakeServer& fake = mini.server();
        skerry_test::EndpointsOverride endpoints{road_endpoints(fake)};
        Home home{fake};
        ASSERT_TRUE(home.app.ensure());
        home.body = road.arrange(home);
        switch (moment) {
            case Moment::start:
                fake.fault(road.path, {.hold_at = 0, .times = 1});
                break;
            case Moment::mid:
                fake.fault(road.path, {.hold_at = home.body.size() / 2, .times = 1});
                break;
            case Moment::last_block:
                fake.fault(road.path, {.hold_end = true, .times = 1});
                break;
            case Moment::retry_wait:
                fake.fault(road.path, {.status = 503, .times = 1});
                break;
        }

        std::promise<Result<void>> outcome;
        auto answer = outcome.get_future();
        std::jthread worker([&] {
            tc::Work work(tc::Work::Kind::transfer);
            outcome.set_value(road.run(home));
        });
        const auto ended = [&] { return answer.wait_for(0s) == std::future_status::ready; };
        ASSERT_TRUE(eventually([&] {
            switch (moment) {
                case Moment::mid:
                    return fake.sent(road.path) >= home.body.size() / 2 || ended();
                case Moment::last_block:
                    return fake.sent(road.path) >= home.body.size() || ended();
                default:
                    return fake.count(road.path) >= 1 || ended();
            }
        })) << trace();

        bool released = moment == Moment::retry_wait;
        bool paused = false, cancelled = false, cancelled_while_held = false, resumed = false;
        // While paused the server may answer the Resume wrongly, or get a new build of the file,
        // and the player may clear partial downloads; drawn from their own sequence, so that the
        // presses of a seed stay what they were.
        std::mt19937 events(static_cast<std::uint32_t>(seed) * 7919u + 1u);
        const std::string old_body = home.body, old_marker = home.marker;
        std::optional<std::pair<std::string, std::string>> changed;  // the new build's body and marker
        int misanswers = 0;
        const auto server_event = [&] {
            using RA = skerry_test::FakeServer::RangeAnswer;
            switch (events() % 6) {
                case 0:
                    skerryclient_lib::content::clear_partial_downloads(home.app);
                    steps.push_back("Clear partial downloads");
                    break;
                case 1:
                    if (!changed) {
                        std::string now = rebuilt(road, home);
                        fake.change_body(road.path, now);
                        changed.emplace(std::move(now), home.marker);
                        home.marker = old_marker;
                        steps.push_back("new build");
                    }
                    break;
                case 2:
                case 3: {
                    const RA how = static_cast<RA>(events() % 4);
                    fake.misanswer_range(road.path, how);
                    ++misanswers;
                    steps.push_back("misanswer " + std::to_string(static_cast<int>(how)));
                    break;
                }
                default:
                    break;
            }
        };
        // Whether the road's bytes are those of one version.
        const auto landed_as = [&](const std::string& body, const std::string& marker) {
            home.body = body;
            home.marker = marker;
            const auto got = road.landed(home);
            return got && *got == body;
        };
        const int presses = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < presses; ++i) {
            if (!released && random() % 3 == 0) {
                fake.release(road.path);
                released = true;
                steps.push_back("release");
            }
            switch (random() % 3) {
                case 0:
                    tc::set_paused(true);
                    paused = true;
                    steps.push_back("Pause");
                    server_event();
                    break;
                case 1:
                    tc::set_paused(false);
                    // A pause may have ended the held request; the Resume's is not held.
                    resumed = resumed || paused;
                    paused = false;
                    steps.push_back("Resume");
                    break;
                default:
                    tc::cancel();
                    cancelled = true;
                    cancelled_while_held = cancelled_while_held || (!released && !resumed && !ended());
                    paused = false;
                    steps.push_back("Cancel");
                    break;
            }
            // The next press comes a moment later, somewhere in the road's work.
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 25));
        }
        if (!released) {
            fake.release(road.path);
            steps.push_back("release");
        }
        if (paused) {
            tc::set_paused(false);
            steps.push_back("Resume");
        }
        ASSERT_TRUE(eventually(ended)) << trace() << " the road never ended";
        worker.join();
        auto r = answer.get();
        if (cancelled_while_held) {
            ASSERT_FALSE(r) << trace() << " a Cancel pressed mid-body was not heard";
        }
        if (r) {
            ASSERT_TRUE(landed_as(old_body, old_marker) ||
                        (changed && landed_as(changed->first, changed->second)))
                << trace() << " completed without the bytes of one version";
        } else if (r.error().chain().ends_with("Transfer cancelled")) {
            ASSERT_TRUE(cancelled) << trace() << " failed: " << r.error().chain();
            ASSERT_FALSE(road.landed(home).has_value()) << trace() << " a cancelled road left its file";
            for (const auto& left : leftovers_of(road, home)) ADD_FAILURE() << trace() << " left " << left;
        } else {
            // A new build the road's check refuses, or a server that twice answered with
            // something else than the rest of the file.
            const bool refused = changed && road.verified && refused_as_foreign(r.error().chain());
            const bool unresumable =
                misanswers + (changed ? 1 : 0) >= 2 &&
                r.error().chain().find("Could not resume the download") != std::string::npos;
            ASSERT_TRUE(refused || unresumable) << trace() << " failed: " << r.error().chain();
            ASSERT_FALSE(landed_as(old_body, old_marker)) << trace() << " failed yet left its file";
        }
        const auto after = tc::status();
        ASSERT_FALSE(after.paused) << trace() << " a pause outlived its work";
        ASSERT_FALSE(after.cancelled) << trace() << " a cancel outlived its work";
        tc::Activity later;
        ASSERT_FALSE(tc::held()) << trace() << " later work is held";
        ASSERT_TRUE(tc::checkpoint()) << trace() << " later work is cancelled";
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, DownloadRoads, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

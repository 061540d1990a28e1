/*
 * Runs whole installs, and two game starts, against a small fake version and looks at what ends up
 * on disk, which requests the server saw and which progress events were sent. MiniInstall provides
 * the game folder, the server and the version document, and an EventLog collects the events. Tests
 * put faults on chosen URLs or edit and republish the document before calling install(). Pause and
 * cancel act through the shared transfer control, so a transfer is opened before an install and
 * closed after it.
 */
#include "minecraft/install.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "launch/prepare.hpp"
#include "minecraft/library_paths.hpp"
#include "minecraft/version_json.hpp"
#include "mini_install.hpp"
#include "transfer/transfer_control.hpp"

namespace mc = skerryclient_lib::minecraft;
namespace tc = skerryclient_lib::transfer_control;
namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using namespace skerry_test::minecraft;

namespace {

// Opening the walk with an error code makes a missing folder count as 0 instead of throwing.
std::size_t files_named(const stdfs::path& dir, std::string_view suffix) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(dir, ec); it != stdfs::recursive_directory_iterator(); ++it)
        if (it->path().string().ends_with(suffix)) ++n;
    return n;
}

// The parts of a progress event that the tests compare, with equality by member so that a full
// sequence can be checked at once.
struct Step {
    std::string stage, message;
    int percentage;
    bool operator==(const Step&) const = default;
};

// Also checks the name and version id of each event it converts, so a test that compares steps
// covers those too.
std::vector<Step> steps(const EventLog& log) {
    std::vector<Step> out;
    for (const auto& [name, p] : log.events) {
        EXPECT_EQ(name, "download-progress");
        EXPECT_EQ(p.at("versionId"), kMiniVersion);
        out.push_back({p.at("stage"), p.at("message"), p.at("percentage")});
    }
    return out;
}

class Install : public ::testing::Test {
protected:
    void SetUp() override { tc::open(); }
    void TearDown() override { tc::close(); }

    skerryclient_lib::Result<void> install(EventLog& log) { return mc::install_version(log, mini_.game_dir(), kMiniVersion); }
    // For tests that care about the outcome and the files but not about the events.
    skerryclient_lib::Result<void> install() {
        EventLog log;
        return install(log);
    }

    MiniInstall mini_;
};

TEST_F(Install, FullInstallPlacesEveryFileAndReportsEachStep) {
    EventLog log;
    auto r = install(log);
    ASSERT_TRUE(r) << r.error().chain();
    const auto& g = mini_.game_dir();
    EXPECT_EQ(read_file(g / "versions/1.16.4/1.16.4.jar"), read_fixture("mini-install/client.jar"));
    EXPECT_EQ(read_file(g / "libraries/com/atlauncher/test/1.0/test-1.0.jar"), read_fixture("mini-install/test-1.0.jar"));
    EXPECT_EQ(read_file(g / "assets/indexes/1.16.json"), read_fixture("mini-install/asset-index-1.16.json"));
    // Objects lie in folders named after the first two characters of their hash.
    for (const char* hash : {kObjectA, kObjectB})
        EXPECT_EQ(read_file(g / "assets/objects" / std::string(hash).substr(0, 2) / hash),
                  read_fixture(std::string("mini-install/objects/") + hash));
    for (const char* dir : {"versions", "libraries", "assets/indexes", "assets/objects", "natives"})
        EXPECT_TRUE(stdfs::is_directory(g / dir)) << dir;

    const auto natives = g / "cache/natives/1.16.4";
    EXPECT_EQ(read_file(natives / "liblwjgl.dylib"), "lwjgl native");
    EXPECT_EQ(read_file(natives / "sub/libopenal.dylib"), "openal native");
    // The exclusion is case-sensitive: META-INF is left out, while Meta-Inf is ordinary content
    // and stays.
    EXPECT_TRUE(stdfs::exists(natives / "Meta-Inf/kept.txt"));
    EXPECT_FALSE(stdfs::exists(natives / "META-INF"));
    EXPECT_FALSE(stdfs::exists(natives / "docs"));

    EXPECT_EQ(mini_.server().count(kWindowsUrlPath), 0u);
    EXPECT_EQ(files_named(g, ".skerryclient.part"), 0u);

    // The percentage starts at 10 and rises by 8 with each report, so the fifth shows 10 + 4 * 8 =
    // 42. The last two have fixed places at 98 and 100.
    const std::vector<Step> expected = {
        {"verifying", "Checking Minecraft client", 10},
        {"verifying", "Checking libraries", 18},
        {"verifying", "Checking libraries \u00b7 1/3", 26},
        {"verifying", "Checking assets", 34},
        {"downloading", "Downloading game assets \u00b7 2 files", 42},
        {"finalizing", "complete", 98},
        {"complete", "Minecraft 1.16.4 ready", 100},
    };
    EXPECT_EQ(steps(log), expected);
    // Read before TearDown closes the transfer.
    EXPECT_EQ(tc::status().downloaded, tc::status().total);
}

TEST_F(Install, LibraryReportsEveryTwentiethOfTheWholeList) {
    auto& libraries = mini_.version()["libraries"];
    const auto library = libraries[0];
    // The list becomes 100 copies of one library, each with its own name and path but the same
    // URL. The server therefore counts all their downloads under a single path.
    libraries = skerryclient_lib::Json::array();
    for (int i = 0; i < 100; ++i) {
        auto copy = library;
        copy["name"] = "com.atlauncher:test" + std::to_string(i) + ":1.0";
        copy["downloads"]["artifact"]["path"] = "com/atlauncher/test" + std::to_string(i) + "/1.0/test-1.0.jar";
        // Position 40 is one where a report falls due (41/100). A library ruled out for this
        // platform skips its report but keeps its place in the numbering.
        if (i == 40) copy["rules"] = skerryclient_lib::Json::parse(R"([{"action":"allow","os":{"name":"windows"}}])");
        libraries.push_back(copy);
    }
    mini_.publish();
    EventLog log;
    ASSERT_TRUE(install(log));
    std::vector<std::string> counts;
    // The prefix is 22 bytes long: 19 for "Checking libraries " with its space, 2 for the middle
    // dot in UTF-8 and 1 for the space after it.
    for (const auto& step : steps(log))
        if (step.message.starts_with("Checking libraries \u00b7 ")) counts.push_back(step.message.substr(22));
    EXPECT_EQ(counts, (std::vector<std::string>{"1/100", "21/100", "61/100", "81/100"}));
    // The 100 entries less the one that the rule excludes.
    EXPECT_EQ(mini_.server().count(kLibraryUrlPath), 99u);
    EXPECT_FALSE(stdfs::exists(mini_.game_dir() / "libraries/com/atlauncher/test40"));
}

TEST_F(Install, SecondInstallMakesNoRequest) {
    ASSERT_TRUE(install());
    mini_.server().clear_log();
    EventLog log;
    ASSERT_TRUE(install(log));
    EXPECT_TRUE(mini_.server().requests().empty());
    // There is no "Downloading game assets" step, as no object is missing. The steps before it
    // keep their percentages.
    const std::vector<Step> expected = {
        {"verifying", "Checking Minecraft client", 10},     {"verifying", "Checking libraries", 18},
        {"verifying", "Checking libraries \u00b7 1/3", 26}, {"verifying", "Checking assets", 34},
        {"finalizing", "complete", 98},                     {"complete", "Minecraft 1.16.4 ready", 100},
    };
    EXPECT_EQ(steps(log), expected);
    // The natives folder is rebuilt from the kept JAR.
    EXPECT_TRUE(stdfs::exists(mini_.game_dir() / "cache/natives/1.16.4/liblwjgl.dylib"));
}

TEST_F(Install, AVanillaStartFindsItsNativesFreshlyUnpacked) {
    ASSERT_TRUE(install());
    const auto natives = mini_.game_dir() / "cache/natives/1.16.4";
    // One stray file is added and one real file removed, so the test fails if the start merely
    // tops up the folder or leaves it alone.
    write_file(natives / "previous.dylib", "from the last run");
    std::filesystem::remove(natives / "liblwjgl.dylib");

    skerryclient_lib::launch::LaunchRequest r;
    r.game_dir = mini_.game_dir();
    r.profile_dir = mini_.game_dir() / "profiles/p";
    r.profile.id = "p";
    r.profile.version = kMiniVersion;
    r.identity = {"Alex", "uuid", "0", "legacy"};
    r.memory_mb = 1024;
    // A command that exits at once stands in for Java, so the preparation and the spawn run in
    // full without a game.
    r.java_path = "true";
    r.renderer = skerryclient_lib::launch::RendererAttempt::native();
    r.log_file = mini_.game_dir() / "logs/p.log";
    auto child = mc::prepare_and_spawn_version(r);
    ASSERT_TRUE(child) << child.error().chain();
    (void)child->wait();
    EXPECT_EQ(read_file(natives / "liblwjgl.dylib"), "lwjgl native");
    EXPECT_EQ(read_file(natives / "sub/libopenal.dylib"), "openal native");
    EXPECT_FALSE(stdfs::exists(natives / "previous.dylib"));
}

TEST_F(Install, AStartWithAnUnknownLoaderStopsBeforeAnyGameFileIsFetched) {
    skerryclient_lib::launch::LaunchRequest r;
    r.game_dir = mini_.game_dir();
    r.profile.id = "p";
    r.profile.version = kMiniVersion;
    // Given with a capital and expected in lower case in the message, so the name is normalised
    // before it is checked. The fields left unset do not matter, because the start stops first.
    r.profile.mod_loader = "Quilt";
    r.java_path = "true";
    r.log_file = mini_.game_dir() / "logs/p.log";
    auto child = mc::prepare_and_spawn_version(r);
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().message(), "Unsupported mod loader: quilt");
    EXPECT_EQ(mini_.server().count(kClientUrlPath), 0u);
    EXPECT_EQ(mini_.server().count(kLibraryUrlPath), 0u);
    EXPECT_EQ(mini_.server().count(kNativeUrlPath), 0u);
    for (const char* hash : {kObjectA, kObjectB}) EXPECT_EQ(mini_.server().count(object_url_path(hash)), 0u);
}

TEST_F(Install, TamperedFilesAreRefusedAndNeverPlaced) {
    // The bad object answers late: a failure stops only the downloads not yet started, and the good
    // one must have started (and finished) by then however loaded the machine is.
    mini_.server().fault(object_url_path(kObjectB), {.corrupt = true, .delay = std::chrono::milliseconds(500)});
    EventLog log;
    auto r = install(log);
    ASSERT_FALSE(r);
    // The outer error names the step and its cause names the file, so both levels are checked.
    EXPECT_EQ(r.error().message(), "A Minecraft asset failed to download");
    ASSERT_TRUE(r.error().cause());
    EXPECT_TRUE(r.error().cause()->message().starts_with("Download checksum did not match for "));
    EXPECT_NE(r.error().cause()->message().find(kObjectB), std::string::npos);
    EXPECT_FALSE(stdfs::exists(mc::asset_path(mini_.game_dir(), kObjectB)));
    // A failed install keeps the objects that did pass their check; a later run need not fetch
    // them again.
    EXPECT_TRUE(stdfs::exists(mc::asset_path(mini_.game_dir(), kObjectA)));
    EXPECT_EQ(files_named(mini_.game_dir(), ".skerryclient.part"), 0u);
    EXPECT_NE(log.events.back().second.at("stage"), "complete");

    // The second half moves the fault to the client. Its JAR has to be removed first, or the good
    // copy would be accepted and not requested. This error comes without a wrapper and names the
    // final path, although nothing may be placed there.
    mini_.server().clear_fault(object_url_path(kObjectB));
    mini_.server().fault(kClientUrlPath, {.corrupt = true});
    stdfs::remove(mini_.game_dir() / "versions/1.16.4/1.16.4.jar");
    r = install();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "Download checksum did not match for " + (mini_.game_dir() / "versions/1.16.4/1.16.4.jar").string());
    EXPECT_FALSE(stdfs::exists(mini_.game_dir() / "versions/1.16.4/1.16.4.jar"));
}

TEST_F(Install, PauseHoldsEveryRequestUntilResumed) {
    // Slow bodies keep the downloads running long enough for the pause to fall in the middle of
    // them.
    for (const char* hash : {kObjectA, kObjectB})
        mini_.server().fault(object_url_path(hash), {.trickle_bytes = 64, .trickle_every = 15ms, .times = 1});
    std::optional<skerryclient_lib::Result<void>> result;
    std::jthread worker([&] { result = install(); });
    while (mini_.server().count(object_url_path(kObjectA)) + mini_.server().count(object_url_path(kObjectB)) == 0)
        std::this_thread::sleep_for(5ms);
    tc::set_paused(true);
    // Gives requests already on their way time to reach the server's log. The count taken next is
    // the baseline for the half second that follows.
    std::this_thread::sleep_for(150ms);
    const auto held = mini_.server().requests().size();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(mini_.server().requests().size(), held) << "no request while paused";
    EXPECT_FALSE(result.has_value());
    tc::set_paused(false);
    worker.join();
    ASSERT_TRUE(result && *result) << result->error().chain();
    // The object has to be complete after the interruption, not cut short or joined wrongly at the
    // point of the pause.
    EXPECT_EQ(read_file(mc::asset_path(mini_.game_dir(), kObjectB)), read_fixture(std::string("mini-install/objects/") + kObjectB));
}

TEST_F(Install, CancelEndsTheInstallWithTheStepsMessage) {
    for (const char* hash : {kObjectA, kObjectB})
        mini_.server().fault(object_url_path(hash), {.trickle_bytes = 32, .trickle_every = 50ms});
    std::optional<skerryclient_lib::Result<void>> result;
    std::jthread worker([&] { result = install(); });
    // Libraries download beside the assets; once the natives are unpacked only assets are left.
    while (mini_.server().count(object_url_path(kObjectA)) + mini_.server().count(object_url_path(kObjectB)) < 2 ||
           !stdfs::exists(mc::natives_dir(mini_.game_dir(), kMiniVersion) / "liblwjgl.dylib"))
        std::this_thread::sleep_for(5ms);
    // Taken before the cancel, so the limit of two seconds covers the call and the worker's whole
    // way out.
    const auto started = std::chrono::steady_clock::now();
    tc::cancel();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    ASSERT_TRUE(result && !*result);
    // With only assets left to download, the cancel surfaces as the cause of the asset error and
    // not as the outer message.
    EXPECT_EQ(result->error().message(), "A Minecraft asset failed to download");
    EXPECT_EQ(result->error().cause()->message(), "Transfer cancelled");
    EXPECT_EQ(files_named(mini_.game_dir(), ".skerryclient.part"), 0u);

    // The cancelled transfer ends; the next one is cancelled on its own.
    tc::close();
    tc::open();
    mini_.server().fault(kClientUrlPath, {.trickle_bytes = 16, .trickle_every = 50ms});
    std::jthread second(tc::carried([&] { result = install(); }));
    while (mini_.server().count(kClientUrlPath) == 0) std::this_thread::sleep_for(5ms);
    tc::cancel();
    second.join();
    // Here the cancel arrives outside the asset step, so its message stands alone.
    EXPECT_EQ(result->error().message(), "Transfer cancelled");
}

TEST_F(Install, ManifestProblemsHaveTheirMessages) {
    // Dereferencing the unique_ptr gives an lvalue, which a non-const reference can bind to. The
    // log lives until the end of the full expression, hence for the whole call.
    auto r = mc::install_version(*std::make_unique<EventLog>(), mini_.game_dir(), "9.9");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Minecraft 9.9 was not found in Mojang's version manifest");

    // No version document has been cached so far, so each of these installs must ask for the
    // manifest. This fault applies once, which lets the next case get an answer again.
    mini_.server().fault("/mc/game/version_manifest_v2.json", {.status = 500, .times = 1});
    r = install();
    EXPECT_EQ(r.error().message(), "Mojang version manifest request failed");

    // Well-formed JSON with an object where the list of versions belongs.
    mini_.server().serve_text("/mc/game/version_manifest_v2.json", R"({"versions":{}})");
    r = install();
    EXPECT_EQ(r.error().message(), "Mojang returned an invalid version manifest");

    // A connection that breaks off is reported differently from an answer with an error status,
    // and the message also says that no cached copy could take its place.
    mini_.server().fault("/mc/game/version_manifest_v2.json", {.drop = true});
    r = install();
    EXPECT_EQ(r.error().message(), "Could not contact Mojang and this Minecraft version is not cached");
}

TEST_F(Install, UnreadableCachedVersionJsonIsFetchedAgain) {
    write_file(mini_.game_dir() / "versions/1.16.4/1.16.4.json", "{ not json");
    ASSERT_TRUE(install());
    // One manifest request shows that the broken copy was treated as absent; the check below shows
    // that it was replaced by a readable one.
    EXPECT_EQ(mini_.server().count("/mc/game/version_manifest_v2.json"), 1u);
    EXPECT_TRUE(mc::parse_version_json(read_file(mini_.game_dir() / "versions/1.16.4/1.16.4.json")));
}

TEST_F(Install, HostileVersionIdTouchesNothing) {
    // A path that climbs out, the parent folder itself, an id with a separator, and an empty id.
    for (const char* id : {"../escape", "..", "a/b", ""}) {
        // The game folder named here does not exist, so even creating a directory before the check
        // would show up below.
        auto r = mc::install_version(*std::make_unique<EventLog>(), mini_.game_dir() / "game", id);
        ASSERT_FALSE(r) << id;
        EXPECT_TRUE(r.error().message().starts_with("Invalid version id")) << r.error().message();
    }
    EXPECT_FALSE(stdfs::exists(mini_.game_dir() / "game"));
    EXPECT_TRUE(mini_.server().requests().empty());
}

// One damaged version document: how to damage it, how the error begins and where a write would
// have landed.
struct Hostile {
    const char* name;
    std::function<void(skerryclient_lib::Json&)> edit;
    const char* message_start;
    const char* escaped;  // where the hostile value points, relative to the game directory
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Hostile. It prints the case's name in place of the raw bytes of the struct.
void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

// Takes the transfer handling and install() from the plain fixture and adds the parameter.
class HostileDocument : public Install, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileDocument, RefusedBeforeAnythingIsWrittenInItsName) {
    // Edit first, then publish, so that the server hands out the damaged document.
    GetParam().edit(mini_.version());
    mini_.publish();
    auto r = install();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message().starts_with(GetParam().message_start)) << r.error().chain();
    // Normalising resolves the ".." parts in the text, so the path looked at is the place a write
    // would have reached, even if folders along the way do not exist.
    EXPECT_FALSE(stdfs::exists((mini_.game_dir() / GetParam().escaped).lexically_normal()));
    // Refused before the first game file was fetched.
    EXPECT_FALSE(stdfs::exists(mini_.game_dir() / "versions/1.16.4/1.16.4.jar"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileDocument,
    ::testing::Values(
        Hostile{"AssetIndexId", [](auto& v) { v["assetIndex"]["id"] = "../../escape"; }, "Invalid asset index id", "escape.json"},
        Hostile{"LibraryPath",
                [](auto& v) { v["libraries"][0]["downloads"]["artifact"]["path"] = "../../../escape.jar"; },
                "Unsafe library path", "../escape.jar"},
        Hostile{"LibraryCoordinate",
                [](auto& v) {
                    // Without the artifact entry the path has to be built from the coordinate, so
                    // this case reaches the check by a different route from the one before.
                    v["libraries"][0]["downloads"].erase("artifact");
                    v["libraries"][0]["name"] = "..:..:..";
                },
                "Unsafe library path", "libraries/../../../-...jar"}),
    [](const auto& info) { return info.param.name; });

TEST_F(Install, HostileAssetHashIsRefused) {
    const std::string index = R"({"objects":{"x":{"hash":"../../../../escape","size":4}}})";
    mini_.server().serve_text(kIndexUrlPath, index);
    // The digest is brought into line with the altered index. Otherwise the index could be refused
    // for its checksum and the check on the object hash would not be reached.
    mini_.version()["assetIndex"]["sha1"] = skerryclient_lib::digest::sha1_hex(index);
    mini_.publish();
    auto r = install();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Minecraft asset index could not be parsed");
    // The outer message speaks of the index as a whole; the reason is in the cause.
    EXPECT_NE(r.error().cause()->message().find("Invalid asset hash"), std::string::npos);
}

// Separate from the Install fixture because the natives archive differs per case and is passed to
// MiniInstall's constructor. The test therefore opens and closes the transfer itself.
class HostileNatives : public ::testing::TestWithParam<const char*> {};

TEST_P(HostileNatives, EntryLeavingTheFolderIsRefusedAndTheOldFolderKept) {
    tc::open();
    // A harmless entry is listed before the bad one, to show that the archive is refused as a
    // whole and not just from the bad entry on.
    MiniInstall mini({{"ok.dylib", "fine"}, {GetParam(), "escaped"}});
    write_file(mini.game_dir() / "cache/natives/1.16.4/previous.dylib", "from the last run");
    EventLog log;
    auto r = mc::install_version(log, mini.game_dir(), kMiniVersion);
    // Closed before the first ASSERT, which would leave the test early and keep the transfer open
    // for the next one.
    tc::close();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("unsafe entry"), std::string::npos) << r.error().message();
    // The folder from the last run must survive, so a refused archive may not clear it or unpack
    // into it.
    EXPECT_EQ(read_file(mini.game_dir() / "cache/natives/1.16.4/previous.dylib"), "from the last run");
    EXPECT_FALSE(stdfs::exists(mini.game_dir() / "cache/natives/1.16.4/ok.dylib"));
    // Two levels above cache/natives/1.16.4 is cache, where "../../escape.dylib" would land.
    // "sub/../../../escape.dylib" ends there too, since its first ".." merely cancels "sub".
    EXPECT_FALSE(stdfs::exists(mini.game_dir() / "cache/escape.dylib"));
    // The place the backslash form would reach if its backslashes were taken as separators.
    EXPECT_FALSE(stdfs::exists(mini.game_dir() / "cache/escape.dll"));
}

// Covers climbing with slashes, climbing with backslashes, an absolute path, and a climb hidden
// behind an ordinary folder name.
INSTANTIATE_TEST_SUITE_P(Entries, HostileNatives,
                         ::testing::Values("../../escape.dylib", "..\\..\\escape.dll", "/tmp/escape.dylib",
                                           "sub/../../../escape.dylib"));

}  // namespace

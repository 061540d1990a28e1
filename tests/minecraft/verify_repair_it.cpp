/*
 * Checks and repairs a small 1.16.4 install against a local test server, and confirms which files
 * each check counts, which it calls damaged and which a repair fetches again. The fixture installs
 * the version before each test. The test then damages files on disk or rewrites the version JSON,
 * and calls verify_version or repair_version. Both take the game folder and the version id, so
 * edits to mini_.version() matter only once they are dumped to the JSON file on disk. The version
 * JSON cases and the path-like id need no install and use an empty temporary folder instead.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <fmt/format.h>

#include "base/digest.hpp"
#include "minecraft/install.hpp"
#include "minecraft/library_paths.hpp"
#include "minecraft/repair.hpp"
#include "minecraft/verify.hpp"
#include "mini_install.hpp"
#include "transfer/transfer_control.hpp"

namespace mc = skerryclient_lib::minecraft;
namespace tc = skerryclient_lib::transfer_control;
namespace stdfs = std::filesystem;
using skerryclient_lib::Json;
using namespace skerry_test::minecraft;

namespace {

// version JSON, client JAR, library, native JAR, asset index, two objects
constexpr std::uint64_t kFiles = 7;

// Gathers the issue texts into a multiset, so tests don't depend on the order of the walk but
// still notice when the same kind appears twice, as "missing" does in the damage test.
std::multiset<std::string> issue_kinds(const Json& report) {
    std::multiset<std::string> kinds;
    for (const auto& i : report.at("issues")) kinds.insert(i.at("issue").get<std::string>());
    return kinds;
}

// Changes a file's bytes while its timestamps stay as they were. The times must be read before the
// write, because writing sets a new modification time. A failed ASSERT here leaves only this
// helper, not the calling test.
void keep_mtime_and_rewrite(const stdfs::path& file, const std::string& content) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    write_file(file, content);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Gives each test its own freshly installed game folder, so damage done by one test can't reach
// the next.
class VerifyRepair : public ::testing::Test {
protected:
    // The transfer control is opened before the install, which downloads through it. If the
    // install fails, the ASSERT makes gtest skip the test body, but TearDown still runs and closes
    // the control.
    void SetUp() override {
        tc::open();
        EventLog log;
        auto r = mc::install_version(log, mini_.game_dir(), kMiniVersion);
        ASSERT_TRUE(r) << r.error().chain();
    }
    void TearDown() override { tc::close(); }
    const stdfs::path& g() const { return mini_.game_dir(); }

    MiniInstall mini_;
};

TEST_F(VerifyRepair, IntactInstallIsPlayableAndTheSecondCheckTrustsStamps) {
    // The first check walks the whole install and leaves the stamp file in the cache folder. The
    // rewrite below relies on those stamps being there.
    Json report = mc::verify_version(g(), kMiniVersion);
    EXPECT_EQ(report.at("versionId"), kMiniVersion);
    EXPECT_EQ(report.at("totalFiles"), kFiles);
    EXPECT_EQ(report.at("verified"), kFiles);
    EXPECT_EQ(report.at("missing"), 0);
    EXPECT_EQ(report.at("corrupted"), 0);
    EXPECT_EQ(report.at("repaired"), 0);
    EXPECT_TRUE(report.at("issues").empty());
    EXPECT_TRUE(report.at("isPlayable"));
    EXPECT_TRUE(stdfs::exists(g() / "cache/verified-checksums-v1.json"));

    // Same size and time: trusted without reading, so the changed bytes go unnoticed.
    keep_mtime_and_rewrite(g() / "versions/1.16.4/1.16.4.jar", std::string(318, 'z'));
    // The JAR now holds 318 bytes of 'z', the size the version expects, under its old times. A
    // playable result therefore shows that the check compared stamps and didn't hash the file.
    EXPECT_TRUE(mc::verify_version(g(), kMiniVersion).at("isPlayable"));
}

TEST_F(VerifyRepair, DamageIsReportedAndRepaired) {
    // Four of the seven files are damaged in different ways: wrong bytes, two deletions and an
    // emptied file. The other three stay intact, to show that the repair leaves them alone.
    const auto jar = g() / "versions/1.16.4/1.16.4.jar";
    const auto library = g() / "libraries/com/atlauncher/test/1.0/test-1.0.jar";
    const auto object_a = mc::asset_path(g(), kObjectA);
    const auto object_b = mc::asset_path(g(), kObjectB);
    write_file(jar, std::string(318, 'z'));  // right size, wrong bytes (new time)
    stdfs::remove(library);
    stdfs::remove(object_a);
    write_file(object_b, "");

    // The two deleted files count as missing. The JAR and the emptied object count as corrupted,
    // which gives 2 and 2 while the total stays at 7.
    Json report = mc::verify_version(g(), kMiniVersion);
    EXPECT_EQ(report.at("totalFiles"), kFiles);
    EXPECT_EQ(report.at("missing"), 2);
    EXPECT_EQ(report.at("corrupted"), 2);
    EXPECT_FALSE(report.at("isPlayable"));
    EXPECT_EQ(issue_kinds(report), (std::multiset<std::string>{"checksum mismatch", "missing", "missing", "size mismatch"}));
    // Issues are matched by path, since their order isn't fixed here. A missing file has a null
    // actualSize, while an empty one reports 0, so the two cases can be told apart.
    for (const auto& issue : report.at("issues")) {
        if (issue.at("path") == jar.string()) {
            EXPECT_EQ(issue.at("actualSize"), 318);
            EXPECT_EQ(issue.at("expectedSize"), 318);
        } else if (issue.at("path") == library.string()) {
            EXPECT_TRUE(issue.at("actualSize").is_null());
            EXPECT_EQ(issue.at("expectedSize"), 313);
        } else if (issue.at("path") == object_b.string()) {
            EXPECT_EQ(issue.at("issue"), "size mismatch");
            EXPECT_EQ(issue.at("actualSize"), 0);
        }
    }

    // The install in SetUp also made requests, so the log is cleared first. The counts below then
    // cover the repair alone.
    mini_.server().clear_log();
    EventLog log;
    auto repaired = mc::repair_version(log, g(), kMiniVersion);
    ASSERT_TRUE(repaired) << repaired.error().chain();
    EXPECT_EQ(repaired->at("missing"), 0);
    EXPECT_EQ(repaired->at("corrupted"), 0);
    // "repaired" is the sum of both kinds of damage, 2 missing plus 2 corrupted, while "missing"
    // and "corrupted" describe the state after the repair and so drop to 0.
    EXPECT_EQ(repaired->at("repaired"), 4);
    EXPECT_TRUE(repaired->at("isPlayable"));
    EXPECT_EQ(read_file(jar), read_fixture("mini-install/client.jar"));
    // Only what was damaged was fetched again.
    EXPECT_EQ(mini_.server().count(kLibraryUrlPath), 1u);
    EXPECT_EQ(mini_.server().count(kIndexUrlPath), 0u);
    EXPECT_EQ(mini_.server().count(kNativeUrlPath), 0u);

    // Progress events are compared as a full ordered list, so an extra, absent or reordered
    // message fails the test, as does a changed percentage.
    std::vector<std::pair<std::string, int>> seen;
    for (const auto& [name, p] : log.events) {
        EXPECT_EQ(name, "download-progress");
        EXPECT_EQ(p.at("stage"), "repairing");
        seen.emplace_back(p.at("message"), p.at("percentage"));
    }
    // Only one library was deleted, so there is one numbered library message. The "2 files" are
    // the deleted object and the emptied one.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Checking Minecraft client", 15}, {"Checking libraries", 25}, {"Checking libraries \u00b7 1/3", 35},
        {"Checking assets", 45},          {"Downloading game assets \u00b7 2 files", 55}, {"complete", 100}};
    EXPECT_EQ(seen, expected);
}

// With an intact install the repair must not contact the server at all, yet it still ends with the
// "complete" event that a listener waits for.
TEST_F(VerifyRepair, NothingToRepairFetchesNothing) {
    mini_.server().clear_log();
    EventLog log;
    auto repaired = mc::repair_version(log, g(), kMiniVersion);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->at("repaired"), 0);
    EXPECT_TRUE(mini_.server().requests().empty());
    EXPECT_EQ(log.events.back().second.at("message"), "complete");
}

TEST_F(VerifyRepair, RepairThatCannotFetchFailsWithTheInstallMessage) {
    // Removing the JAR forces the repair to download something. Without that, the cancelled
    // transfer would never be noticed, because an intact install fetches nothing.
    stdfs::remove(g() / "versions/1.16.4/1.16.4.jar");
    tc::cancel();
    EventLog log;
    auto repaired = mc::repair_version(log, g(), kMiniVersion);
    ASSERT_FALSE(repaired);
    EXPECT_EQ(repaired.error().message(), "Transfer cancelled");
}

TEST_F(VerifyRepair, BrokenAssetIndexCountsOnce) {
    const auto index = g() / "assets/indexes/1.16.json";
    // Without a digest to compare, any non-empty file passes the file test; it must still parse.
    mini_.version()["assetIndex"]["sha1"] = "";
    // The check reads the version from disk, so the changed document has to be written back before
    // it takes effect.
    write_file(g() / "versions/1.16.4/1.16.4.json", mini_.version().dump());
    write_file(index, "not an index");
    Json report = mc::verify_version(g(), kMiniVersion);
    // An index that can't be parsed names no objects, so the two objects drop out of the total: 7
    // - 2 = 5. The index itself is the one corrupted file, which leaves 4 verified.
    EXPECT_EQ(report.at("totalFiles"), 5);
    EXPECT_EQ(report.at("verified"), 4);
    EXPECT_EQ(report.at("corrupted"), 1);
    EXPECT_EQ(issue_kinds(report), (std::multiset<std::string>{"invalid asset index"}));

    // Now the index parses, but its digest differs from the one in the version JSON. The issue
    // becomes a checksum mismatch, reported once.
    write_file(index, R"({"objects":{}})");
    mini_.version()["assetIndex"]["sha1"] = std::string(40, '0');
    write_file(g() / "versions/1.16.4/1.16.4.json", mini_.version().dump());
    report = mc::verify_version(g(), kMiniVersion);
    EXPECT_EQ(report.at("totalFiles"), 5);  // the objects are not counted
    EXPECT_EQ(issue_kinds(report), (std::multiset<std::string>{"checksum mismatch"}));
}

// A check reuses what it read of an index only while the version names that same index.
TEST_F(VerifyRepair, ACheckReadsAChangedAssetIndexAfresh) {
    // This first check reads the original index, so the later ones would show stale object counts
    // if its content were reused wrongly.
    ASSERT_EQ(mc::verify_version(g(), kMiniVersion).at("totalFiles"), kFiles);
    const auto index = g() / "assets/indexes/1.16.json";
    const auto json = g() / "versions/1.16.4/1.16.4.json";
    const std::string object = read_fixture(std::string("mini-install/objects/") + kObjectA);
    // Writes an index with one entry per character of names, then points the version JSON at it.
    // Passing "digest" means the real SHA-1 of the finished text; any other value is stored as
    // given. Each entry names the same object, which is already installed, so the file total
    // changes without new files.
    auto publish_index = [&](const std::string& names, const std::string& sha1) {
        std::string text = "{\"objects\":{";
        for (char name : names) {
            // The text starts out ending in '{', so the first entry gets no comma. Later entries
            // follow a '}' and do.
            if (text.back() != '{') text += ',';
            text += fmt::format(R"("{}":{{"hash":"{}","size":{}}})", name, kObjectA, object.size());
        }
        text += "}}";
        write_file(index, text);
        mini_.version()["assetIndex"]["sha1"] = sha1 == "digest" ? skerryclient_lib::digest::sha1_hex(text) : sha1;
        write_file(json, mini_.version().dump());
    };

    publish_index("a", "digest");
    Json report = mc::verify_version(g(), kMiniVersion);
    // Five files besides the objects plus one entry give 6.
    EXPECT_EQ(report.at("totalFiles"), kFiles - 1);
    EXPECT_TRUE(report.at("isPlayable"));

    // Without a digest nothing names the document, so it is read every time.
    publish_index("abc", "");
    // Entries are counted by name, not by hash: three names for one object give 5 + 3 = 8, and two
    // names give 7 below.
    EXPECT_EQ(mc::verify_version(g(), kMiniVersion).at("totalFiles"), kFiles + 1);
    publish_index("ab", "");
    EXPECT_EQ(mc::verify_version(g(), kMiniVersion).at("totalFiles"), kFiles);

    // The index changed under the digest the version names: a mismatch, not the old objects.
    publish_index("a", "digest");
    ASSERT_EQ(mc::verify_version(g(), kMiniVersion).at("totalFiles"), kFiles - 1);
    // Only the index is overwritten, so the version JSON still holds the digest of the "a" index
    // that has just been checked.
    write_file(index, R"({"objects":{}})");
    report = mc::verify_version(g(), kMiniVersion);
    EXPECT_EQ(report.at("totalFiles"), 5);
    EXPECT_EQ(issue_kinds(report), (std::multiset<std::string>{"checksum mismatch"}));
}

// One version JSON that can't be used, with the issue text it must produce. missing tells which of
// the two counters goes up.
struct BadJson {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    const char* kind;
    bool missing;
};

// Lets gtest print the case name in failure messages instead of the raw bytes of the struct.
void PrintTo(const BadJson& b, std::ostream* os) { *os << b.name; }

class VersionJsonProblem : public ::testing::TestWithParam<BadJson> {};

// When the version JSON is absent or unusable, nothing else can be listed. The total is therefore
// 1, with exactly one issue, and no stamp file is written.
TEST_P(VersionJsonProblem, EndsTheWalkAtOnce) {
    TempDir game;
    const auto json = game.path() / "versions/1.16.4/1.16.4.json";
    if (GetParam().content) write_file(json, *GetParam().content);
    Json report = mc::verify_version(game.path(), kMiniVersion);
    EXPECT_EQ(report.at("totalFiles"), 1);
    EXPECT_EQ(report.at("missing"), GetParam().missing ? 1 : 0);
    EXPECT_EQ(report.at("corrupted"), GetParam().missing ? 0 : 1);
    EXPECT_FALSE(report.at("isPlayable"));
    ASSERT_EQ(report.at("issues").size(), 1u);
    EXPECT_EQ(report.at("issues")[0].at("issue"), GetParam().kind);
    // An absent file has no size to compare, so this runs only for the cases that write one. The
    // empty case expects 0.
    if (GetParam().content) {
        EXPECT_EQ(report.at("issues")[0].at("actualSize"), GetParam().content->size());
    }
    EXPECT_FALSE(stdfs::exists(game.path() / "cache/verified-checksums-v1.json"));
}

// An absent file and an empty one are separate cases with different issue texts, and the last case
// is valid JSON that lacks "downloads". The lambda turns each name into the test's suffix, so
// names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, VersionJsonProblem,
                         ::testing::Values(BadJson{"Missing", std::nullopt, "missing", true},
                                           BadJson{"Empty", "", "empty", false},
                                           BadJson{"NoDownloads", R"({"mainClass":"M","assetIndex":{"id":"1","url":"u"}})",
                                                   "invalid version metadata", false}),
                         [](const auto& info) { return info.param.name; });

// An id that would climb out of the versions folder is reported as one missing file, and not even
// the cache folder is created.
TEST(Verify, HostileVersionIdReadsNothing) {
    TempDir game;
    Json report = mc::verify_version(game.path(), "../../etc");
    EXPECT_EQ(report.at("missing"), 1);
    EXPECT_FALSE(stdfs::exists(game.path() / "cache"));
}

}  // namespace

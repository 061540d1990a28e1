// Installing Modrinth mods with their dependencies against the loopback Modrinth fake: the files,
// the record, what is reused, and what a failed download leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/digest.hpp"
#include "fakes/modrinth_fake.hpp"
#include "mods/managed_record.hpp"
#include "mods/mod_install.hpp"
#include "mods/modrinth_download.hpp"
#include "mods_fixture.hpp"

namespace {

using namespace mods_test;
using skerry_test::fabric_jar;
using skerry_test::modrinth_project;
using skerry_test::modrinth_version;
namespace mods = skerryclient_lib::mods;
namespace tc = skerryclient_lib::transfer_control;

// Builds a dependency entry that names a project but no release: version_id is an explicit null,
// so the installer has to pick the release itself. Entries that pin a release are written out in
// the tests that need them.
Json required(const std::string& project_id) {
    return Json{{"dependency_type", "required"}, {"project_id", project_id}, {"version_id", nullptr}};
}

// GoogleTest builds a new fixture object for each test, so the fakes, their request logs and the
// profile start fresh and counts of requests can be compared exactly.
class ModInstall : public ModsHome {
  protected:
    // This override hides the base SetUp from GoogleTest, so the base one has to be called by
    // hand, and before the profile is made.
    void SetUp() override {
        ModsHome::SetUp();
        profile = make_profile();
    }

    // A project with one release whose jar is a Fabric mod of that id.
    Json add_mod(const std::string& project_id, const std::string& slug, const std::string& version_id,
                 const std::string& filename, Json deps = Json::array(), const std::string& mc = "1.21.1") {
        // The title is derived from the slug, so "alpha" gives "alpha title"; the record check
        // relies on that.
        modrinth.add_project(modrinth_project(project_id, slug, slug + " title"));
        // The version number is the id with "-num" added, so "va" becomes "va-num". Keeping the
        // two different shows a mix-up of id and number in the record. The returned document is
        // the one the fake serves, including its file URL.
        return modrinth.add_version(
            modrinth_version(version_id, project_id, version_id + "-num", filename, mc, "fabric", deps),
            fabric_jar(slug, version_id));
    }

    // Keeps the order of the array, so a test can check the order of installation as well as the
    // set of mods.
    std::vector<std::string> slugs_of(const Json& installed) {
        std::vector<std::string> out;
        for (const auto& e : installed) out.push_back(e["slug"].get<std::string>());
        return out;
    }

    // Gives the path part of the first file's URL, which is the key the fake CDN uses both for
    // counting requests and for injecting faults.
    std::string file_url_path(const Json& version) {
        return skerry_test::ModrinthFake::path_of(version["files"][0]["url"]);
    }

    // Must be declared before the override below, which is built from its roles. Members are
    // destroyed in reverse, so the override also ends while the fake is still alive.
    skerry_test::ModrinthFake modrinth;
    skerry_test::EndpointsOverride endpoints{modrinth.roles()};
    std::string profile;
};

TEST_F(ModInstall, DependencyChainWithACycleInstallsEachReleaseOnceDependenciesFirst) {
    // The optional project is really present in the fake, so its jar can be missing afterwards
    // only because optional dependencies are not followed, not because the lookup failed.
    add_mod("PA", "alpha", "va", "alpha.jar",
            Json::array({required("PB"), Json{{"dependency_type", "optional"}, {"project_id", "PO"}}}));
    add_mod("PB", "beta", "vb", "beta.jar", Json::array({required("PC")}));
    add_mod("PC", "gamma", "vc", "gamma.jar", Json::array({required("PA")}));
    add_mod("PO", "optional-one", "vo", "optional.jar");

    auto answer = mods::install_custom(paths, profile, "alpha", "1.21.1", "fabric", true);
    // An ASSERT ends the test here on failure, before the answer is dereferenced below. The
    // streamed error text is evaluated only in that failing case.
    ASSERT_TRUE(answer) << answer.error().chain();
    EXPECT_EQ((*answer)["success"], true);
    EXPECT_TRUE((*answer)["error"].is_null());
    // Alpha asks for beta, beta for gamma, and gamma for alpha again, which is already being
    // handled. Gamma therefore finishes first, then beta, then alpha.
    EXPECT_EQ(slugs_of((*answer)["installed"]), (std::vector<std::string>{"gamma", "beta", "alpha"}));
    EXPECT_TRUE(stdfs::exists(mods(profile) / "alpha.jar"));
    EXPECT_TRUE(stdfs::exists(mods(profile) / "gamma.jar"));
    EXPECT_FALSE(stdfs::exists(mods(profile) / "optional.jar"));

    // The record is the installed list, keys in byte order, written once.
    const std::string text = read_text(record(profile));
    Json stored = Json::parse(text);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored, (*answer)["installed"]);
    // Alpha is the last of three because its dependencies come before it; the size check above
    // guards this index.
    const Json& alpha = stored[2];
    EXPECT_EQ(alpha["provider"], "modrinth");
    EXPECT_EQ(alpha["source"], "modrinth");
    EXPECT_EQ(alpha["project_id"], "PA");
    EXPECT_EQ(alpha["name"], "alpha title");
    EXPECT_EQ(alpha["version"], "va-num");
    EXPECT_EQ(alpha["version_id"], "va");
    EXPECT_EQ(alpha["filename"], "alpha.jar");
    EXPECT_EQ(alpha["file_size"], stdfs::file_size(mods(profile) / "alpha.jar"));
    // The digest is computed again from the bytes on disk, so the record is compared with the
    // installed file and not with what the service announced.
    EXPECT_EQ(alpha["hashes"]["sha512"],
              skerryclient_lib::digest::sha512_hex(read_text(mods(profile) / "alpha.jar")));
    // Key order is checked on the raw text, since comparing parsed objects would not show it.
    // "file_size" sorts before "filename" because the underscore has a lower byte value than the
    // letter n.
    EXPECT_LT(text.find("\"file_size\""), text.find("\"filename\""));
    EXPECT_LT(text.find("\"filename\""), text.find("\"hashes\""));

    for (const auto& r : modrinth.api.requests())
        EXPECT_EQ(r.header("user-agent"), "SkerryClient/1.3.14 (contact: local launcher)");
    // This is the percent-encoded form of two JSON arrays, ["fabric"] and ["1.21.1"]. The first
    // request is thus already filtered by loader and game version.
    EXPECT_EQ(modrinth.api.requests().front().query,
              "loaders=%5B%22fabric%22%5D&game_versions=%5B%221.21.1%22%5D");
    // The version built here is only used for its URL, which is why the number, game version and
    // loader can stay empty. A count of one shows that the cycle back to alpha caused no second
    // download.
    EXPECT_EQ(modrinth.cdn.count(file_url_path(modrinth_version("va", "PA", "", "alpha.jar", "", ""))), 1u);
}

// One dependency pins an older beta, another asks for its newest: the tree keeps the first it met,
// and no second jar of beta is left in mods/ on no record (it would read as the player's).
TEST_F(ModInstall, AProjectTwiceInOneDependencyTreeLeavesOneJarTheRecordNames) {
    // Beta 2.0 is added first so that it leads the listing, and an unpinned request for beta would
    // pick it over 1.0.
    modrinth.add_project(modrinth_project("PB", "beta", "Beta"));
    modrinth.add_version(modrinth_version("vb2", "PB", "2.0", "beta-2.jar", "1.21.1", "fabric"),
                         fabric_jar("beta", "2.0"));
    modrinth.add_version(modrinth_version("vb1", "PB", "1.0", "beta-1.jar", "1.21.1", "fabric"),
                         fabric_jar("beta", "1.0"));
    // The pin gives only a version id and no project, so the installer can learn that this is beta
    // only from the version document itself.
    add_mod("PC", "gamma", "vc", "gamma.jar",
            Json::array({Json{{"dependency_type", "required"}, {"version_id", "vb1"}}}));
    // The order matters: gamma is resolved first and brings in beta 1.0 through its pin. When
    // alpha then asks for beta directly, the project is already settled and beta-2.jar must not
    // appear.
    add_mod("PA", "alpha", "va", "alpha.jar", Json::array({required("PC"), required("PB")}));

    auto answer = mods::install_custom(paths, profile, "alpha", "1.21.1", "fabric", true);
    ASSERT_TRUE(answer) << answer.error().chain();
    std::vector<std::string> jars;
    for (const auto& e : stdfs::directory_iterator(mods(profile))) jars.push_back(e.path().filename().string());
    // A directory iterator gives no promised order, so the names are sorted before they are
    // compared.
    std::sort(jars.begin(), jars.end());
    EXPECT_EQ(jars, (std::vector<std::string>{"alpha.jar", "beta-1.jar", "gamma.jar"}));
    Json stored = read_json_file(record(profile));
    std::vector<std::string> named;
    for (const auto& line : stored) named.push_back(line["filename"].get<std::string>());
    std::sort(named.begin(), named.end());
    // Comparing the two sorted lists checks both directions: no jar without a record entry, and no
    // entry without its jar.
    EXPECT_EQ(named, jars);
}

TEST_F(ModInstall, ASecondInstallReusesTheVerifiedFilesAndRewritesTheEntries) {
    add_mod("PB", "beta", "vb", "beta.jar");
    add_mod("PA", "alpha", "va", "alpha.jar", Json::array({required("PB")}));
    ASSERT_TRUE(mods::install_custom(paths, profile, "alpha", "1.21.1", "fabric", true));
    // Only CDN traffic is compared. The second run may still ask the API which releases to use,
    // but must not fetch a jar again.
    const auto cdn_before = modrinth.cdn.requests().size();
    auto again = mods::install_custom(paths, profile, "alpha", "1.21.1", "fabric", true);
    ASSERT_TRUE(again) << again.error().chain();
    EXPECT_EQ(modrinth.cdn.requests().size(), cdn_before);
    EXPECT_EQ(slugs_of((*again)["installed"]), (std::vector<std::string>{"beta", "alpha"}));
    // Two entries, not four: the second run replaces the entries of the same projects instead of
    // appending to them.
    EXPECT_EQ(read_json_file(record(profile)).size(), 2u);
}

TEST_F(ModInstall, WithoutDependenciesOnlyTheChosenReleaseIsInstalled) {
    // Beta is available in the fake, so its absence below comes from the false passed as the last
    // argument.
    add_mod("PB", "beta", "vb", "beta.jar");
    add_mod("PA", "alpha", "va", "alpha.jar", Json::array({required("PB")}));
    auto answer = mods::install_custom(paths, profile, "alpha", "1.21.1", "fabric", false);
    ASSERT_TRUE(answer);
    EXPECT_EQ(slugs_of((*answer)["installed"]), (std::vector<std::string>{"alpha"}));
    EXPECT_FALSE(stdfs::exists(mods(profile) / "beta.jar"));
}

TEST_F(ModInstall, ANewerReleaseReplacesTheOlderFileOfTheSameProject) {
    modrinth.add_project(modrinth_project("PA", "alpha", "Alpha"));
    modrinth.add_version(modrinth_version("v1", "PA", "1.0", "alpha-1.0.jar", "1.21.1", "fabric"),
                         fabric_jar("alpha", "1.0"));
    ASSERT_TRUE(mods::install_custom(paths, profile, "alpha", "1.21.1", "fabric", true));
    ASSERT_TRUE(stdfs::exists(mods(profile) / "alpha-1.0.jar"));

    // The service now lists 2.0 first.
    skerry_test::ModrinthFake newer;
    // From here installs talk to the second fake. The override is declared after the fake it
    // points to, so it is destroyed first.
    skerry_test::EndpointsOverride newer_endpoints(newer.roles());
    newer.add_project(modrinth_project("PA", "alpha", "Alpha"));
    newer.add_version(modrinth_version("v2", "PA", "2.0", "alpha-2.0.jar", "1.21.1", "fabric"),
                      fabric_jar("alpha", "2.0"));
    auto answer = mods::install_custom(paths, profile, "alpha", "1.21.1", "fabric", true);
    ASSERT_TRUE(answer) << answer.error().chain();
    // The two releases have different file names, so writing the new jar does not overwrite the
    // old one. It has to be removed as a separate step, or both versions would sit in mods/.
    EXPECT_FALSE(stdfs::exists(mods(profile) / "alpha-1.0.jar"));
    EXPECT_TRUE(stdfs::exists(mods(profile) / "alpha-2.0.jar"));
    Json stored = read_json_file(record(profile));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["version"], "2.0");
}

// Adds a string parameter to the fixture; the string names the kind of fault and is read through
// GetParam.
class FailedDownload : public ModInstall, public ::testing::WithParamInterface<std::string> {};

TEST_P(FailedDownload, LeavesTheOldFileAndTheRecordAsTheyWere) {
    modrinth.add_project(modrinth_project("PA", "alpha", "Alpha"));
    // Both releases use the name alpha.jar, so the failing download aims at the very path that
    // holds the working file.
    modrinth.add_version(modrinth_version("v1", "PA", "1.0", "alpha.jar", "1.21.1", "fabric"),
                         fabric_jar("alpha", "1.0"));
    ASSERT_TRUE(mods::install_custom(paths, profile, "alpha", "1.21.1", "fabric", true));
    // The bytes and the record text are kept from before the failure, so that even a rewrite with
    // equivalent content but different formatting would be noticed.
    const std::string old_bytes = read_text(mods(profile) / "alpha.jar");
    const std::string old_record = read_text(record(profile));

    skerry_test::ModrinthFake next;
    skerry_test::EndpointsOverride next_endpoints(next.roles());
    next.add_project(modrinth_project("PA", "alpha", "Alpha"));
    Json v2 = next.add_version(modrinth_version("v2", "PA", "2.0", "alpha.jar", "1.21.1", "fabric"),
                               fabric_jar("alpha", "2.0"));
    const std::string path = file_url_path(v2);
    const std::string fault = GetParam();
    // Exactly one of these matches. A parameter that matched none would leave the download
    // working, and the test would stop at the ASSERT_FALSE below.
    if (fault == "digest") next.cdn.fault(path, {.corrupt = true});
    if (fault == "404") next.cdn.fault(path, {.status = 404});
    if (fault == "drop") next.cdn.fault(path, {.drop = true});

    auto answer = mods::install_custom(paths, profile, "alpha", "1.21.1", "fabric", true);
    ASSERT_FALSE(answer);
    const std::string message = answer.error().message();
    if (fault == "digest") {
        EXPECT_EQ(message, "Checksum failed for " + (mods(profile) / "alpha.jar").string());
        EXPECT_EQ(next.cdn.count(path), 1u);  // a wrong digest is final
    } else {
        // Unlike a wrong digest, a 404 and a dropped connection are both retried, so the file is
        // requested three times before the install gives up.
        EXPECT_TRUE(message.starts_with("Could not download alpha.jar from Modrinth after 3 attempts: "))
            << message;
        EXPECT_EQ(next.cdn.count(path), 3u);
        if (fault == "404") {
            EXPECT_NE(message.find("HTTP status 404"), std::string::npos) << message;
        }
    }
    EXPECT_EQ(read_text(mods(profile) / "alpha.jar"), old_bytes);
    EXPECT_EQ(read_text(record(profile)), old_record);
    // Neither the partial download nor the set-aside copy of the old jar may remain next to the
    // mod after a failure.
    EXPECT_FALSE(stdfs::exists(mods(profile) / "alpha.jar.skerryclient.part"));
    EXPECT_FALSE(stdfs::exists(mods(profile) / "alpha.jar.skerryclient.previous"));
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedDownload, ::testing::Values("digest", "404", "drop"),
                         [](const auto& info) {
                             // Sets the last part of the test name: "404" becomes status404, while
                             // "digest" and "drop" are used as they are.
                             return info.param == "404" ? std::string("status404") : info.param;
                         });

TEST_F(ModInstall, ARateLimitedAnswerWaitsForItsRetryAfterAndGoesOn) {
    add_mod("PA", "alpha", "va", "alpha.jar");
    // One limited answer with a Retry-After of one second; the next request to the same path is
    // served normally.
    modrinth.rate_limit("/v2/project/alpha/version", 1, "1");
    const auto start = std::chrono::steady_clock::now();
    auto answer = mods::install_custom(paths, profile, "alpha", "1.21.1", "fabric", true);
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(answer) << answer.error().chain();
    // Two requests: the one that was limited and the one that succeeded after the wait.
    EXPECT_EQ(modrinth.api.count("/v2/project/alpha/version"), 2u);
    // The bound is slightly under the full second, so small timer differences do not fail the
    // test.
    EXPECT_GE(waited, std::chrono::milliseconds(950));
}

TEST_F(ModInstall, ALimitThatDoesNotLiftFailsAfterThreeWaits) {
    add_mod("PA", "alpha", "va", "alpha.jar");
    // Ten limited answers are more than the installer will sit through, and a Retry-After of zero
    // keeps the test quick.
    modrinth.rate_limit("/v2/project/alpha/version", 10, "0");
    auto answer = mods::install_custom(paths, profile, "alpha", "1.21.1", "fabric", true);
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().message().starts_with("HTTP status 429 for ")) << answer.error().message();
    // One first request plus three retries makes four.
    EXPECT_EQ(modrinth.api.count("/v2/project/alpha/version"), 4u);
}

TEST_F(ModInstall, ACancelDuringARateLimitWaitEndsTheInstall) {
    add_mod("PA", "alpha", "va", "alpha.jar");
    modrinth.rate_limit("/v2/project/alpha/version", 1, "30");
    // Opened before the thread starts, so the cancel is certain to come after the opening.
    tc::open();
    std::thread canceller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tc::cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    auto answer = mods::install_custom(paths, profile, "alpha", "1.21.1", "fabric", true);
    // Joined before any ASSERT can return, because destroying a thread that is still joinable ends
    // the whole process. Joining before the close also keeps the cancel from arriving after it.
    canceller.join();
    tc::close();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message(), "Transfer cancelled");
    // The service asked for 30 seconds, so finishing within 10 shows that the wait itself was
    // interrupted and not merely followed by a cancel check.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(ModInstall, TheFabricApiFallsBackToTheFabricMavenWhenTheCdnFails) {
    // The real Fabric API release document, served with our own jar.
    Json real = fixture_json("versions-fabric-api.json")[0];
    const std::string jar = fabric_jar("fabric-api", "0.141.6+1.21.11");
    modrinth.add_project(modrinth_project("P7dR8mSH", "fabric-api", "Fabric API"));
    Json served = modrinth.add_version(real, jar);
    modrinth.add_maven_file("fabric-api-0.141.6+1.21.11.jar", jar);
    // The fault stays in place for the rest of the test, so the second install below cannot get
    // the jar from the CDN either.
    modrinth.cdn.fault(file_url_path(served), {.status = 500});

    auto answer = mods::install_custom(paths, profile, "fabric-api", "1.21.11", "fabric", true);
    ASSERT_TRUE(answer) << answer.error().chain();
    // A single CDN request shows that the Maven is tried straight after the first failure, not
    // after all attempts at the CDN are used up.
    EXPECT_EQ(modrinth.cdn.count(file_url_path(served)), 1u);
    EXPECT_EQ(modrinth.maven.count(
                  "/net/fabricmc/fabric-api/fabric-api/0.141.6%2B1.21.11/fabric-api-0.141.6%2B1.21.11.jar"),
              1u);
    EXPECT_EQ(read_text(mods(profile) / "fabric-api-0.141.6+1.21.11.jar"), jar);

    // With the Maven failing too, the message names both sources.
    stdfs::remove(mods(profile) / "fabric-api-0.141.6+1.21.11.jar");
    modrinth.maven.fault(
        "/net/fabricmc/fabric-api/fabric-api/0.141.6%2B1.21.11/fabric-api-0.141.6%2B1.21.11.jar",
        {.status = 503});
    auto failed = mods::install_custom(paths, profile, "fabric-api", "1.21.11", "fabric", true);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(
        failed.error().message().starts_with("Could not download fabric-api-0.141.6+1.21.11.jar from "
                                             "Modrinth and Fabric Maven after 3 attempts: "))
        << failed.error().message();
}

TEST_F(ModInstall, TheRealChunkyReleasePullsInItsRequiredFabricApi) {
    // The documents are recorded ones, while the jars are generated here, so the dependency link
    // and file names come from real data without shipping the real mods.
    Json fabric_api = fixture_json("versions-fabric-api.json")[0];
    Json chunky = fixture_json("versions-chunky-fabric.json")[0];
    modrinth.add_project(modrinth_project("P7dR8mSH", "fabric-api", "Fabric API"));
    modrinth.add_project(modrinth_project("fALzjamp", "chunky", "Chunky"));
    modrinth.add_version(fabric_api, fabric_jar("fabric-api", "0.141.6+1.21.11"));
    modrinth.add_version(chunky, fabric_jar("chunky", "1.4.55"));
    auto answer = mods::install_custom(paths, profile, "chunky", "1.21.11", "fabric", true);
    ASSERT_TRUE(answer) << answer.error().chain();
    EXPECT_EQ(slugs_of((*answer)["installed"]), (std::vector<std::string>{"fabric-api", "chunky"}));
    EXPECT_TRUE(stdfs::exists(mods(profile) / "Chunky-Fabric-1.4.55.jar"));
}

TEST_F(ModInstall, AProjectTextStaysOnePathSegment) {
    auto answer = mods::install_custom(paths, profile, "a/../b?x", "1.21.1", "fabric", true);
    ASSERT_FALSE(answer);
    // Calling front() on an empty list is undefined, so the test has to stop here if no request
    // was made.
    ASSERT_FALSE(modrinth.api.requests().empty());
    // The slashes and the question mark are escaped, so the text cannot climb to another path or
    // start a query. The dots may stay, since they no longer form a segment of their own.
    EXPECT_EQ(modrinth.api.requests().front().path, "/v2/project/a%2F..%2Fb%3Fx/version");
    // The log is emptied so that the last check covers only the second call.
    modrinth.api.clear_log();
    // A lone ".." contains nothing that escaping would change, so it would remain a parent step in
    // the path. It is therefore refused before a request is sent.
    auto dots = mods::install_custom(paths, profile, "..", "1.21.1", "fabric", true);
    ASSERT_FALSE(dots);
    EXPECT_EQ(dots.error().message(), "Invalid Modrinth identifier: ..");
    EXPECT_TRUE(modrinth.api.requests().empty());
}

TEST_F(ModInstall, FileNamesFromTheServiceAreReducedToOneSafeComponent) {
    modrinth.add_project(modrinth_project("PA", "alpha", "Alpha"));
    // Only the last component of this name is kept, so the jar lands in mods/ as x.jar.
    Json v = modrinth_version("va", "PA", "1.0", "../x.jar", "1.21.1", "fabric");
    modrinth.add_version(v, fabric_jar("alpha", "1.0"));
    auto answer = mods::install_custom(paths, profile, "alpha", "1.21.1", "fabric", true);
    ASSERT_TRUE(answer) << answer.error().chain();
    EXPECT_TRUE(stdfs::exists(mods(profile) / "x.jar"));
    EXPECT_FALSE(stdfs::exists(game(profile) / "x.jar"));

    skerry_test::ModrinthFake other;
    skerry_test::EndpointsOverride other_endpoints(other.roles());
    other.add_project(modrinth_project("PB", "beta", "Beta"));
    // Here nothing usable is left after the reduction, so the install is refused instead of
    // inventing a name.
    other.add_version(modrinth_version("vb", "PB", "1.0", "..", "1.21.1", "fabric"),
                      fabric_jar("beta", "1.0"));
    auto refused = mods::install_custom(paths, profile, "beta", "1.21.1", "fabric", true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Unsafe Modrinth filename");
}

TEST_F(ModInstall, ReleaseRuleAndPinsFollowTheApiOrder) {
    modrinth.add_project(modrinth_project("PA", "alpha", "Alpha"));
    // The short strings stand where jar bytes would go; this test only selects releases and
    // downloads nothing.
    modrinth.add_version(
        modrinth_version("beta1", "PA", "2.0-beta", "a-b.jar", "1.21.1", "fabric", Json::array(), "beta"),
        "x");
    modrinth.add_version(modrinth_version("rel1", "PA", "1.9", "a-r.jar", "1.21.1", "fabric"), "y");
    modrinth.add_version(modrinth_version("rel0", "PA", "1.8", "a-0.jar", "1.21.1", "fabric"), "z");
    auto client = mods::modrinth_client();
    ASSERT_TRUE(client);
    // The beta is listed first but passed over in favour of a full release. Of the two releases,
    // 1.9 wins because it comes earlier in the listing.
    auto chosen = mods::select_modrinth_release(*client, "alpha", "1.21.1", "fabric");
    ASSERT_TRUE(chosen);
    EXPECT_EQ((*chosen)["id"], "rel1");
    auto none = mods::select_modrinth_release(*client, "alpha", "1.20.1", "fabric");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "alpha has no fabric build for Minecraft 1.20.1");
    // A pin is matched against the version number, so "1.8" finds rel0 although a newer release
    // exists.
    auto pinned = mods::find_pinned_version(*client, "alpha", "1.21.1", "fabric", "1.8");
    ASSERT_TRUE(pinned);
    EXPECT_EQ((*pinned)["id"], "rel0");
    // The number 2.0-beta does exist, so this failure shows that pins are compared with case.
    auto wrong_case = mods::find_pinned_version(*client, "alpha", "1.21.1", "fabric", "2.0-BETA");
    ASSERT_FALSE(wrong_case);
    EXPECT_EQ(wrong_case.error().message(),
              "Pinned alpha version 2.0-BETA is unavailable for fabric / Minecraft 1.21.1");
}

TEST_F(ModInstall, VersionIdInstallsCheckTheSelectedRelease) {
    modrinth.add_project(modrinth_project("PA", "alpha", "Alpha"));
    Json v = modrinth_version("va", "PA", "1.0", "alpha.jar", "1.21.1", "fabric");
    // Without a loaders list the release cannot be shown to fit, and it is then rejected rather
    // than assumed compatible, even though it was asked for by id.
    v.erase("loaders");
    modrinth.add_version(v, fabric_jar("alpha", "1.0"));
    auto client = mods::modrinth_client();
    ASSERT_TRUE(client);
    // An id of spaces only counts as missing and gets its own message.
    auto blank = mods::install_version_with_client(*client, paths, profile, "PA", "alpha", "1.21.1", "fabric",
                                                   "   ", true);
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message(), "A Modrinth version is required");
    auto no_loaders = mods::install_version_with_client(*client, paths, profile, "PA", "alpha", "1.21.1",
                                                        "fabric", "va", true);
    ASSERT_FALSE(no_loaders);
    EXPECT_EQ(no_loaders.error().message(), "Selected release is not compatible with the fabric loader");
}

TEST_F(ModInstall, AnUnresolvableRequiredDependencyFailsAndLeavesTheRecordAlone) {
    // The pinned id is unknown to the fake, so resolving it gives a 404. Alpha itself could be
    // installed, but the whole install fails and no record is created.
    add_mod("PA", "alpha", "va", "alpha.jar",
            Json::array({Json{{"dependency_type", "required"}, {"version_id", "missing-version"}}}));
    auto answer = mods::install_custom(paths, profile, "alpha", "1.21.1", "fabric", true);
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().message().find("HTTP status 404"), std::string::npos)
        << answer.error().message();
    EXPECT_FALSE(stdfs::exists(record(profile)));
}

TEST_F(ModInstall, AnEndlessDependencyChainIsRefusedInsteadOfFollowed) {
    // The chain is a few releases longer than the limit. The last one points to a project that was
    // never added, so if the limit did not apply first, the error would be a different one.
    const int length = mods::kMaxDependencyDepth + 5;
    for (int i = 0; i < length; ++i) {
        const std::string pid = "P" + std::to_string(i);
        add_mod(pid, "m" + std::to_string(i), "v" + std::to_string(i), "m" + std::to_string(i) + ".jar",
                Json::array({required("P" + std::to_string(i + 1))}));
    }
    auto answer = mods::install_custom(paths, profile, "m0", "1.21.1", "fabric", true);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message(), "Modrinth dependencies nest deeper than 64 releases");
    // No jar was requested although many releases had been looked up, so the dependency tree is
    // resolved in full before the first download starts.
    EXPECT_TRUE(modrinth.cdn.requests().empty());
}

TEST_F(ModInstall, ACancelledTransferStopsBeforeAnyRequest) {
    add_mod("PA", "alpha", "va", "alpha.jar");
    auto client = mods::modrinth_client();
    ASSERT_TRUE(client);
    // The transfer is cancelled before the download is called, so the very first check for
    // cancellation has to catch it.
    tc::open();
    tc::cancel();
    // The digest is a dummy; it is never compared because no bytes arrive.
    Json file =
        Json{{"url", "https://cdn.modrinth.com/data/PA/versions/va/alpha.jar"}, {"hashes", {{"sha1", "00"}}}};
    auto r = mods::download_modrinth_file(*client, file, mods(profile) / "alpha.jar");
    // Closed before the assertions, since a failing ASSERT returns at once and would otherwise
    // leave the cancelled transfer open for later tests.
    tc::close();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Transfer cancelled");
    EXPECT_EQ(modrinth.cdn.requests().size(), 0u);
}

}  // namespace

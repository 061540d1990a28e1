/*
 * Checks the table that gives each service role its base URL, and the overrides read from files
 * named in the environment. The table is shared by the whole process: load_from_environment
 * replaces it, and base, url, rewrite and ca_file read from it. The fixture therefore resets
 * variables and table around each test. Further tests cover failed loads, which must leave the
 * table alone, and readers running during reloads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "base/file_read.hpp"
#include "config/endpoints.hpp"
#include "support/scratch_dir.hpp"

namespace endpoints = skerryclient_lib::endpoints;

namespace {

// Points SKERRYCLIENT_ENDPOINTS / SKERRYCLIENT_CA_FILE at files of the test and puts both back after.
class Endpoints : public ::testing::Test {
protected:
    // Outlives TearDown, so the table is back to its defaults before the files it was loaded from
    // are removed.
    skerry_test::ScratchDir dir;

    void SetUp() override {
        ::unsetenv("SKERRYCLIENT_ENDPOINTS");
        ::unsetenv("SKERRYCLIENT_CA_FILE");
        // Unsetting the variables is not enough: the table keeps its last contents until it is
        // loaded again.
        ASSERT_TRUE(endpoints::load_from_environment());
    }
    void TearDown() override {
        ::unsetenv("SKERRYCLIENT_ENDPOINTS");
        ::unsetenv("SKERRYCLIENT_CA_FILE");
        (void)endpoints::load_from_environment();
    }

    // Writes the text to one fixed file name, points the variable at it and reloads. The result
    // goes back unchecked, because some tests expect a failure. The variable stays set until a
    // test or TearDown clears it.
    skerryclient_lib::Result<void> load(const std::string& file_text) {
        const auto file = dir.write("endpoints.json", file_text);
        ::setenv("SKERRYCLIENT_ENDPOINTS", file.c_str(), 1);
        return endpoints::load_from_environment();
    }
};

TEST_F(Endpoints, EveryRoleHasAnHttpsDefault) {
    // These names must exist; the table may hold more, since the check runs only from this list to
    // the table.
    const std::set<std::string> required = {
        "gameMeta",     "libraries",    "assets",         "fabricMeta",     "fabricMaven",       "forgeMaven",
        "forgePromotions", "neoforgeMaven", "modrinthApi", "modrinthCdn",   "adoptiumApi",       "microsoftLogin",
        "xboxUserAuth", "xboxXsts",     "minecraftServices", "sessionServer", "mojangApi",       "textures",
        "namemc",       "renderService", "controlPlane"};
    std::set<std::string> keys;
    // The maker's own services are set when the launcher is built, and may be left unset.
    const std::set<std::string> build_time = {"renderService", "controlPlane"};
    for (const auto& role : endpoints::roles()) {
        // insert reports false for a key that was already there, which catches two roles sharing a
        // name.
        EXPECT_TRUE(keys.insert(role.key).second) << "duplicate " << role.key;
        EXPECT_EQ(endpoints::base(role.key), role.base);
        if (build_time.contains(role.key) && role.base.empty()) {
            EXPECT_TRUE(role.default_hosts.empty()) << role.key;
            continue;
        }
        EXPECT_TRUE(role.base.starts_with("https://")) << role.key;
        // Paths given to url() begin with a slash, so a base ending in one would give a double
        // slash.
        EXPECT_FALSE(role.base.ends_with("/")) << role.key;
        EXPECT_FALSE(role.default_hosts.empty()) << role.key;
    }
    for (const auto& key : required) EXPECT_TRUE(keys.contains(key)) << key;
    EXPECT_EQ(endpoints::url("gameMeta", "/mc/game/version_manifest_v2.json"),
              "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json");
    EXPECT_EQ(endpoints::base("libraries"), "https://libraries.minecraft.net");
    EXPECT_EQ(endpoints::ca_file(), "");
}

// The browser checks point every role at loopback from their own list; a role missing there would
// send a devhost under test to the real service.
TEST(EndpointRoles, TheBrowserChecksListEveryRole) {
    auto script = skerryclient_lib::read_whole_file(std::filesystem::path(SKERRY_SOURCE_DIR) / "frontend/tests/e2e/endpoints.mjs");
    ASSERT_TRUE(script) << script.error().message();
    const auto start = script->find("ENDPOINT_ROLES = [");
    ASSERT_NE(start, std::string::npos);
    // Takes the text from the opening of the list to its first closing bracket. It is a plain text
    // search, so the list has to keep this spelling, and each role has to stand in double quotes.
    // The quotes also keep a key from matching inside a longer one.
    const std::string list = script->substr(start, script->find(']', start) - start);
    for (const auto& role : endpoints::roles())
        EXPECT_NE(list.find('"' + std::string(role.key) + '"'), std::string::npos) << role.key;
}

TEST_F(Endpoints, OverridesReplaceOriginAndPrefixThePath) {
    // The slash at the end of mirror/ is dropped, so joining it with /mc/x.json gives one slash.
    // An override may also use plain http.
    ASSERT_TRUE(load(R"({"gameMeta": "https://127.0.0.1:4443/mirror/", "textures": "http://localhost:8080"})"));
    EXPECT_EQ(endpoints::base("gameMeta"), "https://127.0.0.1:4443/mirror");
    EXPECT_EQ(endpoints::url("gameMeta", "/mc/x.json"), "https://127.0.0.1:4443/mirror/mc/x.json");
    EXPECT_EQ(endpoints::base("textures"), "http://localhost:8080");
    EXPECT_EQ(endpoints::base("libraries"), "https://libraries.minecraft.net");
}

TEST_F(Endpoints, RewritesUrlsOnTheDefaultHostsOfOverriddenRoles) {
    // One role can own several hosts: piston-meta, piston-data and launchermeta all move with
    // gameMeta. The whole host is compared, without regard to case or to the default port 443. A
    // longer name that merely begins with a known host stays as it is, and so does a URL where
    // that host stands before an @, since the real host follows it.
    ASSERT_TRUE(load(R"({"gameMeta": "https://127.0.0.1:4443/m", "textures": "https://127.0.0.1:5000"})"));
    const std::pair<std::string, std::string> cases[] = {
        {"https://piston-data.mojang.com/v1/objects/ab/client.jar", "https://127.0.0.1:4443/m/v1/objects/ab/client.jar"},
        {"https://launchermeta.mojang.com/v1/p?x=1#f", "https://127.0.0.1:4443/m/v1/p?x=1#f"},
        {"https://PISTON-META.mojang.com:443/a", "https://127.0.0.1:4443/m/a"},
        {"https://piston-meta.mojang.com", "https://127.0.0.1:4443/m"},
        {"http://textures.minecraft.net/texture/abc", "https://127.0.0.1:5000/texture/abc"},
        // Roles left alone, other hosts and look-alikes keep their URL.
        {"https://libraries.minecraft.net/a/b.jar", "https://libraries.minecraft.net/a/b.jar"},
        {"https://example.com/x", "https://example.com/x"},
        {"https://piston-meta.mojang.com.evil.test/x", "https://piston-meta.mojang.com.evil.test/x"},
        {"https://piston-meta.mojang.com@evil.test/x", "https://piston-meta.mojang.com@evil.test/x"},
        {"not a url", "not a url"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(endpoints::rewrite(in), want) << in;
}

TEST_F(Endpoints, BadOverrideFilesAreClearErrorsAndChangeNothing) {
    // A good override comes first, so the checks in the loop can show that a failed load keeps the
    // earlier table and does not fall back to the defaults.
    ASSERT_TRUE(load(R"({"modrinthApi": "https://127.0.0.1:1"})"));
    // The second text must appear in the error, so that the user can find the entry at fault: the
    // role for a bad key or value, the variable for broken JSON.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"gameMeat": "https://127.0.0.1:1"})", "gameMeat"},
        {R"({"assets": "ftp://127.0.0.1/x"})", "assets"},
        {R"({"assets": "127.0.0.1:8080"})", "assets"},
        {R"({"assets": "https://"})", "assets"},
        {R"({"assets": "https://h/x?q=1"})", "assets"},
        {R"({"assets": 5})", "assets"},
        {R"(["assets"])", "JSON object"},
        {R"({"assets": )", "SKERRYCLIENT_ENDPOINTS"},
    };
    for (const auto& [text, named] : cases) {
        auto loaded = load(text);
        ASSERT_FALSE(loaded) << text;
        EXPECT_NE(loaded.error().message().find(named), std::string::npos) << loaded.error().message();
        EXPECT_EQ(endpoints::base("modrinthApi"), "https://127.0.0.1:1") << text;
        EXPECT_EQ(endpoints::base("assets"), "https://resources.download.minecraft.net") << text;
    }
    ::setenv("SKERRYCLIENT_ENDPOINTS", (dir / "absent.json").c_str(), 1);
    // A variable that names an absent file is an error; the defaults are not used quietly in its
    // place.
    EXPECT_FALSE(endpoints::load_from_environment());
}

TEST_F(Endpoints, ReloadingReplacesEarlierOverrides) {
    ASSERT_TRUE(load(R"({"assets": "https://127.0.0.1:1"})"));
    ASSERT_TRUE(load(R"({"libraries": "https://127.0.0.1:2"})"));
    // The second file does not mention assets, so that role returns to its default: a load starts
    // from the defaults and does not add to the previous overrides.
    EXPECT_EQ(endpoints::base("assets"), "https://resources.download.minecraft.net");
    EXPECT_EQ(endpoints::base("libraries"), "https://127.0.0.1:2");
    ::unsetenv("SKERRYCLIENT_ENDPOINTS");
    ASSERT_TRUE(endpoints::load_from_environment());
    EXPECT_EQ(endpoints::base("libraries"), "https://libraries.minecraft.net");
}

TEST_F(Endpoints, CaFileMustExist) {
    const auto ca = dir.write("ca.pem", "pem");
    ::setenv("SKERRYCLIENT_CA_FILE", ca.c_str(), 1);
    ASSERT_TRUE(endpoints::load_from_environment());
    EXPECT_EQ(endpoints::ca_file(), ca.string());
    ::setenv("SKERRYCLIENT_CA_FILE", (dir / "missing.pem").c_str(), 1);
    auto loaded = endpoints::load_from_environment();
    ASSERT_FALSE(loaded);
    // The message names the variable, because that is the setting the user has to correct.
    EXPECT_NE(loaded.error().message().find("SKERRYCLIENT_CA_FILE"), std::string::npos);
}

TEST_F(Endpoints, ReadsStayWholeWhileReloading) {
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                // The two reads are separate calls and may fall on either side of a reload, so
                // each is checked alone against the old and the new value, and not against the
                // other.
                const std::string b = endpoints::base("assets");
                const std::string r = endpoints::rewrite("https://resources.download.minecraft.net/ab/abc");
                if (b != "https://resources.download.minecraft.net" && b != "https://127.0.0.1:7") ++torn;
                if (r != "https://resources.download.minecraft.net/ab/abc" && r != "https://127.0.0.1:7/ab/abc") ++torn;
            }
        });
    // Even rounds set the override and odd rounds clear it, so readers meet changes in both
    // directions. Round 99 is the last and leaves the defaults.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(load(i % 2 ? R"({})" : R"({"assets": "https://127.0.0.1:7"})"));
    stop = true;
    // Joined before the count is checked, so no reader can still add to it.
    for (auto& t : readers) t.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace

// NameMC: the weekly gallery from the site's page, skin textures through the browser-like client
// with curl as the fallback, and the other skin-manager fetches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "accounts/namemc.hpp"
#include "accounts_support.hpp"
#include "commands/command_fixture.hpp"
#include "identity_fake.hpp"

namespace {

using namespace accounts_test;
using commands_test::CommandTest;
using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

std::string hex_id(int i) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016x", 0xabc0000 + i);
    return buffer;
}

class NameMc : public CommandTest {
protected:
    IdentityFake fake;
};

TEST_F(NameMc, TheWeeklyPageGivesUpTo32RecordsInPageOrder) {
    std::string page = "<a href=\"/skin/ABCDEF0123456789\">x</a><a href='/skin/abcdef0123456789'></a>"
                       "<a href=\"/skin/1234567890abcdef99\"></a><a href=\"/skin/short\"></a>";
    for (int i = 0; i < 40; ++i) page += "<a href=\"https://namemc.com/skin/" + hex_id(i) + "\"></a>";
    fake.answer("GET", "/namemc/minecraft-skins/trending/weekly", 200, page, "text/html");
    auto answer = call("fetch_namemc_weekly_skins");
    ASSERT_TRUE(answer.ok) << answer.error();
    const Json records = answer.value();
    ASSERT_EQ(records.size(), 32u);
    EXPECT_EQ(records[0]["id"], "abcdef0123456789");
    EXPECT_EQ(records[1]["id"], "1234567890abcdef") << "the first 16 of a longer run";
    EXPECT_EQ(records[2]["id"], hex_id(0));
    const std::string image = fake.server.url("/img/i/abcdef0123456789.png");
    EXPECT_EQ(records[0], (Json{{"id", "abcdef0123456789"},
                                {"name", ""},
                                {"texture", image},
                                {"variant", "classic"},
                                {"sourceUrl", fake.server.url("/namemc/skin/abcdef0123456789")},
                                {"textureSourceUrl", image},
                                {"previewUrl", fake.server.url("/img/3d/skin/body.png") +
                                                   "?id=abcdef0123456789&model=classic&theta=30&phi=18&time=90&width=360&height=520"},
                                {"resolved", false}}));
    const auto request = fake.server.requests().front();
    EXPECT_EQ(request.header("user-agent"), skerryclient_lib::commands::kBrowserUserAgent);
    EXPECT_EQ(request.header("accept-language"), "en-US,en;q=0.9");
    EXPECT_EQ(request.header("cache-control"), "no-cache");
}

TEST_F(NameMc, APageWithoutSkinsEndsTheSearchAndAnUnreachableOriginMovesOn) {
    fake.answer("GET", "/namemc/minecraft-skins/trending/weekly", 200, "<html>nothing</html>", "text/html");
    fake.answer("GET", "/www/minecraft-skins/trending/weekly", 200, "/skin/0123456789abcdef", "text/html");
    EXPECT_EQ(call("fetch_namemc_weekly_skins").error(), "NameMC returned no weekly skin ids");
    EXPECT_EQ(fake.server.count("/www/minecraft-skins/trending/weekly"), 0u);

    fake.answer("GET", "/namemc/minecraft-skins/trending/weekly", 503, "down", "text/html");
    auto answer = call("fetch_namemc_weekly_skins");
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value()[0]["id"], "0123456789abcdef");
    // The client and then curl were turned away by the main origin, with its root as the referer.
    std::size_t curl_tries = 0;
    for (const auto& r : fake.server.requests())
        if (r.path == "/namemc/minecraft-skins/trending/weekly" && r.header("referer") == fake.server.url("/")) ++curl_tries;
    EXPECT_GE(curl_tries, 1u);

    fake.answer("GET", "/www/minecraft-skins/trending/weekly", 404, "", "text/html");
    fake.answer("GET", "/en/minecraft-skins/trending/weekly", 404, "", "text/html");
    EXPECT_EQ(call("fetch_namemc_weekly_skins").error(), "Could not load NameMC weekly trending skins");
}

TEST_F(NameMc, ATurnedAwayTextureComesThroughCurlWithThePageAsReferer) {
    const std::string id = "0123456789abcdef";
    const std::string png = fixture("skin_64x32.png");
    fake.server.route("GET", "/img/i/" + id + ".png", [png](const skerry_test::RecordedRequest& r) {
        // The client sends the fetch metadata headers; curl does not.
        if (r.header("sec-fetch-dest") == "image") return skerry_test::reply(403, "no bots");
        return skerry_test::reply(200, png, "image/png");
    });
    auto answer = call("fetch_remote_bytes", {{"url", fake.server.url("/img/i/" + id + ".png?size=1")}});
    ASSERT_TRUE(answer.ok) << answer.error();
    ASSERT_EQ(answer.value().size(), png.size());
    EXPECT_EQ(answer.value()[0], 137);
    const std::string page = fake.server.url("/namemc/skin/" + id);
    EXPECT_EQ(fake.server.count("/namemc/skin/" + id), 1u) << "the warm-up request";
    bool curl_with_referer = false;
    for (const auto& r : fake.server.requests()) {
        if (r.path != "/img/i/" + id + ".png") continue;
        if (r.header("sec-fetch-dest") == "image") {
            EXPECT_EQ(r.header("referer"), page);
            EXPECT_EQ(r.header("origin"), fake.server.base_url());
            EXPECT_EQ(r.header("sec-fetch-site"), "same-site");
        } else {
            curl_with_referer = r.header("referer") == page;
        }
    }
    EXPECT_TRUE(curl_with_referer);

    fake.server.serve_text("/img/i/fedcba9876543210.png", fixture("skin_128x128.png"), "image/png");
    EXPECT_EQ(call("fetch_remote_bytes", {{"url", fake.server.url("/img/i/fedcba9876543210.png")}}).error(),
              "NameMC skin texture could not be downloaded");
}

TEST_F(NameMc, OtherRemoteFilesAreFetchedPlainlyOverHttpsOnly) {
    fake.server.serve_text("/img/i/0123456789abcde.png", "fifteen", "image/png");
    fake.server.serve_text("/empty", "", "text/plain");
    auto plain = call("fetch_remote_bytes", {{"url", fake.server.url("/img/i/0123456789abcde.png")}});
    ASSERT_TRUE(plain.ok) << plain.error();
    EXPECT_EQ(plain.value().size(), 7u);
    EXPECT_EQ(fake.server.requests().back().header("user-agent"), "SkerryClient/1.3.14");
    EXPECT_EQ(call("fetch_remote_bytes", {{"url", fake.server.url("/empty")}}).text, "[]");
    EXPECT_EQ(call("fetch_remote_bytes", {{"url", fake.server.url("/missing")}}).error(),
              "HTTP status client error (404 Not Found) for url (" + fake.server.url("/missing") + ")");
    for (const char* refused : {"http://example.com/x.png", "ftp://example.com/x.png"})
        EXPECT_EQ(call("fetch_remote_bytes", {{"url", refused}}).error(), "Remote files must use HTTPS");
    EXPECT_FALSE(call("fetch_remote_bytes", {{"url", "/relative"}}).ok);
}

TEST(CurlArguments, FollowTheFixedListWithAnOptionalReferer) {
    using skerryclient_lib::commands::curl_arguments;
    const auto without = curl_arguments("https://x/", std::nullopt);
    ASSERT_EQ(without.size(), 18u);
    EXPECT_EQ(without[16], "Cache-Control: no-cache");
    EXPECT_EQ(without[17], "https://x/");
    const auto with = curl_arguments("https://x/", std::string("https://r/"));
    ASSERT_EQ(with.size(), 20u);
    EXPECT_EQ(with[17], "--referer");
    EXPECT_EQ(with[18], "https://r/");
}

class SkinLoaderCache : public CommandTest {
protected:
    stdfs::path skins() { return state->paths.cache_dir / "skins"; }
};

TEST_F(SkinLoaderCache, IsEmptiedAndMadeAgain) {
    stdfs::create_directories(skins() / "sub");
    std::ofstream(skins() / "sub" / "a.png") << "x";
    ASSERT_TRUE(call("clear_skin_loader_cache").ok);
    EXPECT_TRUE(stdfs::is_directory(skins()));
    EXPECT_TRUE(stdfs::is_empty(skins()));
    stdfs::remove(skins());
    EXPECT_EQ(call("clear_skin_loader_cache").text, "null");
    EXPECT_TRUE(stdfs::is_directory(skins()));
}

TEST_F(SkinLoaderCache, ALinkIsRemovedWithoutItsTargetAndAFileStaysAnError) {
    const auto elsewhere = home.path() / "elsewhere";
    stdfs::create_directories(elsewhere);
    std::ofstream(elsewhere / "keep.png") << "x";
    stdfs::remove_all(skins());
    stdfs::create_directory_symlink(elsewhere, skins());
    ASSERT_TRUE(call("clear_skin_loader_cache").ok);
    EXPECT_TRUE(stdfs::exists(elsewhere / "keep.png"));
    EXPECT_FALSE(stdfs::is_symlink(skins()));
    EXPECT_TRUE(stdfs::is_directory(skins()));

    stdfs::remove_all(skins());
    std::ofstream(skins()) << "a file";
    auto answer = call("clear_skin_loader_cache");
    ASSERT_FALSE(answer.ok);
    EXPECT_NE(answer.error().find("(os error 17)"), std::string::npos) << answer.error();
    EXPECT_TRUE(stdfs::is_regular_file(skins()));
}

}  // namespace

namespace {

// Programs named curl.exe and curl of our own, first on the search path.
class FakeCurl : public ::testing::Test {
protected:
    void SetUp() override {
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (bin.path().string() + ":" + saved_path).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", saved_path.c_str(), 1); }
    void program(const std::string& name, const std::string& script) {
        const auto path = bin.write(name, "#!/bin/sh\n" + script + "\n");
        stdfs::permissions(path, stdfs::perms::owner_all);
    }
    skerry_test::ScratchDir bin;
    std::string saved_path;
};

TEST_F(FakeCurl, AnEmptySuccessMovesOnToTheNextProgram) {
    program("curl.exe", "exit 0");
    program("curl", "for a in \"$@\"; do last=$a; done; printf 'body of %s' \"$last\"");
    EXPECT_EQ(skerryclient_lib::commands::curl_fetch("https://x.example/p", std::nullopt), "body of https://x.example/p");
    program("curl", "exit 22");
    EXPECT_EQ(skerryclient_lib::commands::curl_fetch("https://x.example/p", std::nullopt), std::nullopt);
}

TEST_F(FakeCurl, OutputThatIsNotUtf8IsNoPageText) {
    program("curl.exe", "exit 1");
    program("curl", "printf '\\377\\376'");
    auto client = skerryclient_lib::commands::build_namemc_client(std::chrono::seconds(5));
    ASSERT_TRUE(client);
    // Port 1 on loopback refuses at once, so the fallback runs.
    EXPECT_EQ(skerryclient_lib::commands::fetch_browser_text_with_fallback(*client, "https://127.0.0.1:1/page"), std::nullopt);
    program("curl", "printf 'plain'");
    EXPECT_EQ(skerryclient_lib::commands::fetch_browser_text_with_fallback(*client, "https://127.0.0.1:1/page"), "plain");
}

}  // namespace

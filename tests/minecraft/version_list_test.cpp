/*
 * Lists the installed versions of a temporary game folder and checks which folders count, how the
 * rows are sorted and what the manifest adds to them. The folder decides which rows exist; the
 * manifest only supplies type and release time.
 */
#include "minecraft/version_list.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace mc = skerryclient_lib::minecraft;
using skerryclient_lib::Json;
using skerry_test::minecraft::TempDir;
using skerry_test::minecraft::write_file;

namespace {

// Reduces the rows to their ids, so one comparison covers both the selection and the order.
std::vector<std::string> ids(const std::vector<skerryclient_lib::models::InstalledVersion>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

TEST(InstalledVersions, OnlyFoldersWithTheirJarNewestReleaseFirst) {
    TempDir game;
    for (const char* id : {"1.9", "1.20", "1.20.1", "private"})
        write_file(game.path() / "versions" / id / (std::string(id) + ".jar"), "jar");
    write_file(game.path() / "versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json", "{}");
    write_file(game.path() / "versions/stray.jar", "not a folder");

    const Json manifest = Json::parse(R"({"versions":[
        {"id":"1.20.1","type":"release","releaseTime":"2023-06-12T13:25:51+00:00"},
        {"id":"1.20","type":"","releaseTime":"2023-06-02T08:36:17+00:00"},
        {"id":"1.9","type":"release","releaseTime":7}, "junk"]})");
    auto rows = mc::installed_versions(game.path(), manifest);
    // Dated rows come first, newest on top. "private" isn't in the manifest and 1.9 has a number
    // as its time, so both are undated and follow in descending text order.
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"1.20.1", "1.20", "private", "1.9"}));
    EXPECT_EQ(rows[1].type, "");  // a text type is kept, even empty
    EXPECT_FALSE(rows[3].release_time);
    EXPECT_EQ(rows[0].to_json().dump(),
              R"({"id":"1.20.1","type":"release","releaseTime":"2023-06-12T13:25:51+00:00","installed":true})");

    auto offline = mc::installed_versions(game.path(), Json{{"versions", Json::array()}});
    // With no dates, text order decides: '9' sorts above '2', so 1.9 comes before 1.20.1.
    EXPECT_EQ(ids(offline), (std::vector<std::string>{"private", "1.9", "1.20.1", "1.20"}));
}

TEST(InstalledVersions, NoVersionsFolderIsAnEmptyList) {
    TempDir game;
    EXPECT_TRUE(mc::installed_versions(game.path() / "absent", Json::object()).empty());
}

}  // namespace

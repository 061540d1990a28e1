/*
 * Pins how library coordinates turn into relative file paths, how a library entry turns into a
 * download with path, URL, digest and size, and which path parts and digests are accepted. Calls
 * are compared with literal strings, and a refusal shows as a falsy result, in several tests with
 * its message checked too. Only the layout test at the end creates folders on disk, and it removes
 * its root afterwards.
 */
#include "minecraft/library_paths.hpp"

#include <gtest/gtest.h>

#include "minecraft/safe_paths.hpp"

namespace mc = skerryclient_lib::minecraft;

namespace {

struct Coord {
    const char* coordinate;
    const char* path;  // nullptr: refused
};

// gtest finds this by argument-dependent lookup, so a failing case is printed as its coordinate
// instead of raw bytes.
void PrintTo(const Coord& c, std::ostream* os) { *os << c.coordinate; }

class MavenPath : public ::testing::TestWithParam<Coord> {};

TEST_P(MavenPath, Resolves) {
    auto p = mc::maven_path(GetParam().coordinate);
    if (!GetParam().path) {
        // The ASSERT forms leave the test body, so error() is read only from a failed result and
        // *p only from a good one.
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error().message(), "Invalid library coordinate");
    } else {
        ASSERT_TRUE(p) << p.error().message();
        EXPECT_EQ(*p, GetParam().path);
    }
}

// Dots in the group become slashes, a fourth part is added to the file name after a dash, and text
// after the last @ replaces "jar". So "a@b:c:d@e" keeps a@b as group and takes e as extension. A
// trailing @ gives an empty extension, while an empty fourth part adds no dash. Two parts, five
// parts or an empty middle part are refused.
INSTANTIATE_TEST_SUITE_P(Cases, MavenPath,
                         ::testing::Values(Coord{"org.example:lib:1.2.3", "org/example/lib/1.2.3/lib-1.2.3.jar"},
                                           Coord{"org.example:lib:1.2.3:natives-macos",
                                                 "org/example/lib/1.2.3/lib-1.2.3-natives-macos.jar"},
                                           Coord{"org.example:lib:1.2.3@zip", "org/example/lib/1.2.3/lib-1.2.3.zip"},
                                           Coord{"a@b:c:d@e", "a@b/c/d/c-d.e"}, Coord{"a:b:c@", "a/b/c/b-c."},
                                           Coord{"a:b:c:", "a/b/c/b-c.jar"}, Coord{"a:b", nullptr},
                                           Coord{"a::c", nullptr}, Coord{"a:b:c:d:e", nullptr}));

TEST(NativePath, FourthPartIgnoredAndErrorsNamed) {
    // The classifier argument takes the place of the coordinate's own fourth part, so d does not
    // show up in the file name.
    EXPECT_EQ(*mc::native_library_path("a:b:c:d", "natives-osx"), "a/b/c/b-c-natives-osx.jar");
    auto bad = mc::native_library_path("a:b", "x");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "Invalid native library coordinate");
}

TEST(ArtifactForLibrary, ChoosesArtifactPathOrMavenPathOnItsRepository) {
    mc::Library blank_path;
    blank_path.name = "g.h:a:1";
    // A path of blanks counts as no path: the relative path then comes from the name, while URL
    // and size still come from the artifact.
    blank_path.downloads.artifact = mc::DownloadFile{"https://x/a.jar", "ab", 5, "  "};
    auto a = mc::artifact_for_library(blank_path);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->relative_path, "g/h/a/1/a-1.jar");
    EXPECT_EQ(a->file.url, "https://x/a.jar");
    EXPECT_EQ(a->file.size, 5u);

    mc::Library repo;
    repo.name = "net.fabricmc:intermediary:1.20.1";
    // With no artifact, the URL is this base, a slash and the path made from the name. Digest and
    // size are unknown then and stay empty and 0.
    repo.url = "https://maven.example.net";
    auto b = mc::artifact_for_library(repo);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->file.url, "https://maven.example.net/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar");
    EXPECT_EQ(b->file.sha1, "");
    EXPECT_EQ(b->file.size, 0u);
}

TEST(ArtifactForLibrary, RefusesPathsLeavingTheLibrariesFolder) {
    // The third path enters a and then climbs two levels, so it ends above the start. The
    // backslash form needs its own case because POSIX paths treat a backslash as an ordinary
    // character.
    for (const char* path : {"../../../.bashrc", "/etc/passwd", "a/../../b.jar", "a\\..\\..\\b.jar"}) {
        mc::Library lib;
        lib.name = "a:b:c";
        lib.downloads.artifact = mc::DownloadFile{"https://x", "", 0, path};
        auto r = mc::artifact_for_library(lib);
        ASSERT_FALSE(r) << path;
        EXPECT_NE(r.error().message().find("Unsafe library path"), std::string::npos);
    }
    // No artifact is set, so the path has to come from the name, and a coordinate of dots is
    // refused as well.
    mc::Library coordinate;
    coordinate.name = "..:..:..";
    EXPECT_FALSE(mc::artifact_for_library(coordinate));
}

TEST(NativeArtifact, ArchTemplateAndMissingClassifier) {
    mc::Library lib;
    lib.name = "tv.twitch:twitch-platform:6.5";
    // On a 64-bit macOS host ${arch} becomes 64, which gives the key natives-osx-64 looked up in
    // classifiers.
    lib.natives = {{"osx", "natives-osx-${arch}"}, {"windows", "natives-windows-${arch}"}};
    lib.downloads.classifiers["natives-osx-64"] = mc::DownloadFile{"https://x/n.jar", "", 1, ""};
    auto n = mc::native_artifact_for_library(lib);
    // The outer result reports errors and the inner one says whether there is a native file, so
    // both are tested.
    ASSERT_TRUE(n && *n);
    EXPECT_EQ((*n)->relative_path, "tv/twitch/twitch-platform/6.5/twitch-platform-6.5-natives-osx-64.jar");

    lib.downloads.classifiers.clear();
    // A classifier without a download is a success with nothing in it, not an error.
    auto none = mc::native_artifact_for_library(lib);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(AssetPath, TwoCharacterFolder) {
    std::filesystem::path g = "/g";
    EXPECT_EQ(mc::asset_path(g, "1b5fa6ad7c204f60654d43fa25560ff36a6420dc"),
              g / "assets/objects/1b/1b5fa6ad7c204f60654d43fa25560ff36a6420dc");
    EXPECT_EQ(mc::asset_path(g, "a"), g / "assets/objects/00/a");
    // The first two bytes would cut the two-byte UTF-8 character in half, so the folder falls back
    // to 00, as it does for a one-character hash.
    EXPECT_EQ(mc::asset_path(g, "a\xC3\xA9"), g / "assets/objects/00/a\xC3\xA9");
}

TEST(SafePaths, Components) {
    for (const char* ok : {"1.21.1", "fabric-loader-0.16.5-1.21.1", "26.3-snapshot-9", ".hidden"})
        EXPECT_TRUE(mc::is_safe_component(ok)) << ok;
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"}) EXPECT_FALSE(mc::is_safe_component(bad)) << bad;
    // The explicit length 3 carries the NUL into the check; without it the view would end after
    // "a".
    EXPECT_FALSE(mc::is_safe_component(std::string_view("a\0b", 3)));
    EXPECT_TRUE(mc::is_sha1_hex("1B5FA6AD7C204F60654D43FA25560FF36A6420DC"));
    // This has 39 digits where a SHA-1 has 40; the next one has 41 characters, not all of them
    // hex.
    EXPECT_FALSE(mc::is_sha1_hex("1b5fa6ad7c204f60654d43fa25560ff36a6420d"));
    EXPECT_FALSE(mc::is_sha1_hex("../5fa6ad7c204f60654d43fa25560ff36a6420dc"));
}

TEST(CreateLayout, MakesTheFiveFolders) {
    auto root = std::filesystem::temp_directory_path() / ("layout-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(getpid()));
    ASSERT_TRUE(mc::create_layout(root));
    for (const char* sub : {"versions", "libraries", "assets/indexes", "assets/objects", "natives"})
        EXPECT_TRUE(std::filesystem::is_directory(root / sub)) << sub;
    std::filesystem::remove_all(root);
}

}  // namespace

// Companion targets and the JAR tests.
#include <gtest/gtest.h>

#include "runtime_fixtures.hpp"
#include "runtimes/companion.hpp"

namespace companion = skerryclient_lib::companion;
using namespace runtimes_test;

namespace {

// Starts from an entry that parse_targets accepts and writes the overrides over it key by key.
// With a single override, a dropped entry can therefore be blamed on that one key. An override
// whose key is already there replaces the value, so entry({}) gives the plain accepted entry.
Json entry(Json overrides) {
    Json e{{"id", "t"}, {"minecraftVersion", "1.21.4"}, {"loader", "fabric"}, {"filename", "a.jar"},
           {"fabricApiVersion", "0.1+1.21.4"}, {"javaVersion", 21}};
    for (auto& [k, v] : overrides.items()) e[k] = v;
    return e;
}

// Puts the entry alone in a targets array and passes it on as text, since parse_targets reads a
// string. The result is 1 when the entry survives and 0 when it is dropped.
std::size_t kept(const Json& e) { return companion::parse_targets(Json{{"targets", {e}}}.dump()).size(); }

TEST(CompanionTargets, TheBuiltInDocumentHoldsSevenFabricTargets) {
    const auto targets = companion::parse_targets(companion::builtin_targets_document());
    // The count must be an assertion that stops the test, because front() and back() on an empty
    // list would be undefined.
    ASSERT_EQ(targets.size(), 7u);
    EXPECT_EQ(targets.front().id, "fabric-1.21");
    EXPECT_EQ(targets.back(), (companion::CompanionTarget{"fabric-26.4", "26.4", "fabric",
                                                          "skerryclient-companion-fabric-26.4.jar", "0.169.3+26.4", 25}));
}

TEST(CompanionTargets, EntriesThatBreakARuleAreDropped) {
    // The unchanged entry has to pass first. Otherwise the zeros expected further down would prove
    // nothing about the overridden key.
    EXPECT_EQ(kept(entry({})), 1u);
    EXPECT_EQ(kept(entry({{"loader", " Fabric "}})), 1u);
    // The loader is not merely tolerated with spaces and capitals, it is stored trimmed and in
    // lower case, so later comparisons can use the plain form.
    EXPECT_EQ(companion::parse_targets(Json{{"targets", {entry({{"loader", " Fabric "}})}}}.dump())[0].loader, "fabric");
    // Each override breaks one rule. The Java version must be a whole JSON number of an accepted
    // release, so the text "21", 21.5 and -21 all fail. File names with a space, a slash, a
    // non-ASCII letter or an upper-case extension are refused, and so are versions holding path
    // parts. The long name is 157 + 4 = 161 characters.
    for (const Json& bad : {Json{{"loader", "quilt"}}, Json{{"loader", "forge"}}, Json{{"javaVersion", 17}},
                            Json{{"javaVersion", "21"}}, Json{{"javaVersion", 21.5}}, Json{{"javaVersion", -21}},
                            Json{{"filename", "a b.jar"}}, Json{{"filename", "x/a.jar"}}, Json{{"filename", "\u00e4.jar"}},
                            Json{{"filename", "a.JAR"}}, Json{{"filename", std::string(157, 'a') + ".jar"}},
                            Json{{"id", ""}}, Json{{"fabricApiVersion", 3}}, Json{{"minecraftVersion", "../.."}},
                            Json{{"minecraftVersion", "1.21/x"}}})
        EXPECT_EQ(kept(entry(bad)), 0u) << bad.dump();
    // 25 passes beside the default 21, while 17 is refused above.
    EXPECT_EQ(kept(entry({{"javaVersion", 25}})), 1u);
    // 156 + 4 = 160 characters is still accepted, which together with the 161 refused above fixes
    // the limit at 160.
    EXPECT_EQ(kept(entry({{"filename", std::string(156, 'a') + ".jar"}})), 1u);
    // Input of the wrong shape gives an empty list and no error: targets as an object, text that
    // is not JSON, and array elements that are not objects.
    EXPECT_TRUE(companion::parse_targets(R"({"targets": {"a": 1}})").empty());
    EXPECT_TRUE(companion::parse_targets("not json").empty());
    EXPECT_TRUE(companion::parse_targets(R"({"targets": [1, "x", null]})").empty());
}

TEST(CompanionTargets, TheFileCountsOnlyWithoutBuiltInTargets) {
    skerry_test::ScratchDir res;
    // The entry in the file is valid and has its own id, so if the file were used, "from-file"
    // would show up in the result or the count would change.
    res.write("resources/companion/targets.json", Json{{"targets", {entry({{"id", "from-file"}})}}}.dump());
    const auto targets = companion::runtime_targets(res.path());
    ASSERT_EQ(targets.size(), 7u);
    EXPECT_EQ(targets.front().id, "fabric-1.21");
}

TEST(CompanionTargets, LookupTrimsAndIgnoresLoaderCase) {
    const auto targets = companion::parse_targets(companion::builtin_targets_document());
    // The version is trimmed and the loader is compared without regard to case, while the id that
    // comes back is the one from the document.
    EXPECT_EQ(companion::find_target(targets, " 1.21.4 ", "FABRIC")->id, "fabric-1.21.4");
    // Versions must match as a whole: 1.21.2 finds nothing although 1.21.4 and a fabric-1.21
    // target are in the list.
    EXPECT_FALSE(companion::find_target(targets, "1.21.2", "fabric"));
    EXPECT_FALSE(companion::find_target(targets, "1.21.4", "neoforge"));
    EXPECT_TRUE(companion::has_target("26.4", "fabric"));
    EXPECT_TRUE(companion::has_target("26.4", "Fabric"));
    EXPECT_FALSE(companion::has_target("1.20.1", "fabric"));
}

TEST(CompanionTargets, TheMarkerSitsBesideTheInstalledJar) {
    // The root is used just to build paths to compare, and the test writes nothing below it.
    auto paths = skerryclient_lib::paths::AppPaths::for_root("/r");
    const auto target = *companion::find_target(companion::parse_targets(companion::builtin_targets_document()), "26.2", "fabric");
    // The marker name is the full JAR file name with .sha256 added, so the markers of two targets
    // in the same folder cannot collide.
    EXPECT_EQ(companion::target_marker(paths, target),
              paths.components_dir / "companion/skerryclient-companion-fabric-26.2.jar.sha256");
    // The suffix is appended after .jar and does not replace it. The temporary file thus stays in
    // the folder of the final one.
    EXPECT_EQ(companion::temporary_jar("/c/x.jar"), stdfs::path("/c/x.jar.tmp"));
}

TEST(CompanionJar, EachFaultHasItsMessage) {
    skerry_test::ScratchDir dir;
    const auto good = write_mod_jar(dir / "good.jar", "skerryclient_presence");
    EXPECT_TRUE(companion::validate_companion_jar(good));

    // A well-formed mod JAR with another id. The same file fails as the companion and passes as
    // the Fabric API component, so the expected id is the only difference between the two results.
    const auto api = write_mod_jar(dir / "api.jar", "fabric-api");
    EXPECT_EQ(companion::validate_companion_jar(api).error().message(), "Bundled companion has the wrong Fabric mod id");
    EXPECT_TRUE(companion::validate_runtime_component(api, "fabric-api"));
    EXPECT_EQ(companion::validate_runtime_component(good, "fabric-api").error().message(),
              "Runtime component " + good.string() + " has unexpected mod id");

    // A file that exists but is no archive. Both validators name its path, each with its own
    // wording.
    const auto text = dir.write("text.jar", "just text");
    EXPECT_EQ(companion::validate_companion_jar(text).error().message(), "Bundled companion is not a valid JAR: " + text.string());
    EXPECT_EQ(companion::validate_runtime_component(text, "fabric-api").error().message(),
              "Runtime component is not a valid JAR: " + text.string());

    skerry_test::minecraft::write_zip(dir / "bare.jar", {{"other.json", "{}"}});
    EXPECT_EQ(companion::validate_companion_jar(dir / "bare.jar").error().message(),
              "Bundled companion is missing fabric.mod.json");
    skerry_test::minecraft::write_zip(dir / "bad.jar", {{"fabric.mod.json", "{not json"}});
    EXPECT_EQ(companion::validate_companion_jar(dir / "bad.jar").error().message(),
              "Bundled companion fabric.mod.json is invalid");
    // An array is valid JSON without an id, so it is reported as a wrong mod id and not as invalid
    // JSON.
    skerry_test::minecraft::write_zip(dir / "array.jar", {{"fabric.mod.json", "[]"}});
    EXPECT_EQ(companion::validate_companion_jar(dir / "array.jar").error().message(),
              "Bundled companion has the wrong Fabric mod id");
    // A path with no file behind it is an open failure, kept apart from a file that opens but is
    // not a JAR.
    EXPECT_EQ(companion::validate_companion_jar(dir / "missing.jar").error().message(),
              "Could not open bundled companion " + (dir / "missing.jar").string());
    // A fabric.mod.json far larger than any real one is not read into memory.
    skerry_test::minecraft::write_zip(dir / "huge.jar", {{"fabric.mod.json", std::string(2 << 20, ' ') + "{}"}});
    // The entry holds 2 << 20 = 2,097,152 spaces before the braces. The test asks for a refusal
    // and leaves its message open.
    EXPECT_FALSE(companion::validate_companion_jar(dir / "huge.jar"));
}

// The same faults as for a file on disk, but the input is a string in memory, so the messages
// speak of the patch and carry no path.
TEST(CompanionJar, DownloadedBytesUseThePatchMessages) {
    skerry_test::ScratchDir dir;
    EXPECT_TRUE(companion::validate_companion_bytes(mod_jar_bytes(dir.path(), "skerryclient_presence")));
    EXPECT_EQ(companion::validate_companion_bytes(mod_jar_bytes(dir.path(), "fabric-api")).error().message(),
              "Published patch is not a SkerryUI release");
    // A web page in place of the archive must be refused like other bytes that are not a ZIP.
    EXPECT_EQ(companion::validate_companion_bytes("<html>").error().message(), "SkerryClient patch is not a valid JAR");
    skerry_test::minecraft::write_zip(dir / "bare.jar", {{"x", "y"}});
    // write_zip writes to a path, so the archive is read back to get the bytes the validator
    // takes.
    EXPECT_EQ(companion::validate_companion_bytes(skerry_test::read_file(dir / "bare.jar")).error().message(),
              "SkerryClient patch is missing fabric.mod.json");
    skerry_test::minecraft::write_zip(dir / "bad.jar", {{"fabric.mod.json", "nope"}});
    EXPECT_EQ(companion::validate_companion_bytes(skerry_test::read_file(dir / "bad.jar")).error().message(),
              "SkerryClient patch fabric.mod.json is invalid");
}

}  // namespace

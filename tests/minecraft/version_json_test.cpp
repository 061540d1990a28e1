/*
 * Feeds JSON text to the parsers for version documents, the version manifest, asset indexes,
 * Fabric loader lists and Fabric profiles, and checks what they accept, default or refuse. Each
 * parser returns either a typed value or an error, so the tests check for success before reading
 * fields, or match part of the error message. Most inputs are short inline documents that differ
 * from a valid one in a single point, while the rest come from fixture files. The last tests cover
 * nesting depth and the wording of syntax errors.
 */
#include "minecraft/version_json.hpp"

#include <gtest/gtest.h>

#include "fixture_files.hpp"

namespace mc = skerryclient_lib::minecraft;
using skerry_test::minecraft::read_fixture;

namespace {

// Holds just the fields the parser insists on: mainClass, the asset index's id and url, and the
// client's url. The refusal cases below are mostly this document with one thing changed.
constexpr const char* kMinimal =
    R"({"mainClass":"M","assetIndex":{"id":"1","url":"u"},"downloads":{"client":{"url":"c"}}})";

// Optional parts that are left out become empty strings, empty lists or a size of 0 rather than
// errors, so callers must treat an empty sha1 as "no digest given".
TEST(VersionJson, MinimalDocumentTakesDefaults) {
    auto v = mc::parse_version_json(kMinimal);
    ASSERT_TRUE(v) << v.error().message();
    EXPECT_EQ(v->main_class, "M");
    EXPECT_TRUE(v->libraries.empty());
    EXPECT_TRUE(v->arguments.game.empty());
    EXPECT_TRUE(v->arguments.jvm.empty());
    EXPECT_EQ(v->minecraft_arguments, "");
    EXPECT_EQ(v->asset_index.sha1, "");
    EXPECT_EQ(v->downloads.client.size, 0u);
    EXPECT_EQ(v->downloads.client.sha1, "");
}

// A document that must be refused, and a piece of text its error message has to contain.
struct Refusal {
    const char* name;
    const char* document;
    const char* expected_in_error;
};

// Makes gtest show the case name rather than the pointers inside the struct.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class VersionJsonRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(VersionJsonRefusal, FailsNamingTheProblem) {
    auto v = mc::parse_version_json(GetParam().document);
    ASSERT_FALSE(v);
    // Only a fragment is searched for, so the rest of the message may change. The full message is
    // printed on failure.
    EXPECT_NE(v.error().message().find(GetParam().expected_in_error), std::string::npos) << v.error().message();
}

// FirstMissingNamed lacks both mainClass and downloads, and the error must name mainClass. A null
// libraries value is refused, although leaving the key out is allowed. Sizes -1 and 1.5 both fail,
// because a size must be an unsigned 64-bit whole number. The Empty case is three spaces, so blank
// input is a syntax error and not an empty document.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionJsonRefusal,
    ::testing::Values(
        Refusal{"NoDownloads", R"({"mainClass":"M","assetIndex":{"id":"1","url":"u"}})", "`downloads`"},
        Refusal{"FirstMissingNamed", R"({"assetIndex":{"id":"1","url":"u"}})", "`mainClass`"},
        Refusal{"NoClient", R"({"mainClass":"M","assetIndex":{"id":"1","url":"u"},"downloads":{}})", "`client`"},
        Refusal{"RepeatedField",
                R"({"mainClass":"M","mainClass":"N","assetIndex":{"id":"1","url":"u"},"downloads":{"client":{"url":"c"}}})",
                "duplicate field `mainClass`"},
        Refusal{"NullLibraries",
                R"({"mainClass":"M","assetIndex":{"id":"1","url":"u"},"downloads":{"client":{"url":"c"}},"libraries":null})",
                "null"},
        Refusal{"NegativeSize",
                R"({"mainClass":"M","assetIndex":{"id":"1","url":"u"},"downloads":{"client":{"url":"c","size":-1}}})",
                "u64"},
        Refusal{"FractionSize",
                R"({"mainClass":"M","assetIndex":{"id":"1","url":"u"},"downloads":{"client":{"url":"c","size":1.5}}})",
                "u64"},
        Refusal{"NumberForString",
                R"({"mainClass":5,"assetIndex":{"id":"1","url":"u"},"downloads":{"client":{"url":"c"}}})",
                "a string"},
        Refusal{"TrailingText",
                R"({"mainClass":"M","assetIndex":{"id":"1","url":"u"},"downloads":{"client":{"url":"c"}}} x)",
                "line 1"},
        Refusal{"NotAnObject", R"("text")", "struct VersionJson"},
        Refusal{"Empty", "   ", "line"}),
    [](const auto& info) { return info.param.name; });

// Null counts as absent for artifact and os, unlike for libraries. Unknown keys are skipped
// whatever they hold, such as the nested inheritsFrom object or the number under "server". An
// empty mainClass passes, since the field only has to be present.
TEST(VersionJson, NullArtifactAndOsMeanAbsentAndUnknownKeysAreSkipped) {
    auto v = mc::parse_version_json(R"( {"id":"x","inheritsFrom":{"deep":[1,2,{"a":null}]},"javaVersion":8,
        "mainClass":"","assetIndex":{"id":"1","url":"u","totalSize":5},"downloads":{"client":{"url":"c"},"server":7},
        "libraries":[{"name":"a:b:c","downloads":{"artifact":null},"rules":[{"action":"allow","os":null}]}]} )");
    ASSERT_TRUE(v) << v.error().message();
    EXPECT_EQ(v->main_class, "");
    ASSERT_EQ(v->libraries.size(), 1u);
    EXPECT_FALSE(v->libraries[0].downloads.artifact);
    ASSERT_EQ(v->libraries[0].rules.size(), 1u);
    EXPECT_FALSE(v->libraries[0].rules[0].os);
}

// A manifest entry may be an array instead of an object, its values taken in the order id, url,
// sha1, size. Two values are enough, because sha1 and size have defaults. One value leaves url
// unset and fails, and a fifth is refused rather than ignored.
TEST(VersionManifest, PositionalEntries) {
    auto two = mc::parse_version_manifest(R"({"versions":[["1.0","https://x/1.0.json"]]})");
    ASSERT_TRUE(two) << two.error().message();
    ASSERT_EQ(two->versions.size(), 1u);
    EXPECT_EQ(two->versions[0].id, "1.0");
    EXPECT_EQ(two->versions[0].url, "https://x/1.0.json");
    EXPECT_EQ(two->versions[0].sha1, "");
    EXPECT_EQ(two->versions[0].size, 0u);

    auto one = mc::parse_version_manifest(R"({"versions":[["1.0"]]})");
    ASSERT_FALSE(one);
    EXPECT_TRUE(one.error().message().ends_with("struct ManifestVersion with 4 elements")) << one.error().message();

    auto five = mc::parse_version_manifest(R"({"versions":[["1","u","s",1,"extra"]]})");
    EXPECT_FALSE(five);
}

// Object names are map keys, so a repeated name replaces the earlier entry, whereas a repeated
// mainClass is an error. Three entries therefore give two objects, and "a" keeps hash "22".
TEST(AssetIndex, LaterOfRepeatedNameWins) {
    auto index = mc::parse_asset_index(
        R"({"objects":{"a":{"hash":"11","size":1},"a":{"hash":"22","size":2},"b":{"hash":"33"}}})");
    ASSERT_TRUE(index) << index.error().message();
    ASSERT_EQ(index->objects.size(), 2u);
    EXPECT_EQ(index->objects.at("a").hash, "22");
    EXPECT_EQ(index->objects.at("b").size, 0u);
}

// A missing stable flag reads as false, but the text "true" is refused rather than converted. The
// document itself must be an array, so a single bare loader object fails too.
TEST(FabricLoaderList, StableIsStrictBoolean) {
    auto list = mc::parse_fabric_loader_list(R"([{"loader":{"version":"0.16.5"}},{"loader":{"version":"1","stable":true}}])");
    ASSERT_TRUE(list) << list.error().message();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_FALSE((*list)[0].loader.stable);
    EXPECT_TRUE((*list)[1].loader.stable);
    EXPECT_FALSE(mc::parse_fabric_loader_list(R"([{"loader":{"version":"1","stable":"true"}}])"));
    EXPECT_FALSE(mc::parse_fabric_loader_list(R"({"loader":{"version":"1"}})"));
}

// Real documents guard against a parser so strict that it refuses what is published. Each must
// yield libraries and a client digest.
TEST(VersionJson, RealDocumentsRead) {
    for (const char* name : {"mojang/1.8.9.json", "mojang/1.12.2.json", "mojang/1.21.1.json", "mini-install/1.16.4.json"}) {
        auto v = mc::parse_version_json(read_fixture(name));
        ASSERT_TRUE(v) << name << ": " << v.error().message();
        EXPECT_FALSE(v->libraries.empty()) << name;
        EXPECT_FALSE(v->downloads.client.sha1.empty()) << name;
    }
    // Newer documents split their arguments into lists, while older ones keep a single
    // minecraftArguments string. Only the form a document uses is filled, and the other stays
    // empty.
    auto modern = mc::parse_version_json(read_fixture("mojang/1.21.1.json"));
    EXPECT_EQ(modern->asset_index.id, "17");
    EXPECT_FALSE(modern->arguments.game.empty());
    EXPECT_TRUE(modern->minecraft_arguments.empty());
    auto legacy = mc::parse_version_json(read_fixture("mojang/1.12.2.json"));
    EXPECT_TRUE(legacy->arguments.jvm.empty());
    // The parser leaves placeholders such as ${auth_player_name} in the text as they are.
    EXPECT_NE(legacy->minecraft_arguments.find("${auth_player_name}"), std::string::npos);
}

// A profile is a partial version: it has no downloads or asset index, which parse_version_json
// would demand, and names its parent in inheritsFrom.
TEST(FabricProfile, ReadsRealProfileShape) {
    auto p = mc::parse_fabric_profile(
        R"({"id":"fabric-loader-0.15.11-1.20.1","inheritsFrom":"1.20.1","mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient",
            "arguments":{"game":[],"jvm":["-DFabricMcEmu= net.minecraft.client.main.Main "]},
            "libraries":[{"name":"net.fabricmc:intermediary:1.20.1","url":"https://maven.fabricmc.net/"}]})");
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(p->libraries.size(), 1u);
    EXPECT_EQ(p->arguments.jvm.size(), 1u);
}

}  // namespace

namespace {

TEST(StrictJson, DeepDocumentsAreRefusedBeforeAnyTreeIsBuilt) {
    const std::string real = read_fixture("mini-install/1.16.4.json");
    // One extra member nested far deeper than any real document: valid JSON, refused whole.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The deep member is inserted right after the first '{', so it comes before the real members
    // and the rest of the document stays valid.
    const std::string hostile = real.substr(0, real.find('{') + 1) + "\"x\":" + deep + "," + real.substr(real.find('{') + 1);
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and couldn't share one list.
    for (auto* parse : {+[](std::string_view t) { return mc::parse_version_json(t).error().message(); },
                        +[](std::string_view t) { return mc::parse_version_manifest(t).error().message(); },
                        +[](std::string_view t) { return mc::parse_asset_index(t).error().message(); }}) {
        const std::string message = parse(hostile);
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the given text.
        EXPECT_EQ(message.rfind("JSON nesting is deeper than 256 levels at line ", 0), 0u) << message;
    }
    // Just inside the limit still reads (the member is unknown and skipped).
    const std::string inside = std::string(255, '[') + std::string(255, ']');
    // The outer object is one level and the arrays add 255, which makes exactly the 256 allowed.
    // One more bracket pair would be refused.
    const std::string fine = real.substr(0, real.find('{') + 1) + "\"x\":" + inside + "," + real.substr(real.find('{') + 1);
    auto v = mc::parse_version_json(fine);
    EXPECT_TRUE(v) << v.error().message();
}

TEST(StrictJson, ParseErrorsGiveLineAndColumnInOurOwnWords) {
    auto v = mc::parse_version_json("{\n  \"mainClass\": tru }");
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message().find("json.exception"), std::string::npos) << v.error().message();
    EXPECT_NE(v.error().message().find("line 2 column"), std::string::npos) << v.error().message();
}

}  // namespace

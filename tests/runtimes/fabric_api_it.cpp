// The launcher's Fabric API JAR from a loopback Modrinth fake.
#include <gtest/gtest.h>

#include <cctype>

#include "base/digest.hpp"
#include "fakes/fake_server.hpp"
#include "runtime_fixtures.hpp"
#include "runtimes/fabric_api.hpp"
#include "runtimes/companion.hpp"

namespace companion = skerryclient_lib::companion;
namespace digest = skerryclient_lib::digest;
using namespace runtimes_test;

namespace {

constexpr const char* kList = "/v2/project/fabric-api/version";

// Splits the two roles of Modrinth over two loopback servers: api answers the version list and cdn
// hands out the files. A test serves a list built with version() and file(), serves the bytes
// under the same file name, and then calls ensure(), which works on dest.
class FabricApi : public ::testing::Test {
protected:
    // The bytes are built before each test and shared by the served body and the digests in the
    // metadata, so the two agree unless a test breaks them on purpose.
    void SetUp() override { jar = mod_jar_bytes(home.path(), "fabric-api", "0.119.4"); }

    // The URL carries the public CDN host although the bytes come from the loopback server. An
    // absent primary leaves the key out, which is a different case from false.
    Json file(const std::string& name, Json hashes, std::optional<bool> primary = std::nullopt) {
        Json f{{"url", "https://cdn.modrinth.com/data/P7dR8mSH/versions/x/" + name}, {"filename", name}, {"hashes", hashes}};
        if (primary) f["primary"] = *primary;
        return f;
    }
    // Passing null for loaders leaves the key out of the release, while the default lists fabric.
    // Null for files is kept as a null value.
    Json version(const std::string& number, Json files, Json loaders = Json::array({"fabric"})) {
        Json v{{"version_number", number}, {"game_versions", {"1.21.4"}}, {"files", files}};
        if (!loaders.is_null()) v["loaders"] = loaders;
        return v;
    }
    // The path must equal the one file() puts in its URL, since the override changes the host and
    // not the path.
    void serve_file(const std::string& name, const std::string& bytes) {
        cdn.serve_text("/data/P7dR8mSH/versions/x/" + name, bytes, "application/java-archive");
    }
    // The name under which a download is checked before it may take the place of dest.
    std::filesystem::path companion_temp() const { return std::filesystem::path(dest.string() + ".tmp"); }
    // The wanted version and the game version are fixed here, so the tests vary the served
    // metadata and the state of dest.
    skerryclient_lib::Result<Json> ensure() {
        return companion::ensure_fabric_api(dest, "0.119.4+1.21.4", "1.21.4", "fabric");
    }

    skerry_test::ScratchDir home;
    std::filesystem::path dest = home / "components/game-ui/1.21.4/fabric-api-0.119.4-1.21.4.jar";
    std::string jar;
    skerry_test::FakeServer api;
    skerry_test::FakeServer cdn;
    // Declared after both servers because members are initialised in order of declaration and this
    // one reads their base URLs.
    skerry_test::EndpointsOverride endpoints{{{"modrinthApi", api.base_url()}, {"modrinthCdn", cdn.base_url()}}};
};

TEST_F(FabricApi, TheWantedVersionAndItsPrimaryFileAreFetchedAndVerified) {
    // The published digest is turned to upper case, so the comparison has to ignore the case of
    // hex digits. The cast to unsigned char is there because toupper is undefined for negative
    // char values.
    const std::string upper = [&] {
        std::string s = digest::sha512_hex(jar);
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }();
    // Both easy choices are wrong here. The first release is 0.119.5 and the wanted 0.119.4 comes
    // second. Within that release a.jar comes first, but b.jar is the primary file. Neither
    // new.jar nor a.jar is served, and their digest "00" could not match, so a wrong pick fails.
    api.serve_json(kList, Json::array({version("0.119.5+1.21.4", {file("new.jar", {{"sha1", "00"}})}),
                                       version("0.119.4+1.21.4", {file("a.jar", {{"sha1", "00"}}, false),
                                                                  file("b.jar", {{"sha512", upper}}, true)})}));
    serve_file("b.jar", jar);
    auto r = ensure();
    ASSERT_TRUE(r) << r.error().chain();
    EXPECT_EQ(*r, (Json{{"cached", false}, {"installed", true}, {"modId", "fabric-api"}, {"path", dest.string()},
                        {"size", jar.size()}, {"version", "0.119.4+1.21.4"}}));
    EXPECT_EQ(skerry_test::read_file(dest), jar);
    const auto q = api.requests().front();
    // Decoded, the filters are the JSON arrays ["1.21.4"] and ["fabric"], so the brackets and
    // quotes must be percent-encoded.
    EXPECT_EQ(q.query, "game_versions=%5B%221.21.4%22%5D&loaders=%5B%22fabric%22%5D&include_changelog=false");
    EXPECT_EQ(q.header("user-agent"), "SkerryClient/1.3.14 (built-in game UI)");

    // A valid JAR in place needs no request at all.
    api.clear_log();
    // The first call left a good JAR at dest. The log was cleared, so a request found afterwards
    // can only come from this second call.
    auto cached = ensure();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->at("cached"), true);
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(FabricApi, WithoutTheWantedVersionTheFirstIsTakenAndMustFitTheGame) {
    Json other = version("0.200+1.21.5", {file("a.jar", {{"sha1", digest::sha1_hex(jar)}})});
    // The helper always lists 1.21.4, so the game version is replaced by hand. No file is served
    // yet, which means the refusal has to come from the metadata.
    other["game_versions"] = {"1.21.5"};
    api.serve_json(kList, Json::array({other}));
    EXPECT_EQ(ensure().error().message(), "Selected runtime component is not compatible with Minecraft 1.21.4");

    // Here the game version fits and the loader does not, and the message names the loader.
    api.serve_json(kList, Json::array({version("0.1", {file("a.jar", {{"sha1", digest::sha1_hex(jar)}})}, {"quilt"})}));
    EXPECT_EQ(ensure().error().message(), "Selected runtime component is not compatible with fabric");

    // No "loaders" at all passes; SHA-1 alone is enough; the first file when none is primary.
    api.serve_json(kList, Json::array({version("0.1", {file("a.jar", {{"sha1", digest::sha1_hex(jar)}}),
                                                       file("b.jar", {{"sha1", "00"}})},
                                                nullptr)}));
    // a.jar alone is served, and the digest listed for b.jar could not match, so success proves
    // that the first file was chosen.
    serve_file("a.jar", jar);
    ASSERT_TRUE(ensure());
}

TEST_F(FabricApi, EachRefusalHasItsMessageAndKeepsTheOldJar) {
    // One served answer and the refusal it must lead to: list is the body from the API, body is
    // what the CDN hands out for a.jar.
    struct Case {
        const char* what;
        Json list;
        std::string body;
        const char* error;
    };
    const std::string other = mod_jar_bytes(home.path(), "sodium");
    // The cases follow the order of the checks, from the shape of the list to the mod id. In "bad
    // sha512" the SHA-1 is correct and the file is still refused, so a match on the weaker digest
    // does not make up for a mismatch on the stronger one. "another mod" has a correct digest and
    // fails later, and its expected text stays empty because the message contains a path known at
    // run time.
    const std::vector<Case> cases = {
        {"not a list", Json{{"error", "x"}}, jar, "Modrinth returned invalid version metadata"},
        {"empty list", Json::array(), jar, "No compatible Modrinth release was found"},
        {"no files", Json::array({version("0.119.4+1.21.4", nullptr)}), jar, "Modrinth version has no files"},
        {"empty files", Json::array({version("0.119.4+1.21.4", Json::array())}), jar, "Modrinth version has no downloadable file"},
        {"no url", Json::array({version("0.119.4+1.21.4", {Json{{"hashes", {{"sha1", "0"}}}}})}), jar, "Modrinth file URL is missing"},
        {"no digest", Json::array({version("0.119.4+1.21.4", {file("a.jar", Json::object())})}), jar, "Modrinth file checksum is missing"},
        {"bad sha512", Json::array({version("0.119.4+1.21.4", {file("a.jar", {{"sha512", std::string(128, 'a')}, {"sha1", digest::sha1_hex(jar)}})})}),
         jar, "Runtime component SHA-512 verification failed"},
        {"bad sha1", Json::array({version("0.119.4+1.21.4", {file("a.jar", {{"sha1", std::string(40, 'a')}})})}), jar,
         "Runtime component SHA-1 verification failed"},
        {"another mod", Json::array({version("0.119.4+1.21.4", {file("a.jar", {{"sha1", digest::sha1_hex(other)}})})}), other,
         ""},
    };
    std::filesystem::create_directories(dest.parent_path());
    // The old file must not be a valid JAR, since a valid one would be taken as cached and no
    // request would be made.
    std::ofstream(dest) << "old but broken";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        api.serve_json(kList, c.list);
        serve_file("a.jar", c.body);
        auto r = ensure();
        ASSERT_FALSE(r);
        // These bytes pass the digest check, so the download gets as far as the mod id check on
        // the temporary file. The message names that file, and it is still there afterwards.
        if (std::string(c.what) == "another mod") {
            EXPECT_EQ(r.error().message(), "Runtime component " + companion_temp().string() + " has unexpected mod id");
            EXPECT_TRUE(std::filesystem::exists(companion_temp()));
        } else {
            EXPECT_EQ(r.error().message(), c.error);
        }
        // dest is replaced after all checks have passed, so each refusal leaves the old bytes as
        // they were.
        EXPECT_EQ(skerry_test::read_file(dest), "old but broken");
    }
}

}  // namespace

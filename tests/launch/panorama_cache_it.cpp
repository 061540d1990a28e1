/*
 * Runs the panorama cache against a local fake server and looks at the replies, the files left on
 * disk and the number of requests. A test builds six small faces, publish puts them on the server
 * under their SHA-256 and returns the matching preload list, and the test passes that list on
 * whole or with one thing spoiled. Steps within a test build on the cache left by the step before,
 * so their order matters; each test gets its own folder and server from the fixture.
 */
#include "launch/panorama_cache.hpp"

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "fakes/fake_server.hpp"
#include "support/scratch_dir.hpp"
#include "test_game.hpp"

using namespace skerryclient_lib;
using nlohmann::json;

namespace {

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// Makes a PNG header and filler, not a picture that decodes: 8 signature bytes, the chunk length,
// "IHDR", width and height come to 24 bytes, and the rest is one repeated letter. That letter
// gives each i its own hash. `total` must be at least 24, or the unsigned subtraction wraps.
std::string face_png(int i, std::uint32_t w = 64, std::size_t total = 80) {
    std::string s = std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(32);
    return s + std::string(total - s.size(), static_cast<char>('a' + i));
}

class PanoramaCache : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(paths.ensure()); }

    // Serves faces and returns the preload list for them, in the order given.
    std::vector<panorama::PreloadAsset> publish(const std::vector<std::string>& faces,
                                                std::vector<int> order = {0, 1, 2, 3, 4, 5}) {
        // `order` changes the position in the list alone; the index stays that of the face. The
        // hash is taken from the served bytes, so an unaltered list passes the hash and URL
        // checks.
        std::vector<panorama::PreloadAsset> out;
        for (int i : order) {
            auto hash = digest::sha256_hex(faces[static_cast<std::size_t>(i)]);
            server.serve_text("/api/v1/assets/" + hash, faces[static_cast<std::size_t>(i)], "image/png");
            out.push_back({static_cast<std::uint8_t>(i), hash, server.url("/api/v1/assets/" + hash)});
        }
        return out;
    }
    // six(6) uses the letters g to l and six() uses a to f, so the two sets share no hash.
    std::vector<std::string> six(int base = 0) {
        std::vector<std::string> f;
        for (int i = 0; i < 6; ++i) f.push_back(face_png(base + i));
        return f;
    }
    // Gives an empty string on success, so a list that is wrongly accepted fails the comparison
    // with the expected message.
    std::string error_of(std::vector<panorama::PreloadAsset> list) {
        auto r = panorama::preload_panorama_assets_inner(paths, std::move(list));
        return r ? "" : r.error().message();
    }

    skerry_test::ScratchDir home;
    paths::AppPaths paths = paths::AppPaths::for_root(home / "root");
    skerry_test::FakeServer server;
    skerry_test::EndpointsOverride trust{{}};
};

}  // namespace

TEST_F(PanoramaCache, FillsInIndexOrderThenReusesAndClears) {
    auto faces = six();
    auto r = panorama::preload_panorama_assets_inner(paths, publish(faces, {5, 4, 3, 2, 1, 0}));
    ASSERT_TRUE(r) << r.error().chain();
    auto dir = panorama::cache_dir(paths);
    EXPECT_EQ((*r)["count"], 6);
    EXPECT_EQ((*r)["directory"], dir.string());
    auto manifest = json::parse(skerry_test::read_file(dir / "manifest.json"));
    ASSERT_EQ(manifest["faces"].size(), 6u);
    for (int i = 0; i < 6; ++i) {
        auto hash = digest::sha256_hex(faces[static_cast<std::size_t>(i)]);
        // The list was handed over from 5 down to 0, yet face i must sit at place i. Width 64 and
        // height 32 differ so that swapped fields would show.
        EXPECT_EQ(
            manifest["faces"][i],
            (json{{"file", hash + ".png"}, {"hash", hash}, {"height", 32}, {"index", i}, {"width", 64}}));
        EXPECT_EQ(skerry_test::read_file(dir / (hash + ".png")), faces[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(skerry_test::read_file(dir / "loading-preview.png"), faces[0]);
    EXPECT_EQ(server.requests().size(), 6u);

    // Publishing again yields the same hashes. With the log emptied, the zero below shows that the
    // second call took all six faces from the cache.
    server.clear_log();
    ASSERT_TRUE(panorama::preload_panorama_assets_inner(paths, publish(faces)));
    EXPECT_EQ(server.requests().size(), 0u);

    // A new panorama replaces the old faces.
    auto next = six(6);
    ASSERT_TRUE(panorama::preload_panorama_assets_inner(paths, publish(next)));
    EXPECT_FALSE(std::filesystem::exists(dir / (digest::sha256_hex(faces[1]) + ".png")));
    EXPECT_EQ(skerry_test::read_file(dir / "loading-preview.png"), next[0]);

    // A file the cache did not write must outlive the clearing, which an empty list asks for;
    // deleting the whole folder would fail here.
    skerry_test::write_file(dir / "keep.txt", "x");
    auto cleared = panorama::preload_panorama_assets_inner(paths, {});
    ASSERT_TRUE(cleared);
    EXPECT_EQ((*cleared)["count"], 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "manifest.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "loading-preview.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "keep.txt"));
}

TEST_F(PanoramaCache, RefusedBeforeAnythingIsWritten) {
    // Each case below copies this valid list and spoils one thing. The faces really are served, so
    // a download started too early would show in the request count at the end.
    auto list = publish(six());
    auto five = list;
    five.pop_back();
    EXPECT_EQ(error_of(five), "A custom panorama must contain all six faces");
    auto dup = list;
    // The indexes become 0, 1, 2, 3, 3, 5: still six entries, so the count check lets them through
    // and the index check has to catch them.
    dup[4].index = 3;
    EXPECT_EQ(error_of(dup), "Panorama faces must be indexed 0 through 5");
    auto upper = list;
    for (auto& c : upper[2].hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(error_of(upper), "Invalid panorama asset hash");
    auto http = list;
    http[0].url = "http://192.168.0.2/api/v1/assets/" + http[0].hash;
    EXPECT_EQ(error_of(http),
              "Panorama assets must use HTTPS (HTTP is allowed only for localhost development)");
    auto other = list;
    // This address exists and is well formed, but it ends in the hash of face 1 instead of face 0.
    other[0].url = server.url("/api/v1/assets/" + list[1].hash);
    EXPECT_EQ(error_of(other), "Panorama asset URL does not match its hash");
    auto slash = list;
    slash[0].url += "/";
    EXPECT_EQ(error_of(slash), "Panorama asset URL does not match its hash");
    EXPECT_EQ(server.requests().size(), 0u);

    for (const char* u :
         {"http://localhost:8080/a", "http://127.0.0.1/x?y=1", "http://[::1]/z", "https://cdn.example/"})
        EXPECT_TRUE(panorama::is_https_or_local(*url::parse(u))) << u;
}

TEST_F(PanoramaCache, BadDownloadsStopAtTheFace) {
    auto faces = six();
    ASSERT_TRUE(panorama::preload_panorama_assets_inner(paths, publish(faces)));
    auto old_manifest = skerry_test::read_file(panorama::cache_dir(paths) / "manifest.json");

    auto next = six(6);
    auto list = publish(next);
    // Faults are set by path, so the server's base is cut off the URL. Face 1 comes before the
    // failing face and stays on disk, but the manifest must still be the old one.
    server.fault(list[2].url.substr(server.base_url().size()), {.status = 404});
    auto message = error_of(list);
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(std::filesystem::exists(panorama::cache_dir(paths) / (list[1].hash + ".png")));
    EXPECT_EQ(skerry_test::read_file(panorama::cache_dir(paths) / "manifest.json"), old_manifest);

    server.clear_fault(list[2].url.substr(server.base_url().size()));
    // One face is 15 pixels wide and the other 5,000,001 bytes long. publish hashes them as they
    // are, so the PNG check is what refuses them. With both in one list, the message names face 0,
    // the first reached.
    auto narrow = face_png(0, 15);
    auto big = face_png(1, 64, 5'000'001);
    std::vector<std::string> bad = {narrow, big, next[2], next[3], next[4], next[5]};
    auto bad_list = publish(bad);
    EXPECT_EQ(error_of(bad_list), "panorama_0.png is not a valid PNG");
    bad_list = publish({next[0], big, next[2], next[3], next[4], next[5]});
    EXPECT_EQ(error_of(bad_list), "panorama_1.png is not a valid PNG");
    bad_list = publish(next);
    // Face 3 takes the hash and address of face 4, so the URL check passes, and the server then
    // hands out face 3's bytes there. Their digest differs from the stated hash.
    bad_list[3].hash = bad_list[4].hash;
    bad_list[3].url = server.url("/api/v1/assets/" + bad_list[3].hash);
    server.serve_text("/api/v1/assets/" + bad_list[3].hash, next[3], "image/png");
    EXPECT_EQ(error_of(bad_list), "panorama_3.png hash mismatch");
}

TEST(PanoramaAssets, Decoding) {
    // An asset may be an object, whose unknown keys are ignored, or an array of index, hash and
    // URL in that order. Among the refusals, 256 is one more than the 8-bit index can hold.
    auto ok =
        panorama::assets_from_json(json::parse(R"([{"index":0,"hash":"h","url":"u","x":1},[1,"h2","u2"]])"));
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)[1].index, 1);
    EXPECT_EQ((*ok)[1].url, "u2");
    for (const char* bad : {R"([{"index":256,"hash":"h","url":"u"}])", R"([{"index":0,"hash":1,"url":"u"}])",
                            R"([{"index":0,"url":"u"}])", R"([[0,"h"]])", R"({"index":0})", R"([-1])"})
        EXPECT_FALSE(panorama::assets_from_json(json::parse(bad))) << bad;
}

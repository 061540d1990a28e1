/*
 * Follows a panorama from the service's home document to the snapshot folder staged for a launch.
 * publish serves such a document together with the faces it names; the first two tests read it
 * into an asset list, and the last one takes a launch through its modes. That last test is one
 * long sequence: the cache filled on the first run serves the later steps until a background
 * refresh empties it. Several checks count requests, so the log is cleared before them.
 */
#include "launch/panorama_launch.hpp"

#include <gtest/gtest.h>

#include <thread>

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

// The 24 header bytes and 40 filler bytes make a 64-byte file that states 64 by 64 pixels. The
// filler letter sets the faces, and so their hashes, apart.
std::string face_png(int i) {
    std::string s = std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(64) + be32(64);
    return s + std::string(40, static_cast<char>('a' + i));
}

class PanoramaLaunch : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(paths.ensure());
        for (int i = 0; i < 6; ++i) faces.push_back(face_png(i));
    }
    // Serves a home document naming `faces` in the given order, and the faces themselves.
    void publish(std::vector<int> order, bool upper = false) {
        // With `upper` set, the document shows the hash in capitals while the server still answers
        // to the lower-case path. An asset URL built from the hash as shown would find nothing.
        json panorama = json::array();
        for (int i : order) {
            auto hash = digest::sha256_hex(faces[static_cast<std::size_t>(i)]);
            server.serve_text("/api/v1/assets/" + hash, faces[static_cast<std::size_t>(i)], "image/png");
            std::string shown = hash;
            if (upper)
                for (auto& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            panorama.push_back({{"index", i}, {"imageHash", shown}, {"title", "x"}});
        }
        server.serve_json("/api/v1/home", {{"panorama", panorama}, {"news", json::array()}});
    }
    // Reads from the staged folder, not from the cache, so a test can tell what the game would see
    // after the cache has changed.
    std::string snapshot_file(const std::string& name) {
        return skerry_test::read_file(paths.hud_cache_dir / "panorama-launch" / name);
    }

    skerry_test::ScratchDir home;
    paths::AppPaths paths = paths::AppPaths::for_root(home / "root");
    skerry_test::FakeServer server;
    skerry_test::EndpointsOverride trust{{}};
    std::vector<std::string> faces;
};

}  // namespace

TEST_F(PanoramaLaunch, HomeDocumentGivesSixFacesInOrder) {
    publish({3, 1, 0, 5, 2, 4}, /*upper=*/true);
    // The spaces around the base URL and its path are both dropped: the request goes to
    // /api/v1/home, and the asset URLs start at the server's root without the prefix.
    auto assets = panorama::panorama_assets_from_home(" " + server.url("/prefix///") + " ");
    ASSERT_TRUE(assets) << assets.error().chain();
    ASSERT_EQ(assets->size(), 6u);
    for (int i = 0; i < 6; ++i) {
        auto hash = digest::sha256_hex(faces[static_cast<std::size_t>(i)]);
        EXPECT_EQ((*assets)[static_cast<std::size_t>(i)].index, i);
        // The document gave this hash in capitals; it has to come back in lower case, the form the
        // preload step insists on.
        EXPECT_EQ((*assets)[static_cast<std::size_t>(i)].hash, hash);
        EXPECT_EQ((*assets)[static_cast<std::size_t>(i)].url, server.url("/api/v1/assets/" + hash));
    }
    auto req = server.requests().at(0);
    EXPECT_EQ(req.path, "/api/v1/home");
    EXPECT_EQ(req.header("user-agent"), "SkerryClient/1.3.14 panorama-launch");
    EXPECT_EQ(req.header("accept"), "application/json");
    EXPECT_EQ(req.header("cache-control"), "no-cache");

    // Once spaces and slashes are trimmed nothing is left, which counts as no service configured:
    // an empty list and no error.
    auto blank = panorama::panorama_assets_from_home("  // ");
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->empty());
}

TEST_F(PanoramaLaunch, MalformedHomePanoramas) {
    // The cases follow the order of the checks: the value must be an array, then hold six entries,
    // then each entry is read. The plain numbers after a bad first entry pad the array to six. An
    // index of -1 is reported as missing, while 6 is a number outside the slots.
    const std::pair<json, std::string> cases[] = {
        {json{{"panorama", json::object()}}, "SkerryClient panorama metadata is malformed"},
        {json{{"panorama", json::array({1, 2, 3, 4, 5})}}, "SkerryClient panorama metadata is incomplete"},
        {json{{"panorama", json::array({{{"index", -1}}, 1, 2, 3, 4, 5})}}, "Panorama face index is missing"},
        {json{
             {"panorama", json::array({{{"index", 6}, {"imageHash", std::string(64, 'a')}}, 1, 2, 3, 4, 5})}},
         "SkerryClient panorama metadata contains an invalid face"},
    };
    for (const auto& [doc, message] : cases) {
        server.serve_json("/api/v1/home", doc);
        auto r = panorama::panorama_assets_from_home(server.base_url());
        ASSERT_FALSE(r) << doc.dump();
        EXPECT_EQ(r.error().message(), message);
    }
    json dup = json::array();
    // Each entry is valid by itself and there are six, but slot 2 comes twice and slot 3 is
    // absent, so the set as a whole has to be checked.
    for (int i : {0, 1, 2, 2, 4, 5}) dup.push_back({{"index", i}, {"imageHash", std::string(64, 'b')}});
    server.serve_json("/api/v1/home", {{"panorama", dup}});
    EXPECT_EQ(panorama::panorama_assets_from_home(server.base_url()).error().message(),
              "SkerryClient panorama faces must cover slots 0 through 5");
    // Null, an empty array, a missing key and a document that is not an object all mean that there
    // is no panorama. That is a success with an empty list, unlike the wrong type in the first
    // case above.
    for (const auto& none :
         {json{{"panorama", nullptr}}, json{{"panorama", json::array()}}, json::array(), json::object()}) {
        server.serve_json("/api/v1/home", none);
        auto r = panorama::panorama_assets_from_home(server.base_url());
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->empty());
    }
    server.clear_log();
    for (const char* userinfo : {"https://me:pw@", "https://me@"}) {
        auto with_user = server.base_url().replace(0, 8, userinfo);
        EXPECT_EQ(panorama::panorama_assets_from_home(with_user).error().message(),
                  "SkerryClient API URL must not contain credentials");
    }
    EXPECT_EQ(server.requests().size(), 0u) << "the credentials are refused before anything is sent";
    EXPECT_EQ(panorama::panorama_assets_from_home("http://192.168.0.2").error().message(),
              "SkerryClient API must use HTTPS (HTTP is allowed only for localhost development)");
}

TEST_F(PanoramaLaunch, ModesOfALaunch) {
    // No base URL, no cache: vanilla, nothing asked.
    auto vanilla = panorama::prepare_launch_panorama(paths, std::string("   "));
    ASSERT_TRUE(vanilla) << vanilla.error().chain();
    EXPECT_EQ(vanilla->mode, "vanilla");
    EXPECT_TRUE(std::filesystem::is_empty(vanilla->snapshot));
    EXPECT_EQ(server.requests().size(), 0u);

    // First run: the service's panorama is cached and staged.
    publish({0, 1, 2, 3, 4, 5});
    // With nothing cached the call waits for the download, so the files can be read from the
    // snapshot as soon as it returns.
    auto first = panorama::prepare_launch_panorama(paths, server.base_url());
    ASSERT_TRUE(first) << first.error().chain();
    EXPECT_EQ(first->mode, "custom-first-run");
    EXPECT_EQ(snapshot_file("loading-preview.png"), faces[0]);
    EXPECT_EQ(snapshot_file(digest::sha256_hex(faces[5]) + ".png"), faces[5]);

    // From the cache, without a base URL: no thread, no request.
    server.clear_log();
    auto cached = panorama::prepare_launch_panorama(paths, std::nullopt);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->mode, "cached-custom");
    // A request from a background thread could arrive after the call has returned, so the test
    // waits a little before it counts none.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(server.requests().size(), 0u);

    // From the cache with a base URL: the background refresh asks once and clears a withdrawn panorama.
    server.serve_json("/api/v1/home", {{"panorama", nullptr}});
    auto again = panorama::prepare_launch_panorama(paths, server.base_url());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->mode, "cached-custom");
    // The refresh runs on after the call returns, so the test polls for up to 50 times 50 ms, 2.5
    // seconds, and goes on once the manifest is gone. The wait also keeps the refresh from
    // deleting the broken manifest written further down.
    for (int i = 0; i < 50 && std::filesystem::exists(panorama::cache_dir(paths) / "manifest.json"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The log was last cleared before the cached launch that had no base URL, so this one request
    // belongs to the refresh.
    EXPECT_EQ(server.count("/api/v1/home"), 1u);
    EXPECT_FALSE(std::filesystem::exists(panorama::cache_dir(paths) / "manifest.json"));
    // The running game's snapshot stays as staged.
    EXPECT_EQ(snapshot_file("loading-preview.png"), faces[0]);

    // A manifest that is not JSON fails the call (the launch then stages vanilla itself).
    skerry_test::write_file(panorama::cache_dir(paths) / "manifest.json", "{nope");
    EXPECT_FALSE(panorama::prepare_launch_panorama(paths, std::nullopt));
}

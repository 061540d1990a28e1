/*
 * Starts a real Java process through prepare_and_spawn_version and checks what it was given. A
 * small test game is installed as version 1.21.4 and leaves a record of its properties and
 * arguments, which run reads back once the process has ended. For Fabric, a launcher profile and a
 * library are placed on disk beforehand. The last test covers requests that are refused with an
 * error.
 */
#include "launch/prepare.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/scratch_dir.hpp"
#include "test_game.hpp"

using namespace skerryclient_lib;

namespace {

// Keeps the game folder, profile and log under the test's own root. The loader version is left
// unset, and the tests that need one fill it in.
launch::LaunchRequest request_in(const std::filesystem::path& root, const std::string& loader) {
    launch::LaunchRequest r;
    r.game_dir = root / "data";
    r.profile_dir = root / "data/profiles/p";
    r.profile.id = "p";
    r.profile.version = "1.21.4";
    r.profile.mod_loader = loader;
    r.identity = {"Alex", "uuid", "0", "legacy"};
    r.memory_mb = 2048;
    r.java_path = "java";
    r.renderer = launch::RendererAttempt::native();
    r.log_file = root / "logs/p.log";
    return r;
}

// The marker becomes a JVM property, so the running game can tell which profile started it. The
// library's repository is a loopback address, so the jar is laid down at the path its Maven name
// maps to, where it can be found without a download.
void cache_fabric_profile(const std::filesystem::path& game_dir, const std::string& loader,
                          const std::string& marker) {
    auto id = "fabric-loader-" + loader + "-1.21.4";
    skerry_test::write_file(game_dir / "versions" / id / (id + ".json"),
                            R"({
        "id": ")" + id + R"(", "inheritsFrom": "1.21.4", "mainClass": "TestGame",
        "arguments": {"game": ["--fabric"], "jvm": ["-Dfabric.marker=)" +
                                marker + R"("]},
        "libraries": [{"name": "net.fabricmc:fabric-loader:)" +
                                loader + R"(", "url": "https://127.0.0.1:9/maven/"}]})");
    skerry_test::write_file(
        game_dir / "libraries/net/fabricmc/fabric-loader" / loader / ("fabric-loader-" + loader + ".jar"),
        "not really a jar");
}

// Waits for the game to end before it reads the record. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value; a failed start gives an empty record, which
// the caller's own ASSERT on `found` stops.
skerry_test::GameRecord run(const launch::LaunchRequest& r) {
    auto child = minecraft::prepare_and_spawn_version(r);
    EXPECT_TRUE(child) << (child ? "" : child.error().chain());
    if (!child) return {};
    auto status = child->wait();
    EXPECT_TRUE(status && status->code == 0) << skerry_test::read_file(r.log_file);
    return skerry_test::read_game_record(r.profile_dir / "game");
}

}  // namespace

TEST(PrepareAndSpawn, VanillaVersionStartsWithoutTheNetwork) {
    skerry_test::ScratchDir dir;
    auto r = request_in(dir.path(), "");
    skerry_test::install_test_version(r.game_dir, "1.21.4");
    auto rec = run(r);
    ASSERT_TRUE(rec.found);
    EXPECT_EQ(rec.props["java.class.path"], (r.game_dir / "versions/1.21.4/1.21.4.jar").string());
    EXPECT_TRUE(std::filesystem::is_directory(rec.props["java.library.path"]))
        << rec.props["java.library.path"];
    EXPECT_EQ(rec.args.at(1), "Alex");
}

TEST(PrepareAndSpawn, FabricUsesTheNewestCachedProfile) {
    skerry_test::ScratchDir dir;
    // The odd capitals here and the spaces and capitals in the loader version below must make no
    // difference.
    auto r = request_in(dir.path(), "FaBrIc");
    r.profile.loader_version = " LATEST ";
    skerry_test::install_test_version(r.game_dir, "1.21.4");
    // The higher version is written first and the lower one 20 ms later, so that their file times
    // differ. "Newest" thus means last written: 0.15.0 wins over 0.16.5.
    cache_fabric_profile(r.game_dir, "0.16.5", "old");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cache_fabric_profile(r.game_dir, "0.15.0", "newest");
    // A folder without its JSON is no candidate, however new.
    std::filesystem::create_directories(r.game_dir / "versions/fabric-loader-0.99.0-1.21.4");
    EXPECT_EQ(minecraft::cached_fabric_loader(r.game_dir, "1.21.4"), "0.15.0");

    auto rec = run(r);
    ASSERT_TRUE(rec.found);
    EXPECT_EQ(rec.props["fabric.marker"], "newest");
    EXPECT_EQ(rec.args.back(), "--fabric");
    // The loader's library comes before the game's jar, joined by the colon that Java uses on
    // Unix-like systems.
    EXPECT_EQ(rec.props["java.class.path"],
              (r.game_dir / "libraries/net/fabricmc/fabric-loader/0.15.0/fabric-loader-0.15.0.jar").string() +
                  ":" + (r.game_dir / "versions/1.21.4/1.21.4.jar").string());
}

TEST(PrepareAndSpawn, LoaderRefusals) {
    skerry_test::ScratchDir dir;
    auto r = request_in(dir.path(), "Quilt");
    skerry_test::install_test_version(r.game_dir, "1.21.4");
    auto child = minecraft::prepare_and_spawn_version(r);
    ASSERT_FALSE(child);
    // The request said "Quilt"; the message shows the name after it was put in lower case.
    EXPECT_EQ(child.error().message(), "Unsupported mod loader: quilt");

    r.profile.mod_loader = "fabric";
    // Naming a version leads straight to its cached profile. One that cannot be parsed is an
    // error, and the game is not started without the loader.
    r.profile.loader_version = "0.16.5";
    auto id = std::string("fabric-loader-0.16.5-1.21.4");
    skerry_test::write_file(r.game_dir / "versions" / id / (id + ".json"), "{not json");
    child = minecraft::prepare_and_spawn_version(r);
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().message(), "Cached Fabric launcher profile is invalid");
}

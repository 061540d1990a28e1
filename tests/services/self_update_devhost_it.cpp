// The whole self-update through the development host, run from a bundle-shaped folder: the
// launcher exits, the helper swaps the bundles and starts the new one.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "base/digest.hpp"
#include "config/app_config.hpp"
#include "fakes/fake_server.hpp"
#include "support/devhost_process.hpp"
#include "support/scratch_dir.hpp"
#include "tar_gz.hpp"

namespace {

namespace stdfs = std::filesystem;
using skerry_test::FakeServer;
using skerryclient_lib::Json;
using namespace std::chrono_literals;

// The build id in each offer, unless a row replaces it.
constexpr const char* kBuild = "0123456789abcdef0123456789abcdef01234567";

// Lays out an installed bundle marked version 1 and a fake service that can offer version 2. The
// tests then read version.txt to see which of the two is in place.
class SelfUpdateDevhost : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = dir / "Applications/SkerryClient.app";
        // copy_file does not create missing parent folders, so this has to come before the program
        // is copied.
        stdfs::create_directories(bundle / "Contents/MacOS");
        // What start-up looks for in a bundle: its identifier and the companion's targets.
        dir.write("Applications/SkerryClient.app/Contents/bundle-identifier",
                  std::string(skerryclient_lib::app_config::kIdentifier) + "\n");
        dir.write("Applications/SkerryClient.app/Contents/Resources/resources/companion/targets.json", "[]");
        dir.write("Applications/SkerryClient.app/Contents/version.txt", "1");
        program = bundle / "Contents/MacOS/skerryclient-devhost";
        // A copy inside the scratch bundle runs, so the update finds an .app folder above the
        // program and swaps that one, not the build output.
        stdfs::copy_file(std::string(SKERRY_BINARY_DIR) + "/src/app/skerryclient-devhost", program);
        // Does not exist yet. The path is handed to the version 2 bundle, and its appearance is
        // the sign that the new build was started.
        marker = dir / "relaunched";
        stdfs::create_directories(dir / "home");
    }

    // Publishes a manifest that is right for the archive, then lets the caller spoil single
    // members. The archive must already be on disk, because its digest is taken here and
    // dereferenced unchecked.
    void offer(const stdfs::path& archive, Json overrides = Json::object()) {
        Json manifest = {{"available", true},
                         {"buildId", kBuild},
                         {"url", service.url("/builds/new.tar.gz")},
                         {"sha256", *skerryclient_lib::digest::sha256_file(archive)}};
        // Replaces whole members by key: an override of "sha256" leaves the build id, the address
        // and "available" as they were.
        manifest.update(overrides);
        service.serve_json("/api/v1/launcher/build/darwin-x86_64", manifest);
        service.serve_file("/builds/new.tar.gz", archive, "application/gzip");
    }

    std::string version() { return skerry_test::read_file(bundle / "Contents/version.txt"); }

    skerry_test::ScratchDir dir;
    FakeServer service;
    skerry_test::EndpointsOverride over{std::map<std::string, std::string>{{"controlPlane", service.base_url()}}};
    stdfs::path bundle, program, marker;
    // Declared last and so destroyed first, while the server and the scratch folder still exist.
    testing_support::DevhostProcess devhost;
};

// One launcher process goes through all the rows, so a refused offer must also leave it able to
// take the next.
TEST_F(SelfUpdateDevhost, ABadOfferLeavesTheInstalledBundleAndTheLauncherRunning) {
    const auto good = dir / "good.tar.gz";
    skerry_test::write_tar_gz(good, skerry_test::bundle_items("SkerryClient.app", "2", marker.string()));
    const auto escape = dir / "escape.tar.gz";
    auto items = skerry_test::bundle_items("SkerryClient.app", "2", marker.string());
    // Added to an otherwise complete bundle, so the name of this entry is the sole reason to
    // refuse the archive.
    items.push_back({skerry_test::TarItem::Type::file, "SkerryClient.app/../../../escaped", "x"});
    skerry_test::write_tar_gz(escape, items);
    // Begins with gzip's two magic bytes, so a look at those alone would accept it. offer() takes
    // the digest from this very file, so the digest check passes and the refusal has to come from
    // reading the archive.
    const auto corrupt = dir.write("corrupt.tar.gz", "\x1f\x8b not really gzip");
    ASSERT_TRUE(devhost.start(dir / "home", {}, program));

    struct Case {
        const char* name;
        stdfs::path archive;
        Json overrides;
        const char* error;
    };
    // The wrong digest is well formed, so it passes the manifest check and fails only after the
    // download and its retry. The http address is refused from the manifest itself, which is why
    // the error is not one about connecting.
    const Case cases[] = {
        {"wrong digest", good, {{"sha256", std::string(64, 'b')}},
         "Launcher update download failed after retry: Downloaded SkerryClient build failed SHA-256 verification"},
        {"archive over http", good, {{"url", "http://127.0.0.1:1/new.tar.gz"}}, "The launcher update manifest is invalid"},
        {"hostile build id", good, {{"buildId", "../../x"}}, "The launcher update manifest is invalid"},
        {"build id named like a bundle", good, {{"buildId", "x.app"}}, "The launcher update manifest is invalid"},
        {"not offered", good, {{"available", false}}, "No newer SkerryClient build is available"},
        {"corrupt archive", corrupt, Json::object(), "The launcher update archive is invalid"},
        {"path escape", escape, Json::object(), "The launcher update archive is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        offer(c.archive, c.overrides);
        auto answer = devhost.invoke("install_launcher_update", "{}", 30);
        EXPECT_EQ(answer["ok"], false);
        EXPECT_EQ(answer["error"], c.error);
        EXPECT_EQ(version(), "1");
        EXPECT_FALSE(stdfs::exists(dir / "escaped"));
    }
    // Still running, and the flag is free again: a check answers.
    auto check = devhost.invoke("check_launcher_update", "{}");
    EXPECT_EQ(check["ok"], true);
    // The last row had no overrides, so the manifest still being served says that a build is
    // available.
    EXPECT_EQ(check["result"]["available"], true);
}

TEST_F(SelfUpdateDevhost, AVerifiedBuildReplacesTheBundleAndIsStarted) {
    const auto archive = dir / "new.tar.gz";
    skerry_test::write_tar_gz(archive, skerry_test::bundle_items("SkerryClient.app", "2", marker.string()));
    offer(archive);
    ASSERT_TRUE(devhost.start(dir / "home", {}, program));

    // The devhost may end before its answer is read; the outcome is judged on disk.
    httplib::Client client(devhost.origin());
    // In seconds. The call is made by hand, so the token and origin headers have to be added here
    // too.
    client.set_read_timeout(30);
    httplib::Headers headers{{"X-Devhost-Token", devhost.token()}, {"Origin", devhost.origin()}};
    (void)client.Post("/__invoke/install_launcher_update", headers, "{}", "application/json");

    auto ended = devhost.wait_for_exit(30s);
    // Both the result and the value inside it must be present before the exit code can be read.
    ASSERT_TRUE(ended && *ended) << "the launcher did not exit for the update";
    EXPECT_EQ((*ended)->code, 0);

    // The swap happens in another process after the launcher has gone, so there is nothing to wait
    // on but the marker. The steady clock keeps the limit right if the system time changes.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!stdfs::exists(marker) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(stdfs::exists(marker)) << "the new build was not started";
    // Read only after the marker exists, because the bundle is swapped before it is started.
    EXPECT_EQ(version(), "2");
    EXPECT_FALSE(stdfs::exists(bundle.string() + ".skerryclient-old"));
    // Two downloads would mean that the first attempt failed and the retry hid it.
    EXPECT_EQ(service.count("/builds/new.tar.gz"), 1u);
}

}  // namespace

// The first start of the real development host on a fresh home: the start page's first command
// prepares the components and downloads Java 25 from a loopback Adoptium fake.
#include <gtest/gtest.h>

#include <fstream>

#include "fakes/fake_server.hpp"
#include "runtime_fixtures.hpp"
#include "support/devhost_process.hpp"

namespace {

using namespace runtimes_test;
// The fake serves the archive under this exact path, and the download count is taken by it too, so
// a request for another system, architecture or major version finds no archive.
constexpr const char* kPath25 = "/v3/binary/latest/25/ga/mac/x64/jdk/hotspot/normal/eclipse";

// The home and the fake server live outside the loop while the host process is created anew in
// each pass. What the second start knows therefore comes from disk, and the server's count runs
// over both starts.
TEST(BootstrapDevhost, AFreshHomeIsPreparedAndASecondStartNeedsNoDownload) {
    skerry_test::ScratchDir home;
    skerry_test::FakeServer adoptium;
    TarGz().macos_jdk("jdk-25.0.1+8", "25.0.1").write(home / "jdk.tar.gz");
    adoptium.serve_file(kPath25, home / "jdk.tar.gz");
    const auto endpoints = home / "endpoints.json";
    std::ofstream(endpoints) << Json{{"adoptiumApi", adoptium.base_url()}}.dump();
    // Handed to the child process through its environment: the endpoints file sends Adoptium
    // requests to the fake, and the CA file lets the host accept the fake's certificate.
    const std::vector<std::pair<std::string, std::string>> env = {{"SKERRYCLIENT_ENDPOINTS", endpoints.string()},
                                                                  {"SKERRYCLIENT_CA_FILE", skerry_test::test_ca_file()}};
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start");
        testing_support::DevhostProcess devhost;
        std::filesystem::create_directories(home / "user");
        auto started = devhost.start(home.path() / "user", env);
        ASSERT_TRUE(started) << started.error().message();
        auto answer = devhost.invoke("prepare_launcher_components", R"({"apiBaseUrl":null})", 60);
        // The default of false makes an answer without "ok" a failure.
        ASSERT_EQ(answer.value("ok", false), true) << answer.dump();
        const auto& result = answer.at("result");
        EXPECT_EQ(result.at("ready"), true);
        EXPECT_EQ(result.at("java25"), true);
        auto listed = devhost.invoke("check_bundled_java", "{}");
        EXPECT_EQ(listed.at("result").at("version"), "25.0.1");
        auto hardware = devhost.invoke("get_hardware_metadata", "{}");
        EXPECT_EQ(hardware.at("result").size(), 19u);
        // Still one in the second pass, which shows that the Java unpacked by the first start is
        // used again.
        EXPECT_EQ(adoptium.count(kPath25), 1u);
        if (start == 0) continue;

        // The other Java and component commands answer through the same road.
        auto ok = [&](const char* command, const std::string& body) {
            // A failed command is reported without ending the test, and the lambda then returns
            // null when there is no result.
            auto a = devhost.invoke(command, body, 60);
            EXPECT_EQ(a.value("ok", false), true) << command << ": " << a.dump();
            return a.value("result", Json());
        };
        EXPECT_EQ(ok("list_bundled_java_runtimes", "{}").size(), 4u);
        EXPECT_TRUE(ok("detect_java_installations", "{}").is_array());
        EXPECT_TRUE(ok("check_system_java", "{}").is_boolean());
        const auto tested = ok("test_java_launch", R"({"javaPath":"auto"})");
        EXPECT_EQ(tested.at("success"), true);
        EXPECT_EQ(tested.at("version"), "openjdk version \"25.0.1\" 2025-10-21");
        // Without a forced download, setup must return the very path that "auto" chose in the
        // launch test.
        EXPECT_EQ(ok("setup_bundled_java_runtime", R"({"majorVersion":25,"forceRedownload":false})").get<std::string>(),
                  tested.at("javaPath").get<std::string>());
        // No profile has been created in this home, so there is nothing to update.
        EXPECT_EQ(ok("sync_hud_mods", "{}").at("total_profiles_updated"), 0);
        auto missing = devhost.invoke("install_hud_mod",
                                      R"({"profileId":"none","minecraftVersion":"1.21.4","modLoader":"fabric"})");
        EXPECT_EQ(missing.value("error", ""), "Profile not found");
        // A text where a boolean belongs must be refused. The default of true in the check below
        // makes an answer without "ok" fail the test.
        auto refused = devhost.invoke("setup_bundled_java", R"({"forceRedownload":"yes"})");
        EXPECT_EQ(refused.value("ok", true), false);
        // Counted again because the setup commands above could have fetched Java a second time.
        EXPECT_EQ(adoptium.count(kPath25), 1u);
    }
}

}  // namespace

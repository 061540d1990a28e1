// The first-run bootstrap against loopback fakes: Adoptium for Java 25, the maker's client API
// for the start-up update, or neither.
#include <gtest/gtest.h>

#include "fakes/fake_server.hpp"
#include "runtime_fixtures.hpp"
#include "runtimes/bootstrap.hpp"
#include "runtimes/java.hpp"
#include "transfer/transfer_control.hpp"

namespace java = skerryclient_lib::java;
namespace paths = skerryclient_lib::paths;
namespace tc = skerryclient_lib::transfer_control;
using namespace runtimes_test;

namespace {

constexpr const char* kPath25 = "/v3/binary/latest/25/ga/mac/x64/jdk/hotspot/normal/eclipse";
constexpr const char* kInstalling = "Installing Eclipse Temurin Bundle \u00b7 Java 25";

// One progress event cut down to stage and percentage. The comparison of the doubles is exact,
// which suits the whole-number steps; the fractional download percentages are checked apart with
// EXPECT_DOUBLE_EQ.
struct Step {
    std::string stage;
    double percentage;
    bool operator==(const Step&) const = default;
};

// Gives each test its own root, an empty resources folder and an Adoptium fake holding a small
// JDK. Tests call run() and then read the recorded events through steps() or from the log itself.
class Bootstrap : public ::testing::Test {
protected:
    // The extra 200 KiB file gives the archive bulk, so that a download can still be under way
    // when the cancelling test acts on its first piece.
    void SetUp() override {
        app = paths::AppPaths::for_root(home.path() / "root");
        TarGz().macos_jdk("jdk-25.0.1+8", "25.0.1").file("jdk-25.0.1+8/Contents/Home/lib/modules", noise(200 * 1024))
            .write(home / "jdk.tar.gz");
        adoptium.serve_file(kPath25, home / "jdk.tar.gz");
        // Paired with close() in TearDown. The control is reached through free functions, not a
        // fixture member, so each test has to open and close it for itself.
        tc::open();
    }
    void TearDown() override { tc::close(); }

    // Without an address the start-up update of the companion is not attempted, which is why most
    // tests see no "skerryui-check" step.
    skerryclient_lib::Result<Json> run(const std::optional<std::string>& api = std::nullopt) {
        return skerryclient_lib::commands::run_bootstrap(log, app, resources.path(), api);
    }
    // The events without the Java download pieces.
    std::vector<Step> steps() const {
        // Drops the "java" events that carry "downloaded", since their number depends on how the
        // bytes arrive. The plain "java" event stays, and the remaining list can be compared
        // exactly.
        std::vector<Step> out;
        for (const auto& [name, p] : log.events()) {
            EXPECT_EQ(name, "bootstrap-progress");
            // A percentage written as a JSON integer would still compare equal to 4.0, so the
            // number type is checked separately.
            EXPECT_TRUE(p.at("percentage").is_number_float()) << p.dump();
            if (p.contains("downloaded") && p.at("stage") == "java") continue;
            out.push_back({p.at("stage"), p.at("percentage")});
        }
        return out;
    }
    // Places a script that reports 25.0.1 where the bundled Java is looked for, so the Java step
    // finds it in place and downloads nothing.
    void install_java() { write_executable(java::bundled_executable(app, 25), java_script("25.0.1")); }

    skerry_test::ScratchDir home;
    skerry_test::ScratchDir resources;
    paths::AppPaths app;
    skerry_test::FakeServer adoptium;
    // Must come after the fake server, whose address it reads while being initialised.
    skerry_test::EndpointsOverride endpoints{{{"adoptiumApi", adoptium.base_url()}}};
    EventLog log;
};

TEST_F(Bootstrap, AFreshHomeGetsItsFoldersAndJava25) {
    auto result = run();
    ASSERT_TRUE(result) << result.error().chain();
    // Java stands at 42 here because a download begins; when Java is already present the same step
    // reports 78.
    EXPECT_EQ(steps(), (std::vector<Step>{{"folders", 4},
                                          {"skerryui-prepare", 6},
                                          {"java", 42},
                                          {"renderers", 84},
                                          {"config", 95},
                                          {"complete", 100}}));
    const auto events = log.events();
    EXPECT_EQ(events[0].second, (Json{{"message", "Preparing SkerryClient folders"}, {"percentage", 4.0}, {"stage", "folders"}}));
    EXPECT_EQ(events[2].second.at("message"), kInstalling);
    EXPECT_EQ(events.back().second.at("message"), "SkerryClient is ready");

    // The download pieces climb from 42 towards 78 and end with every byte.
    const auto size = stdfs::file_size(home / "jdk.tar.gz");
    std::vector<Json> pieces;
    for (const auto& [name, p] : events)
        if (p.at("stage") == "java" && p.contains("downloaded")) pieces.push_back(p);
    ASSERT_FALSE(pieces.empty());
    for (const auto& p : pieces) {
        EXPECT_EQ(p.at("message"), kInstalling);
        EXPECT_EQ(p.at("total"), size);
        // The download fills the stretch from 42 to 78: half of the bytes gives 42 + 18 = 60, all
        // of them 78.
        EXPECT_DOUBLE_EQ(p.at("percentage").get<double>(), 42.0 + 36.0 * p.at("downloaded").get<double>() / size);
    }
    EXPECT_EQ(pieces.back().at("downloaded"), size);
    EXPECT_DOUBLE_EQ(pieces.back().at("percentage").get<double>(), 78.0);

    EXPECT_EQ(result->at("ready"), true);
    EXPECT_EQ(result->at("java25"), true);
    // The resources folder is empty in this test, so there is nothing to copy.
    EXPECT_EQ(result->at("rendererFilesPrepared"), 0);
    EXPECT_EQ(result->at("appData"), app.root.string());
    EXPECT_EQ(result->at("gameData"), app.data_dir.string());
    EXPECT_EQ(result->at("companion").at("bundled").at("ready"), false);
    EXPECT_EQ(result->at("companion").at("bundled").at("readyCount"), 0);
    EXPECT_EQ(result->at("companion").at("startupUpdate"),
              (Json{{"checked", false}, {"reason", "SkerryClient API is not configured"}, {"targets", Json::array()},
                    {"updated", 0}}));
    EXPECT_TRUE(stdfs::is_directory(app.profiles_dir));
    EXPECT_EQ(adoptium.count(kPath25), 1u);
}

TEST_F(Bootstrap, ASecondRunFindsEverythingInPlace) {
    ASSERT_TRUE(run());
    // Added only after the first run, so the second run has exactly two files to prepare.
    resources.write("resources/renderers/mesa/readme.txt", "mesa notes");
    resources.write("resources/renderers/policy.json", "{}");
    // The log gathers events over all runs; without clearing it steps() would list the first run
    // as well.
    log.clear();
    auto again = run();
    ASSERT_TRUE(again);
    EXPECT_EQ(steps(), (std::vector<Step>{{"folders", 4},
                                          {"skerryui-prepare", 6},
                                          {"java", 78},
                                          {"renderers", 84},
                                          {"config", 95},
                                          {"complete", 100}}));
    EXPECT_EQ(log.events()[2].second.at("message"), "Eclipse Temurin Bundle \u00b7 Java 25 ready");
    EXPECT_EQ(again->at("rendererFilesPrepared"), 2);
    EXPECT_EQ(skerry_test::read_file(app.renderers_dir / "mesa/readme.txt"), "mesa notes");
    EXPECT_EQ(adoptium.count(kPath25), 1u);
    // A third run finds both files already copied and counts none.
    EXPECT_EQ(run()->at("rendererFilesPrepared"), 0);
}

TEST_F(Bootstrap, AnUnreachableClientApiFallsBackToTheCachedCompanion) {
    // Java is put in place first, so the only fault in this run is the client API.
    install_java();
    skerry_test::FakeServer api;
    // The manifest connection is dropped. The update ends with a "skerryui-cache" step at 40 and a
    // warning in its report, and the bootstrap carries on to 100 instead of failing.
    api.fault("/api/v1/hud/manifest", skerry_test::Fault{.drop = true});
    auto result = run(api.base_url() + "/");
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_EQ(steps(), (std::vector<Step>{{"folders", 4},
                                          {"skerryui-prepare", 6},
                                          {"skerryui-check", 8},
                                          {"skerryui-cache", 40},
                                          {"java", 78},
                                          {"renderers", 84},
                                          {"config", 95},
                                          {"complete", 100}}));
    const auto update = result->at("companion").at("startupUpdate");
    EXPECT_EQ(update.at("checked"), true);
    EXPECT_EQ(update.at("updated"), 0);
    EXPECT_TRUE(update.at("warning").is_string());
}

TEST_F(Bootstrap, CancellingTheJavaDownloadStopsBeforeTheRenderers) {
    // Sends 32 KiB every 20 ms, which leaves the body unfinished when the first piece is reported.
    adoptium.fault(kPath25, skerry_test::Fault{.trickle_bytes = 32 * 1024, .trickle_every = std::chrono::milliseconds(20)});
    // Cancels from inside the event callback, at the first event that reports downloaded bytes.
    log.on_event = [](const std::string&, const Json& p) {
        if (p.at("stage") == "java" && p.contains("downloaded")) tc::cancel();
    };
    auto result = run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Transfer cancelled");
    for (const auto& s : steps()) EXPECT_NE(s.stage, "renderers");
    // No Java may be left at the final path, or a later run would take it for a finished
    // installation.
    EXPECT_FALSE(stdfs::exists(java::bundled_executable(app, 25)));
}

TEST_F(Bootstrap, ACorruptSettingsFileDoesNotStopIt) {
    install_java();
    // Creates the folders first, so that the broken settings file can be written into them.
    ASSERT_TRUE(app.ensure());
    std::ofstream(app.settings_file) << "{broken";
    EXPECT_TRUE(run());
}

}  // namespace

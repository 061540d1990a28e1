// The real launcher page in the real window on a fresh home: the splash runs the first-run
// preparation against a loopback Adoptium fake and gives way to Home.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/startup.hpp"
#include "commands/dispatch.hpp"
#include "config/endpoints.hpp"
#include "fakes/fake_server.hpp"
#include "runtimes/runtime_fixtures.hpp"
#include "shell/app.hpp"
#include "shell/asset_table.hpp"
#include "shell/runner.hpp"

namespace {

using namespace skerryclient_lib;
namespace stdfs = std::filesystem;

// The fake serves the archive under this path and the test counts requests by it, so it must equal
// the path the launcher asks for.
constexpr const char* kJava25 = "/v3/binary/latest/25/ga/mac/x64/jdk/hotspot/normal/eclipse";

// Watches the page from its first moment and reports once the splash has gone and Home is drawn,
// or once the splash shows its error, or after 50 seconds.
class SplashWatch : public shell::Plugin {
public:
    std::string name() const override { return "newplayer-watch"; }
    // Declines whatever it is offered, which leaves newplayer_report to the invoke handler set in
    // run.
    bool handle(const std::string&, shell::Invocation&) override { return false; }
    // The script looks at the page every 50 ms and adds a title only when it differs from the last
    // one, so titles is the sequence seen; one shown for less than 50 ms can be missed. Home
    // counts only when the splash element is gone and .home-page exists. After reporting it sets
    // no new timer, so it reports once.
    std::string page_script() const override {
        return R"JS((() => {
  const started = Date.now();
  const titles = [];
  const tick = () => {
    const splash = document.getElementById("splash");
    const title = document.getElementById("splash-title")?.textContent;
    if (title && titles[titles.length - 1] !== title) titles.push(title);
    const home = !splash && !!document.querySelector(".home-page");
    const failed = !!splash && splash.classList.contains("splash-error");
    if (home || failed || Date.now() - started > 50000) {
      window.__SKERRY_IPC__.invoke("newplayer_report", {
        titles, home, failed, status: document.getElementById("splash-status")?.textContent ?? null });
      return;
    }
    setTimeout(tick, 50);
  };
  tick();
})();)JS";
    }
};

// Filled by the invoke handler under the mutex while the window runs, and read by the test after
// run has returned.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> commands;
    Json report;
};

class NewPlayerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
        // The process id in the name keeps two runs on the same machine apart.
        home_ = stdfs::temp_directory_path() / ("skerry-newplayer-window-" + std::to_string(::getpid()));
        stdfs::create_directories(home_);
        for (const auto& [key, sub] : {std::pair{"HOME", ""}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"},
                                       {"XDG_CACHE_HOME", "cache"}})
        {
            stdfs::create_directories(home_ / sub);
            ::setenv(key, (home_ / sub).c_str(), 1);
        }
        // The archive is laid out as a macOS JDK 25, in line with the mac path it is served under.
        runtimes_test::TarGz().macos_jdk("jdk-25.0.1+8", "25.0.1").write(home_ / "jdk.tar.gz");
        adoptium_.serve_file(kJava25, home_ / "jdk.tar.gz");
        // Everything but Java points at a closed loopback port: nothing leaves the machine.
        Json roles = Json::object();
        // The closed port is set for the whole role list first and the Adoptium entry is then
        // overwritten, so the order of these two steps matters. A role added to the list later is
        // closed off as well.
        for (const auto& role : endpoints::roles()) roles[role.key] = "https://127.0.0.1:9";
        roles["adoptiumApi"] = adoptium_.base_url();
        // The stream is a temporary that is closed at the end of the statement, so the file is
        // complete before load_from_environment reads it.
        std::ofstream(home_ / "endpoints.json") << roles.dump();
        ::setenv("SKERRYCLIENT_ENDPOINTS", (home_ / "endpoints.json").c_str(), 1);
        ::setenv("SKERRYCLIENT_CA_FILE", skerry_test::test_ca_file().c_str(), 1);
        auto loaded = endpoints::load_from_environment();
        ASSERT_TRUE(loaded) << loaded.error().chain();
    }
    // Clears the variable and loads again, so that later tests in the process do not keep the
    // addresses of this fixture.
    void TearDown() override {
        ::unsetenv("SKERRYCLIENT_ENDPOINTS");
        (void)endpoints::load_from_environment();
        std::error_code ec;
        // TearDown also runs after a skipped SetUp, when no home folder has been chosen. The error
        // code overload keeps a failed removal from throwing.
        if (!home_.empty()) stdfs::remove_all(home_, ec);
    }

    // Runs the launcher's own builder, page and commands until the watch reports.
    int run(Seen& seen) {
        // Takes the watch's report for itself and hands other calls to the launcher's own
        // dispatch, so the page works with real commands.
        shell::Builder builder = launcher_builder([&seen](shell::Invocation call) {
            if (call.command == "newplayer_report") {
                {
                    std::lock_guard lock(seen.mutex);
                    seen.report = shell::arguments(call);
                }
                call.resolver.resolve_null();
                call.app->exit(0);
                return true;
            }
            {
                // The inner block ends the lock before the dispatch, so no command runs with the
                // mutex held. The name is noted first because the call is moved away afterwards.
                std::lock_guard lock(seen.mutex);
                seen.commands.push_back(call.command);
            }
            return ipc::invoke_dispatch(std::move(call));
        });
        builder.plugin(std::make_unique<SplashWatch>());
        builder.setup([](const shell::AppHandle& host) -> Result<void> {
            // A page that never reports must not hang the test.
            std::thread([weak = std::weak_ptr<shell::Host>(host)] {
                // Longer than the script's own 50 seconds, so a stuck splash can still report its
                // titles before the guard ends the run with code 3. The weak pointer keeps this
                // sleeping thread from holding the host alive.
                std::this_thread::sleep_for(std::chrono::seconds(60));
                if (auto h = weak.lock()) h->exit(3);
            }).detach();
            return setup_hook(host);
        });
        shell::Application app(std::move(builder), create_context_on_thread(shell::embedded_asset_table()));
        auto code = shell::run_application(app);
        EXPECT_TRUE(code.has_value()) << (code ? "" : code.error().chain());
        // The result tells three endings apart: 0 after a report, 3 from the guard, and -1 when
        // the application itself failed.
        return code.value_or(-1);
    }

    stdfs::path home_;
    skerry_test::FakeServer adoptium_;
};

TEST_F(NewPlayerWindow, AFreshHomePassesTheSplashAndShowsHome) {
    Seen seen;
    ASSERT_EQ(run(seen), 0) << seen.report.dump();
    // The defaults are the failing values, false for home and true for failed, so a report that
    // lacks a key cannot pass.
    EXPECT_EQ(seen.report.value("home", false), true) << seen.report.dump();
    EXPECT_EQ(seen.report.value("failed", true), false) << seen.report.dump();
    const auto titles = seen.report.value("titles", Json::array());
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "Ready") << titles.dump();
    // One request means that the preparation neither skipped the download nor repeated it.
    EXPECT_EQ(adoptium_.count(kJava25), 1u);
    EXPECT_NE(std::find(seen.commands.begin(), seen.commands.end(), "prepare_launcher_components"), seen.commands.end());
}

}  // namespace

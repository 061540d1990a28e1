// The Microsoft sign-in window in real WebKitGTK under the run's display, against a loopback HTTPS
// page standing in for the sign-in site: the code comes back from a redirect the page never
// loads, a wrong state is refused, a closed window answers null, and the page gets no bridge.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "commands/dispatch.hpp"
#include "fakes/fake_server.hpp"
#include "shell/external_window.hpp"
#include "shell/gtk/gtk_external_window.hpp"
#include "shell/gtk/gtk_main_thread.hpp"
#include "support/fake_host.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace std::chrono_literals;
using skerryclient_lib::Json;
namespace shell = skerryclient_lib::shell;

// Wraps a script in a minimal page. The script stands in the body and runs as soon as the parser
// reaches it.
std::string html(const std::string& script) {
    return "<!doctype html><html><head><meta charset=utf-8><title>Sign in</title></head><body>"
           "<script>" + script + "</script></body></html>";
}

// A test registers its pages on the shared server and calls sign_in, which invokes the real
// command through a FakeHost and runs the GTK loop until the answer comes. What the window
// requested is then read from the server's log.
class SignInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, so the code after it can
        // count on DISPLAY being set. The home and XDG folders are redirected before GTK is
        // initialised, so that GTK and WebKit find the scratch folders from the start.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        // The thread marked here is the one that later runs gtk_main in sign_in.
        shell::gtk::mark_main_thread();
        // Kept in a member because the command runs later, in the test body; a local would be
        // destroyed when SetUp returns.
        endpoints = std::make_unique<skerry_test::EndpointsOverride>(
            std::map<std::string, std::string>{{"microsoftLogin", server.base_url()}});
        host->state().manage<shell::ExternalWindows>(shell::gtk::make_external_windows());
        // The server is shared between the tests of this fixture, so requests left from an earlier
        // one would otherwise count in requests_to.
        server.clear_log();
    }

    // Calls the command while the GTK loop runs here; `while_open` runs on the loop once the
    // window exists.
    testing_support::Answer sign_in(const std::string& path, std::function<void(GtkWindow*)> while_open = {}) {
        // The expected state is fixed at S-1, so a page has to send state=S-1 in its redirect for
        // the sign-in to succeed.
        auto future = host->invoke("open_oauth_webview", {{"oauthUrl", server.url(path)}, {"expectedState", "S-1"}});
        // Lives on the stack of sign_in and reaches the timer by address. This holds because the
        // timer removes itself in the same call that quits the loop, before sign_in returns.
        struct Watch {
            std::shared_future<testing_support::Answer> answer;
            std::function<void(GtkWindow*)> while_open;
            bool acted = false;
            std::chrono::steady_clock::time_point give_up;
        } watch{future.share(), std::move(while_open), false, std::chrono::steady_clock::now() + 60s};
        // The GTK loop runs as in the application; a timer watches for the answer and the window.
        g_timeout_add(20,
                      [](gpointer data) -> gboolean {
                          auto* w = static_cast<Watch*>(data);
                          // The timer fires every 20 ms and may find the same window many times;
                          // acted limits while_open to a single call.
                          if (GtkWindow* window = sign_in_window(); window && !w->acted && w->while_open) {
                              w->acted = true;
                              w->while_open(window);
                          }
                          // Waiting for zero seconds only polls. A blocking wait would stop the
                          // loop that the window itself needs in order to answer.
                          if (w->answer.wait_for(0s) == std::future_status::ready ||
                              std::chrono::steady_clock::now() > w->give_up) {
                              gtk_main_quit();
                              return G_SOURCE_REMOVE;
                          }
                          return G_SOURCE_CONTINUE;
                      },
                      &watch);
        gtk_main();
        // The loop also ends at the 60-second limit, and get() would then block on an answer that
        // may not come.
        if (watch.answer.wait_for(0s) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            return {};
        }
        return watch.answer.get();
    }

    // Searches this process's top-level windows by title and skips hidden ones, so a window that
    // is hidden but not yet destroyed counts as closed. Gives null when none matches.
    static GtkWindow* sign_in_window() {
        GtkWindow* found = nullptr;
        GList* all = gtk_window_list_toplevels();
        for (GList* it = all; it; it = it->next) {
            const char* title = gtk_window_get_title(GTK_WINDOW(it->data));
            if (title && std::string(title) == "Sign in to Microsoft · SkerryClient" &&
                gtk_widget_get_visible(GTK_WIDGET(it->data)))
                found = GTK_WINDOW(it->data);
        }
        // The caller owns the list but not the windows in it, so only the list is freed and the
        // returned pointer is borrowed.
        g_list_free(all);
        return found;
    }

    std::size_t requests_to(const std::string& path) { return server.count(path); }

    // One sign-in site for the whole program, as in a real run: WebKit keeps what it learnt about
    // a host (its certificate, open connections) for the process's life.
    static skerry_test::FakeServer& site() {
        // Allocated once and not deleted, so the reference held by each fixture stays valid until
        // the process ends.
        static auto* instance = new skerry_test::FakeServer();
        return *instance;
    }
    // Members are destroyed in reverse order, so with home declared first the folder outlives the
    // host and the endpoints.
    skerry_test::ScratchDir home;
    skerry_test::FakeServer& server = site();
    std::unique_ptr<skerry_test::EndpointsOverride> endpoints;
    std::shared_ptr<testing_support::FakeHost> host =
        testing_support::FakeHost::create(skerryclient_lib::ipc::invoke_dispatch);
};

TEST_F(SignInWindow, TheRedirectGivesTheCodeWithoutLoadingItAndThePageHasNoBridge) {
    // The page tests for the native message handler, the launcher's bridge object and access to
    // the app's own scheme. It passes the three findings in the query of /report, so the server's
    // log carries them out of a page that has no bridge.
    server.serve_text("/oauth20_authorize.srf",
                      html("const bridge = typeof (window.webkit && window.webkit.messageHandlers &&"
                           " window.webkit.messageHandlers.invoke);"
                           "const ipc = typeof window.__SKERRY_IPC__;"
                           "fetch('skerry://localhost/index.html').then(() => 'open', () => 'closed').then(app =>"
                           " { location.href = '/report?bridge=' + bridge + '&ipc=' + ipc + '&app=' + app; });"),
                      "text/html");
    server.serve_text("/report", html("location.href = '/oauth20_desktop.srf?code=M.C%2B1&state=S-1';"), "text/html");
    auto answer = sign_in("/oauth20_authorize.srf");
    ASSERT_TRUE(answer.ok) << answer.error();
    // The redirect carries code=M.C%2B1, and %2B is an encoded plus sign: the code must come back
    // decoded.
    EXPECT_EQ(answer.value(), "M.C+1");
    EXPECT_EQ(requests_to("/oauth20_desktop.srf"), 0u) << "the redirect page is never loaded";
    ASSERT_EQ(requests_to("/report"), 1u);
    for (const auto& r : server.requests()) {
        if (r.path == "/report") {
            EXPECT_EQ(r.query, "bridge=undefined&ipc=undefined&app=closed");
        }
    }
    EXPECT_EQ(sign_in_window(), nullptr) << "the window closes";
}

TEST_F(SignInWindow, AServerRedirectWithAnotherStateIsRefused) {
    // Here the redirect is a 302 from the server and not a script's navigation. Its state, forged,
    // differs from S-1, and it must be stopped before the target is requested.
    server.route("GET", "/oauth20_authorize.srf", [](const skerry_test::RecordedRequest&) {
        skerry_test::Reply r = skerry_test::reply(302, "");
        r.headers = {{"Location", "/oauth20_desktop.srf?code=c&state=forged"}};
        return r;
    });
    auto answer = sign_in("/oauth20_authorize.srf");
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), "Microsoft sign-in state did not match. Please try again.");
    EXPECT_EQ(requests_to("/oauth20_desktop.srf"), 0u);
}

TEST_F(SignInWindow, ClosingTheWindowAnswersNullAtOnce) {
    server.serve_text("/oauth20_authorize.srf", html("document.title = 'waiting';"), "text/html");
    const auto started = std::chrono::steady_clock::now();
    // gtk_window_close acts like a click on the close button, so the window goes through its
    // normal closing path.
    auto answer = sign_in("/oauth20_authorize.srf", [](GtkWindow* w) { gtk_window_close(w); });
    ASSERT_TRUE(answer.ok) << answer.error();
    // Closing the window is a successful answer holding JSON null, not an error.
    EXPECT_EQ(answer.text, "null");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

}  // namespace


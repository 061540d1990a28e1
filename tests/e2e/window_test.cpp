// The real window under a display (scripts/test runs one Xvfb for the whole run): a test page
// served from an embedded table drives commands and events through the page's bridge.
#include <algorithm>
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "config/app_config.hpp"
#include "core/app_state.hpp"
#include "app/startup.hpp"
#include "base/process.hpp"
#include "shell/app.hpp"
#include "shell/gtk/gtk_main_thread.hpp"
#include "shell/plugins/launcher_plugins.hpp"
#include "shell/runner.hpp"

namespace {

using namespace skerryclient_lib;
namespace stdfs = std::filesystem;

// Packs a page with Brotli, the form in which the asset table of TestAssets holds its content. The
// buffer starts at the library's upper bound plus 64 bytes, so the result fits.
std::vector<std::uint8_t> brotli(const std::string& text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
    // Goes in as the capacity of the buffer and comes back as the length written, to which the
    // vector is then cut.
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

// A one-page asset table, with the launcher's own window icon.
struct TestAssets {
    // The entry points into packed, and the table points at the entry. The object therefore has to
    // stay in place and alive while the table is in use; a copy's table would still refer to the
    // first object.
    explicit TestAssets(const std::string& page) : packed(brotli(page)) {
        entry = shell::EmbeddedAsset{"/index.html", "text/html", packed.data(), packed.size()};
        table.entries = std::span<const shell::EmbeddedAsset>(&entry, 1);
        // Borrowed from the launcher's own table, so the icon test can compare the window with the
        // same data.
        table.window_icon = shell::embedded_asset_table().window_icon;
    }
    std::vector<std::uint8_t> packed;
    shell::EmbeddedAsset entry{};
    shell::AssetTable table;
};

// The script becomes the body of an async load handler, so it may use await and runs once the
// document is complete. The paragraph with id x lets a page show that its markup really came from
// the table.
std::string page(const std::string& script) {
    return "<!doctype html><html><head><meta charset=utf-8><title>Window test</title></head><body>"
           "<p id=x>served</p><script>window.addEventListener('load', async () => {" + script +
           "});</script></body></html>";
}

// Shared between a test and the callbacks it installs. The handlers write report and opened under
// the mutex while the window runs, and the tests look at report after run has returned.
struct PageRun {
    std::mutex mutex;
    Json report;
    std::vector<std::string> opened;
    std::shared_ptr<shell::Host> host;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
        // Tests in one process reuse this name, each after the TearDown of the one before has
        // removed the folder; the process id separates parallel runs.
        home = stdfs::temp_directory_path() / ("skerry-window-" + std::to_string(::getpid()));
        stdfs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        // A skipped SetUp leaves home empty, and TearDown still runs; the check keeps remove_all
        // from being called without a folder.
        if (!home.empty()) stdfs::remove_all(home, ec);
    }

    // Runs the window until the page reports (or a guard ends it) and returns the exit code.
    int run(const std::string& page_html, shell::Builder builder, PageRun& state, bool launcher_setup = false) {
        // Declared before the application because the context holds just a pointer to this table,
        // which must stay valid until the window has gone.
        TestAssets assets(page_html);
        shell::Context context;
        context.config = *app_config::make_app_config();
        context.package = *app_config::make_package_info();
        context.assets = &assets.table;
        // Records the addresses that would be opened outside the window, so no browser is started
        // and a test can compare them.
        context.open_external = [&state](const std::string& uri) -> Result<void> {
            std::lock_guard lock(state.mutex);
            state.opened.push_back(uri);
            return {};
        };
        builder.setup([&state, launcher_setup](const shell::AppHandle& host) -> Result<void> {
            state.host = host;
            // A page that never reports must not hang the test.
            std::thread([weak = std::weak_ptr<shell::Host>(host)] {
                // The sleeping thread holds a weak pointer, so it does not keep the host alive. If
                // the host is gone by then it does nothing; otherwise the run ends with code 3,
                // which differs from the 0 given after a report.
                std::this_thread::sleep_for(std::chrono::seconds(20));
                if (auto h = weak.lock()) h->exit(3);
            }).detach();
            // The launcher's own setup runs only when a test asks for it; otherwise the window
            // starts with no further preparation.
            return launcher_setup ? setup_hook(host) : Result<void>{};
        });
        shell::Application app(std::move(builder), std::move(context));
        auto code = shell::run_application(app);
        EXPECT_TRUE(code.has_value()) << (code ? "" : code.error().chain());
        return code.value_or(-1);
    }

    // Builds the handler shared by most of these tests. The echo command emits its event before it
    // resolves, which lets a page check their order, and report stores its arguments and ends the
    // run with code 0. Other names return false, which the page sees as a command that was not
    // found. The state is captured by reference, so it must outlive the window.
    static shell::InvokeHandler reporting_handler(PageRun& state) {
        return [&state](shell::Invocation call) {
            if (call.command == "echo") {
                call.app->emit("ping-event", Json{{"n", 7}});
                call.resolver.resolve(shell::arguments(call));
                return true;
            }
            if (call.command == "report") {
                {
                    std::lock_guard lock(state.mutex);
                    state.report = shell::arguments(call);
                }
                call.resolver.resolve_null();
                call.app->exit(0);
                return true;
            }
            return false;
        };
    }

    stdfs::path home;
};

TEST_F(WindowTest, PageFromTheTableRoundTripsACommandAndReceivesItsEvent) {
    PageRun state;
    shell::Builder builder;
    builder.invoke_handler(reporting_handler(state));
    // The two 200 ms waits give a late or stray event time to arrive before the lists are
    // reported. Without the second one, an event still delivered after unlisten could go
    // unnoticed.
    int code = run(page(R"JS(
        const ipc = window.__SKERRY_IPC__;
        const events = [];
        const order = [];
        const unlisten = await ipc.listen("ping-event", (p) => { events.push(p); order.push("event"); });
        const echo = await ipc.invoke("echo", { a: 1, text: "h\u00e9llo \u2603" });
        order.push("answer");
        let error = null;
        try { await ipc.invoke("nope", {}); } catch (e) { error = e; }
        await new Promise((r) => setTimeout(r, 200));
        await unlisten();
        await ipc.invoke("echo", {});
        await new Promise((r) => setTimeout(r, 200));
        await ipc.invoke("report", { echo, events, order, error, origin: location.origin,
                                     text: document.getElementById("x").textContent });
    )JS"), std::move(builder), state);
    // Asserted because the checks below need a report, and a run ended by the guard has none.
    ASSERT_EQ(code, 0);
    EXPECT_EQ(state.report["text"], "served");
    EXPECT_EQ(state.report["origin"], "skerry://localhost");
    // The escapes in the page's script are decoded by JavaScript and these by the C++ compiler, so
    // equality shows that text outside ASCII survives the way in and the way back.
    EXPECT_EQ(state.report["echo"], (Json{{"a", 1}, {"text", "h\u00e9llo \u2603"}}));
    // One event before unsubscribing, none after; the event sent during the call came first.
    EXPECT_EQ(state.report["events"], Json::array({Json{{"n", 7}}}));
    EXPECT_EQ(state.report["order"], Json::array({"event", "answer"}));
    EXPECT_EQ(state.report["error"], "Command nope not found");
}

TEST_F(WindowTest, TheBridgeRefusesArgumentsNestedDeeperThanTheLimit) {
    PageRun state;
    shell::Builder builder;
    builder.invoke_handler(reporting_handler(state));
    // The first two attempts go through ipc.invoke. The other three post raw text straight to the
    // native message handler and parse its reply themselves, so they can send messages that invoke
    // would not build. The depth function counts the levels of the value that came back, so inside
    // proves the whole round trip and not just that the call was accepted.
    int code = run(page(R"JS(
        const ipc = window.__SKERRY_IPC__;
        const nest = (n) => { let v = 1; for (let i = 0; i < n; i++) v = [v]; return v; };
        const depth = (v) => { let d = 0; while (Array.isArray(v)) { v = v[0]; d++; } return d; };
        const out = {};
        try { out.inside = depth((await ipc.invoke("echo", { v: nest(255) })).v); } catch (e) { out.inside = "refused: " + e; }
        try { await ipc.invoke("echo", { v: nest(256) }); out.deeper = "accepted"; } catch (e) { out.deeper = e; }
        const raw = async (text) => {
          try { return JSON.parse(await window.webkit.messageHandlers.invoke.postMessage(text)); }
          catch (e) { return String(e); }
        };
        // Too deep for the page's own JSON.stringify; sent as text, as a hostile page could.
        const huge = await raw('{"cmd":"echo","args":{"v":' + "[".repeat(100000) + "]".repeat(100000) + "}}");
        out.huge = huge.ok ? "accepted" : huge.error;
        out.number_command = await raw(JSON.stringify({ cmd: 5, args: {} }));
        out.not_json = await raw("{cmd");
        await ipc.invoke("report", out);
    )JS"), std::move(builder), state);
    ASSERT_EQ(code, 0);
    // {"v": 255 levels} is 256 deep, the deepest the page may send.
    EXPECT_EQ(state.report["inside"], 255);
    for (const char* key : {"deeper", "huge"}) {
        // A page that reports something other than text yields an empty string here, since get
        // would throw; the raw value then appears in the failure output.
        const std::string error = state.report[key].is_string() ? state.report[key].get<std::string>() : "";
        EXPECT_EQ(error, "The command's arguments nest deeper than 256 levels") << state.report[key];
    }
    // This message is valid JSON, but its cmd is a number, so it is refused for its shape and the
    // error names no position.
    EXPECT_EQ(state.report["number_command"], (Json{{"ok", false}, {"error", "Invalid invoke message"}}));
    // In {cmd the parser stops at the c, the second character, where a quoted key or a closing
    // brace would have to stand.
    EXPECT_EQ(state.report["not_json"], (Json{{"ok", false}, {"error", "Invalid invoke message: invalid JSON at line 1 column 2"}}));
}

TEST_F(WindowTest, PluginCommandsFollowThePermissionTable) {
    PageRun state;
    shell::Builder builder;
    builder.invoke_handler(reporting_handler(state));
    // The exit code is not checked: if the page did not report, the report would stay null and the
    // comparisons below would fail.
    run(page(R"JS(
        const ipc = window.__SKERRY_IPC__;
        const out = {};
        for (const cmd of ["plugin:app|version", "plugin:window|show", "plugin:shell|execute", "plugin:nope|x"]) {
          try { out[cmd] = { ok: await ipc.invoke(cmd, {}) }; } catch (e) { out[cmd] = { error: e }; }
        }
        await ipc.invoke("report", out);
    )JS"), std::move(builder), state);
    EXPECT_EQ(state.report["plugin:app|version"]["ok"], "1.3.14");
    EXPECT_EQ(state.report["plugin:window|show"]["error"], "Command plugin:window|show not allowed by ACL");
    EXPECT_EQ(state.report["plugin:shell|execute"]["error"], "Command plugin:shell|execute not allowed by ACL");
    // An unknown plugin gets the same refusal as a barred command, not the "not found" text that
    // an unknown plain command gets.
    EXPECT_EQ(state.report["plugin:nope|x"]["error"], "Command plugin:nope|x not allowed by ACL");
}

TEST_F(WindowTest, OutsideAddressesGoToTheSystemHandlerAndTheViewStays) {
    PageRun state;
    shell::Builder builder;
    // This opener marks its addresses with shell:, while the open_external callback set in run
    // records them bare. The prefix in the expected list thus shows which of the two ways an
    // address took.
    builder.plugin(shell::make_shell_plugin([&state](const std::string& uri) -> Result<void> {
        std::lock_guard lock(state.mutex);
        state.opened.push_back("shell:" + uri);
        return {};
    }));
    builder.invoke_handler(reporting_handler(state));
    // The script makes two attempts to leave, a click on a link with target _blank and a change of
    // location.href. It then waits a second so that both can be decided before it reports. That it
    // is still running to do so shows that the page was not replaced.
    run(page(R"JS(
        const ipc = window.__SKERRY_IPC__;
        const a = document.createElement("a");
        a.href = "https://example.invalid/blank";
        a.target = "_blank";
        a.textContent = "link";
        document.body.appendChild(a);
        a.click();
        location.href = "http://example.invalid/away";
        await new Promise((r) => setTimeout(r, 1000));
        await ipc.invoke("report", { href: location.href });
    )JS"), std::move(builder), state);
    EXPECT_EQ(state.report["href"], "skerry://localhost/index.html");
    std::lock_guard lock(state.mutex);
    // The link click and the navigation are decided by separate WebKit signals: either may come first.
    auto opened = state.opened;
    // Sorting removes the dependence on arrival order; http comes before shell.
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.invalid/away",
                                                "shell:https://example.invalid/blank"}));
}

// A file in the launcher's folder, large enough that a slice from its middle needs a seek.
std::string write_pattern_file(const stdfs::path& path, std::size_t size) {
    stdfs::create_directories(path.parent_path());
    std::string bytes(size, '\0');
    // The first term repeats every 256 bytes, and i / 256 shifts each following block by one. Byte
    // 0 is 0, while byte 256 is (1792 + 1) % 256 = 1. A slice read from an offset that is wrong by
    // one block therefore differs too.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    std::ofstream(path, std::ios::binary) << bytes;
    return bytes;
}

// Gives bytes the form in which the page reports them, an array of numbers from 0 to 255.
Json byte_array(std::string_view bytes) {
    Json out = Json::array();
    // Where char is signed, a byte of 128 or more would become a negative number without the cast
    // and not match the page's Uint8Array.
    for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
    return out;
}

TEST_F(WindowTest, AssetSchemeServesByteRangesOfAllowedFiles) {
    // This lies in the launcher's folder below the data folder that SetUp put in XDG_DATA_HOME;
    // the second file is in the home folder but outside that one.
    const stdfs::path allowed = home / "data" / "SkerryClient" / "media" / "clip.bin";
    const std::string bytes = write_pattern_file(allowed, 200000);
    const stdfs::path outside = home / "outside.bin";
    write_pattern_file(outside, 10);
    PageRun state;
    shell::Builder builder;
    builder.invoke_handler(reporting_handler(state));
    // The two paths are spliced in as dumped JSON strings, which are also JavaScript literals, so
    // quoting takes care of itself. The page sends back the length and the first and last ten
    // bytes of each body, which keeps the report small for a 200,000-byte file.
    run(page(R"JS(
        const ipc = window.__SKERRY_IPC__;
        const url = (p) => "asset://localhost" + encodeURI(p);
        async function get(path, range) {
          try {
            const r = await fetch(url(path), range ? { headers: { Range: range } } : {});
            const body = new Uint8Array(await r.arrayBuffer());
            return { status: r.status, contentRange: r.headers.get("Content-Range"),
                     acceptRanges: r.headers.get("Accept-Ranges"), size: body.length,
                     head: Array.from(body.slice(0, 10)), tail: Array.from(body.slice(-10)) };
          } catch (e) {
            return { error: String(e) };
          }
        }
        const allowed = )JS" + Json(allowed.string()).dump() + R"JS(;
        const out = {};
        for (const range of ["bytes=100000-100009", "bytes=-10", "bytes=199995-", "bytes=200000-",
                             "bytes=0-1,5-6", ""])
          out[range] = await get(allowed, range);
        out.outside = await get()JS" + Json(outside.string()).dump() + R"JS(, "bytes=0-1");
        await ipc.invoke("report", out);
    )JS"), std::move(builder), state);
    Json r = state.report;  // a copy: a missing key reads as null
    // Compares a 206 answer with the same slice of the local bytes. The end in Content-Range is
    // inclusive, hence the minus one: first 100000 and length 10 give "bytes
    // 100000-100009/200000".
    auto expect_slice = [&](const char* range, std::size_t first, std::size_t length) {
        SCOPED_TRACE(range);
        Json& got = r[range];
        EXPECT_EQ(got["status"], 206) << got.dump();
        EXPECT_EQ(got["contentRange"], "bytes " + std::to_string(first) + "-" +
                                           std::to_string(first + length - 1) + "/200000");
        EXPECT_EQ(got["acceptRanges"], "bytes");
        EXPECT_EQ(got["size"], length);
        std::string_view slice = std::string_view(bytes).substr(first, length);
        EXPECT_EQ(got["head"], byte_array(slice.substr(0, 10)));
        // The min keeps the start from wrapping below zero on a short slice. With five bytes it is
        // 5 - 5 = 0, so the tail is the whole slice, just as slice(-10) gives in the page.
        EXPECT_EQ(got["tail"], byte_array(slice.substr(slice.size() - std::min<std::size_t>(10, slice.size()))));
    };
    expect_slice("bytes=100000-100009", 100000, 10);
    // A range with no start counts from the end, so the last 10 of 200,000 bytes begin at 199990.
    // The one after it has no end and runs to the last byte, 199999, which makes five bytes.
    expect_slice("bytes=-10", 199990, 10);
    expect_slice("bytes=199995-", 199995, 5);
    // The last byte has index 199999, so a range starting at 200000 cannot be met: the answer is
    // 416 with the file's size after the slash and an empty body.
    EXPECT_EQ(r["bytes=200000-"]["status"], 416) << r["bytes=200000-"].dump();
    EXPECT_EQ(r["bytes=200000-"]["contentRange"], "bytes */200000");
    EXPECT_EQ(r["bytes=200000-"]["size"], 0);
    // A request for several ranges is not answered in parts; it gets status 200 and the whole
    // file.
    for (const char* whole : {"bytes=0-1,5-6", ""}) {
        SCOPED_TRACE(whole);
        EXPECT_EQ(r[whole]["status"], 200) << r[whole].dump();
        EXPECT_EQ(r[whole]["acceptRanges"], "bytes");
        EXPECT_EQ(r[whole]["size"], bytes.size());
        EXPECT_EQ(r[whole]["tail"], byte_array(std::string_view(bytes).substr(bytes.size() - 10)));
    }
    // A file elsewhere in the home folder is refused.
    EXPECT_TRUE(r["outside"].contains("error")) << r["outside"].dump();
}

// The icon as the window manager reads it: _NET_WM_ICON of the shown window, width, height, then
// one ARGB value per pixel (X hands 32-bit items over as longs).
std::vector<unsigned long> window_manager_icon() {
    std::vector<unsigned long> out;
    // GTK calls belong on the main thread. The lambda fills out by reference, so this relies on
    // run_on_main returning after the lambda has run.
    shell::gtk::run_on_main([&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next) {
            GtkWindow* window = GTK_WINDOW(w->data);
            if (g_strcmp0(gtk_window_get_title(window), "SkerryClient") != 0) continue;
            GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
            GdkAtom type = GDK_NONE;
            gint format = 0, length = 0;
            guchar* data = nullptr;
            // A window that is not yet realised has no native window, so that is checked first.
            // The limit of 1 << 20 is 1,048,576 bytes, well above the (2 + 65536) * 4 = 262,152
            // that a 256 by 256 icon takes.
            if (native &&
                gdk_property_get(native, gdk_atom_intern_static_string("_NET_WM_ICON"),
                                 gdk_atom_intern_static_string("CARDINAL"), 0, 1 << 20, FALSE, &type, &format,
                                 &length, &data) &&
                format == 32) {
                const auto* items = reinterpret_cast<const unsigned long*>(data);
                // GDK gives the length in bytes, with each 32-bit item stored in a whole long, so
                // the count is the length divided by the size of a long.
                out.assign(items, items + length / sizeof(unsigned long));
            }
            // The pointer is still null if the property could not be read, and g_free accepts
            // that.
            g_free(data);
        }
        g_list_free(windows);
    });
    return out;
}

TEST_F(WindowTest, TheShownWindowCarriesTheAppIcon) {
    const shell::WindowIcon& icon = shell::embedded_asset_table().window_icon;
    ASSERT_EQ(icon.width, 256u);
    ASSERT_EQ(icon.height, 256u);
    // 256 * 256 pixels of four bytes make 262,144; the comparison loop below indexes the icon by
    // this size.
    ASSERT_EQ(icon.rgba.size(), 262144u);
    PageRun state;
    std::vector<unsigned long> seen;
    shell::Builder builder;
    builder.invoke_handler([&](shell::Invocation call) {
        if (call.command != "probe") return false;
        (void)call.app->window("main")->show();
        // Read inside the handler, after show and before exit, because the property can be read
        // only while the window has its native counterpart.
        seen = window_manager_icon();
        call.resolver.resolve_null();
        call.app->exit(0);
        return true;
    });
    run(page(R"JS(await window.__SKERRY_IPC__.invoke("probe", {});)JS"), std::move(builder), state);
    // The loop reads up to seen[2 + 65535], so a shorter result must stop the test here. More is
    // allowed because the property may hold further icons after the first.
    ASSERT_GE(seen.size(), 2u + 256 * 256);
    EXPECT_EQ(seen[0], 256u);
    EXPECT_EQ(seen[1], 256u);
    // Counted so that a wrong icon gives one failure and not up to 65,536 of them.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < 256 * 256; ++i) {
        const std::uint8_t* p = &icon.rgba[i * 4];
        // Turns the stored R, G, B, A bytes into one ARGB number: 11, 22, 33, ff in hex become
        // ff112233. Alpha is widened before its shift, because a value of 80 hex or more moved up
        // by 24 bits would reach the sign bit of an int.
        const unsigned long argb =
            (static_cast<unsigned long>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
        // A 32-bit item held in a 64-bit long can arrive sign-extended, so the upper half is
        // masked off before comparing.
        if ((seen[2 + i] & 0xffffffffUL) != argb) ++differing;
    }
    EXPECT_EQ(differing, 0u);
}

// The window paints its pages on the CPU by its own setting; a game or anything the opener starts
// must not inherit it.
TEST_F(WindowTest, TheWindowsPaintingSettingStaysOutOfItsChildren) {
    ::unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
    PageRun state;
    shell::Builder builder;
    builder.invoke_handler([&state](shell::Invocation call) {
        if (call.command != "report") return false;
        // Read in the launcher's process while the window is running, for comparison with what the
        // child sees.
        const char* own = std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
        // The form ${NAME-unset} prints "unset" only when the variable is not defined. One passed
        // on with an empty value would print an empty line and so be noticed.
        auto child = process::run("/bin/sh", {"-c", "echo ${WEBKIT_SKIA_ENABLE_CPU_RENDERING-unset}"});
        {
            std::lock_guard lock(state.mutex);
            state.report = Json{{"own", own ? own : "unset"},
                                {"child", child ? child->stdout_text : child.error().chain()}};
        }
        call.resolver.resolve_null();
        call.app->exit(0);
        return true;
    });
    const std::string script = R"JS(await window.__SKERRY_IPC__.invoke("report", {});)JS";
    EXPECT_EQ(run(page(script), std::move(builder), state), 0);
    // The variable was removed at the start of the test, so the value 1 was set by the process
    // itself during the run. The newline in the child's text comes from echo.
    EXPECT_EQ(state.report, (Json{{"child", "unset\n"}, {"own", "1"}}));
}

TEST_F(WindowTest, WatchdogShowsTheHiddenWindowAfterFiveSeconds) {
    PageRun state;
    // These stay empty if the probe leaves early for want of a host, and an empty optional equals
    // neither true nor false, so the checks at the end would fail.
    std::optional<bool> visible_early, visible_late;
    std::int64_t started_at = -1;
    shell::Builder builder;
    // Commands are declined and the page's script is empty, so no request from the page can show
    // the window.
    builder.invoke_handler([](shell::Invocation) { return false; });
    // Runs beside the window, because run blocks this thread until the host exits. It looks once
    // after three seconds, before the watchdog is due, then polls until the window shows.
    std::thread probe([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        std::shared_ptr<shell::Host> host;
        {
            std::lock_guard lock(state.mutex);
            host = state.host;
        }
        if (!host) return;
        // A failed query counts against the test both times: it reads as visible here, where
        // hidden is wanted, and as hidden below, where visible is wanted.
        visible_early = host->window("main")->is_visible().value_or(true);
        // The watchdog's five seconds run on the window's own loop, which a loaded machine slows.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            visible_late = host->window("main")->is_visible().value_or(false);
        } while (!*visible_late && std::chrono::steady_clock::now() < until);
        // Without an AppState the value stays -1, which fails the lower bound below.
        if (auto s = host->state().get<AppState>()) started_at = s->started_at_ms;
        host->exit(0);
    });
    // The start time is compared with milliseconds of the system clock, so this reading uses the
    // same clock; the probe's deadline uses the steady one, which does not jump.
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    run(page(""), std::move(builder), state, /*launcher_setup=*/true);
    // The probe writes the optionals and started_at without a lock, so they may be read only after
    // this join.
    probe.join();
    EXPECT_EQ(visible_early, false);
    EXPECT_EQ(visible_late, true);
    EXPECT_GE(started_at, before);
    // The start must fall within ten seconds of the reading taken before the run, which ties the
    // stored time to this launch.
    EXPECT_LT(started_at, before + 10000);
}

}  // namespace

// The desktop shell: a GTK3 window per configured window, each holding a WebKitGTK view that
// shows the embedded front-end. Page calls arrive through the "invoke" script message handler;
// answers and events leave through one ordered queue drained on the main loop.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/app_dirs.hpp"
#include "platform/bundle.hpp"
#include "shell/asset_scope.hpp"
#include "shell/bridge_script.hpp"
#include "shell/gtk/gtk_dialogs.hpp"
#include "shell/gtk/gtk_external_window.hpp"
#include "shell/gtk/gtk_main_thread.hpp"
#include "shell/gtk/gtk_schemes.hpp"
#include "base/logging.hpp"
#include "base/process.hpp"
#include "shell/resources.hpp"
#include "shell/runner.hpp"
#include "shell/task_queue.hpp"

namespace skerryclient_lib::shell {

namespace {

using gtk::run_on_main;
constexpr const char* kTarget = "skerryclient_lib::shell";

class GtkHost;

// A handle that can outlive its GTK window. The raw pointers may be used only while closed_ is
// false; the window's destroy handler sets it through forget(), and later actions then return an
// error instead of touching a dead widget.
class GtkShellWindow final : public Window {
public:
    GtkShellWindow(std::string label, GtkWindow* window, WebKitWebView* view)
        : label_(std::move(label)), window_(window), view_(view) {}
    std::string label() const override { return label_; }
    Result<bool> is_visible() override { return act([&] { return gtk_widget_get_visible(GTK_WIDGET(window_)) != 0; }); }
    Result<void> show() override { return act_void([&] { gtk_widget_show_all(GTK_WIDGET(window_)); }); }
    Result<void> hide() override { return act_void([&] { gtk_widget_hide(GTK_WIDGET(window_)); }); }
    Result<void> unminimize() override { return act_void([&] { gtk_window_deiconify(window_); }); }
    Result<void> set_focus() override { return act_void([&] { gtk_window_present(window_); }); }
    // Works like the user's close button: GTK sends a delete-event first, and the window is
    // destroyed after that.
    Result<void> close() override { return act_void([&] { gtk_window_close(window_); }); }

    WebKitWebView* view() const { return view_; }
    void forget() { closed_ = true; }

private:
    template <typename F>
    Result<bool> act(F f) {
        bool out = false;
        bool ok = true;
        // closed_ is tested inside the main-thread job, where the destroy handler runs too, so the
        // window cannot vanish between the test and the call. The casts to void give both branches
        // of the conditional the same type.
        run_on_main([&] { closed_ ? void(ok = false) : void(out = f()); });
        if (!ok) return fail("The window " + label_ + " is closed");
        return out;
    }
    template <typename F>
    Result<void> act_void(F f) {
        // f returns nothing, so the comma expression supplies the bool that act expects.
        SKERRY_CHECK(act([&] { return f(), true; }));
        return {};
    }

    std::string label_;
    GtkWindow* window_;
    WebKitWebView* view_;
    std::atomic<bool> closed_{false};
};

// Connects the application to GTK: page calls come in through handle_invoke, while answers,
// events, posted tasks and the exit request go out through queue_. It has to be owned by a
// shared_ptr, because each invocation takes one from shared_from_this().
class GtkHost final : public Host, public std::enable_shared_from_this<GtkHost> {
public:
    explicit GtkHost(Application& app) : app_(app) {
        // Waking the queue schedules a one-shot idle callback, which g_idle_add allows from any
        // thread, so draining happens on the main loop. The callback holds a bare pointer, so the
        // host must still exist when it fires.
        queue_.set_wake([this] {
            g_idle_add([](gpointer self) -> gboolean {
                static_cast<GtkHost*>(self)->queue_.drain();
                return G_SOURCE_REMOVE;
            }, this);
        });
    }

    // An empty label stands for all windows.
    void emit(const std::string& event, const Json& payload) override { emit_to("", event, payload); }
    void emit_to(const std::string& label, const std::string& event, const Json& payload) override {
        std::string script =
            event_dispatch_script(event, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
        // The script text is built on the caller's thread and copied into the task; only the
        // evaluation waits for the main loop.
        queue_.push([this, label, script] {
            for (auto& w : windows_)
                if (label.empty() || w->label() == label)
                    webkit_web_view_evaluate_javascript(w->view(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                                        nullptr, nullptr);
        });
    }
    // Gives null for an unknown label. A closed window is still found, since entries stay in
    // windows_, but its actions then fail.
    std::shared_ptr<Window> window(const std::string& label) override {
        for (auto& w : windows_)
            if (w->label() == label) return w;
        return nullptr;
    }
    void post(std::function<void()> task) override { queue_.push(std::move(task)); }
    void exit(int code) override {
        // Being queued, the exit lets work pushed earlier run first. The code is stored before the
        // loop is stopped because run_application reads it as soon as gtk_main returns.
        queue_.push([this, code] {
            exit_code_ = code;
            gtk_main_quit();
        });
    }
    Dialogs& dialogs() override { return dialogs_; }
    StateStore& state() override { return state_; }

    Result<void> create_windows();
    int exit_code() const { return exit_code_; }

private:
    static gboolean on_invoke(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer data);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data);
    void handle_invoke(const std::string& label, WebKitWebView* view, JSCValue* value, WebKitScriptMessageReply* reply);
    void open_outside(const std::string& uri);

    Application& app_;
    TaskQueue queue_;
    std::vector<std::shared_ptr<GtkShellWindow>> windows_;
    gtk::GtkDialogs dialogs_;
    StateStore state_;
    // A member because register_schemes receives a reference to it in create_windows.
    std::unique_ptr<AssetScope> scope_;
    int exit_code_ = 0;
};

// The signal data of one window's message handler. It tells handle_invoke which window a call came
// from, as the signal itself brings only the content manager.
struct InvokeTarget {
    GtkHost* host;
    std::string label;
    WebKitWebView* view = nullptr;
};

gboolean GtkHost::on_invoke(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
    auto* target = static_cast<InvokeTarget*>(data);
    target->host->handle_invoke(target->label, target->view, value, reply);
    // TRUE tells WebKit that the reply is taken care of, even if the answer is sent later.
    return TRUE;
}

void GtkHost::handle_invoke(const std::string& label, WebKitWebView* view, JSCValue* value,
                            WebKitScriptMessageReply* reply) {
    // A late answer needs both the reply and its JS context kept alive.
    webkit_script_message_reply_ref(reply);
    auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    // Finishes a call: it wraps text, which must already be JSON, in the envelope the page's
    // transport parses, so true and "42" give {"ok":true,"result":42}. It can be called off the
    // main thread, since the JavaScript value is created only in the queued task. That task also
    // releases the two references taken above, so deliver must run once per call.
    auto deliver = [this, reply, context](bool ok, std::string text) {
        std::string envelope = (ok ? R"({"ok":true,"result":)" : R"({"ok":false,"error":)") + text + "}";
        queue_.push([reply, context, envelope] {
            JSCValue* v = jsc_value_new_string(context, envelope.c_str());
            webkit_script_message_reply_return_value(reply, v);
            g_object_unref(v);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    };

    char* raw = jsc_value_to_string(value);
    const std::string raw_text = raw ? raw : "";
    g_free(raw);
    // The envelope {"cmd", "args"} adds one level to the page's arguments.
    auto message = parse_json(raw_text, kMaxJsonDepth + 1);
    // The name stays empty when the message is no object or "cmd" is missing or not a string; one
    // check further down rejects all these cases.
    std::string command;
    if (message && message->is_object()) {
        if (auto cmd = message->find("cmd"); cmd != message->end() && cmd->is_string()) command = cmd->get<std::string>();
    }
    // Created before the message is checked, so that a parse failure also reaches the page as a
    // rejected promise.
    Resolver resolver(command, deliver);
    if (!message) {
        // Our own words, never the parser's; the depth is counted for the page's arguments.
        const bool too_deep = !check_json_depth(raw_text, kMaxJsonDepth + 1);
        resolver.reject(too_deep ? "The command's arguments nest deeper than " + std::to_string(kMaxJsonDepth) + " levels"
                                 : "Invalid invoke message: " + message.error().message());
        return;
    }
    if (command.empty()) {
        resolver.reject("Invalid invoke message");
        return;
    }
    // A command name was found, so the message is known to be an object here. Without "args" the
    // command gets an empty object.
    Json args = message->contains("args") ? (*message)["args"] : Json::object();
    // The page's origin decides: only the app's own pages reach the commands.
    permissions::Caller caller{label, gtk::is_app_url(webkit_web_view_get_uri(view))};
    // The invocation carries shared ownership of the host, so a command that answers later still
    // finds it alive.
    app_.invoke(Invocation{command, std::move(args), {}, shared_from_this(), resolver, label}, caller);
}

void GtkHost::open_outside(const std::string& uri) {
    auto opener = app_.context().open_external;
    if (!opener) return;
    // The opener runs on its own thread so that a slow one does not freeze the window. The thread
    // holds copies of the opener and the address and does not refer to the host.
    std::thread([opener, uri] {
        if (auto r = opener(uri); !r) logging::warn(kTarget, "could not open " + uri + ": " + r.error().message());
    }).detach();
}

gboolean GtkHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* host = static_cast<GtkHost*>(data);
    // FALSE leaves responses to WebKit's default handling; the TRUE returns below mean the
    // decision was made here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A request for a new window does not take this branch, even for an app address, so it is
    // refused below.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && gtk::is_app_url(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // The view never leaves the app: outside addresses go to the system's handler.
    std::string target = uri ? uri : "";
    logging::info(kTarget, "navigation to " + target + " kept out of the window");
    // rfind with position 0 is a prefix test. An address with another scheme is logged and
    // dropped, and the break keeps one address from being opened twice.
    for (const char* scheme : {"http://", "https://", "mailto:", "tel:"})
        if (target.rfind(scheme, 0) == 0) {
            host->open_outside(target);
            break;
        }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The icon as a pixbuf of its own (a copy, so it may outlive the table it came from); null when
// the build has none or its size does not add up.
GdkPixbuf* icon_pixbuf(const AssetTable* assets) {
    if (!assets) return nullptr;
    const WindowIcon& icon = assets->window_icon;
    // The pixbuf reads width * height * 4 bytes, so a shorter buffer would be overrun: a 64 by 64
    // icon needs exactly 16384. The product is computed in std::size_t.
    if (!icon.width || !icon.height || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
        return nullptr;
    // g_bytes_new copies the pixels, and the pixbuf keeps its own reference to that copy, so the
    // local one can be dropped.
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width) * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

// Sets up what the windows share first (icon, data folders, web context, schemes, bridge script)
// and then builds them one by one. It must run on the GTK thread. The pages start loading here,
// but their calls are handled only once the main loop runs.
Result<void> GtkHost::create_windows() {
    const auto& config = app_.context().config;
    // Every window of the app carries it, dialogs and the sign-in window included.
    std::unique_ptr<GdkPixbuf, void (*)(gpointer)> icon(icon_pixbuf(app_.context().assets), g_object_unref);
    if (icon) gtk_window_set_default_icon(icon.get());
    auto data_dir = app_dirs::app_data_dir();
    if (!data_dir) return fail(data_dir.error());
    // Local storage and the rest of the view's data persist in the launcher's own folder.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", (*data_dir / "webview").c_str(), "base-cache-directory",
        (*data_dir / "webview-cache").c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the data manager.
    g_object_unref(data);

    // The patterns name the product folder themselves: the placeholder is the data home.
    auto support = app_dirs::data_home();
    // Only the app data folder is required. If the data home, the executable or the resource
    // folder cannot be found, its scope folder is left empty and startup goes on.
    auto exe = bundle::current_executable();
    auto resources = exe ? resource_dir(*exe) : Result<std::filesystem::path>(fail(exe.error()));
    ScopeFolders folders{support ? *support : std::filesystem::path(), *data_dir,
                         resources ? *resources : std::filesystem::path()};
    // With the asset protocol switched off, the scope gets no patterns at all.
    scope_ = std::make_unique<AssetScope>(config.security.asset_protocol.enabled
                                              ? config.security.asset_protocol.scope
                                              : std::vector<std::string>{},
                                          folders);
    gtk::register_schemes(context, app_, *scope_);
    const std::string script = bridge_script(BridgeTransport::WebKit, app_.page_scripts());

    for (const auto& wc : config.windows) {
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        // Injection at document start puts the bridge in place before the page's own scripts, and
        // in subframes as well.
        WebKitUserScript* user_script =
            webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, user_script);
        webkit_user_script_unref(user_script);
        // The content manager has to exist before the view, so the view is filled in afterwards.
        // No page is loaded until the end of the loop body, so no call can see the null. The
        // closure's destroy notifier frees the target.
        auto* target = new InvokeTarget{this, wc.label, nullptr};
        // The signal's "invoke" detail, the name registered next and the page's
        // `messageHandlers.invoke` must stay the same. Connecting before registering means no
        // message can arrive without a handler.
        g_signal_connect_data(content, "script-message-with-reply-received::invoke", G_CALLBACK(on_invoke), target,
                              [](gpointer p, GClosure*) { delete static_cast<InvokeTarget*>(p); }, GConnectFlags(0));
        if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, "invoke", nullptr))
            return fail("Could not register the invoke handler");

        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                  "user-content-manager", content, nullptr));
        // The view now holds its own reference to the content manager.
        g_object_unref(content);
        target->view = view;
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        // The variable only has to exist; even an empty value turns the developer tools on.
        webkit_settings_set_enable_developer_extras(settings, g_getenv("SKERRYCLIENT_DEVTOOLS") != nullptr);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        if (wc.background_color) {
            // Channels go from 0..255 to GDK's 0..1, so 51 becomes 0.2.
            GdkRGBA rgba{wc.background_color->r / 255.0, wc.background_color->g / 255.0,
                         wc.background_color->b / 255.0, wc.background_color->a / 255.0};
            webkit_web_view_set_background_color(view, &rgba);
        }
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
        // Without the reload a crashed web process would leave a dead view. Loading the page again
        // also runs the bridge script again, so page state held in memory starts afresh.
        g_signal_connect(view, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason reason, gpointer) {
                             logging::error(kTarget, "web process ended (reason " +
                                                         std::to_string(static_cast<int>(reason)) + "); reloading");
                             webkit_web_view_reload(v);
                         }),
                         nullptr);

        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), wc.title.c_str());
        if (icon) gtk_window_set_icon(GTK_WINDOW(window), icon.get());
        gtk_window_set_default_size(GTK_WINDOW(window), wc.width, wc.height);
        gtk_window_set_resizable(GTK_WINDOW(window), wc.resizable);
        // One limit may be set alone: a minimum width of 800 without a height gives 800 by 0,
        // which leaves the height free.
        if (wc.min_width || wc.min_height) {
            GdkGeometry hints{};
            hints.min_width = wc.min_width.value_or(0);
            hints.min_height = wc.min_height.value_or(0);
            gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
        }
        if (wc.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
        if (wc.background_color) {
            GtkCssProvider* css = gtk_css_provider_new();
            gtk_css_provider_load_from_data(css, "window { background-color: #000000; }", -1, nullptr);
            gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            g_object_unref(css);
        }
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));
        auto handle = std::make_shared<GtkShellWindow>(wc.label, GTK_WINDOW(window), view);
        // This list keeps the handle alive, and the destroy handler below relies on that because
        // it gets only a raw pointer.
        windows_.push_back(handle);
        // Without a window labelled "main", dialogs open with no parent.
        if (wc.label == "main") dialogs_.set_parent(GTK_WINDOW(window));
        // Destroying any of the windows ends the main loop, even if others are still open.
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                             static_cast<GtkShellWindow*>(p)->forget();
                             gtk_main_quit();
                         }),
                         handle.get());
        // A window configured as hidden still loads its page and can be shown later through its
        // handle.
        if (wc.visible) gtk_widget_show_all(window);
        // The configured address is relative and has no leading slash: "index.html" becomes the
        // app origin plus "/index.html".
        std::string url = std::string(gtk::kAppOrigin) + "/" + wc.url;
        webkit_web_view_load_uri(view, url.c_str());
    }
    return {};
}

}  // namespace

Result<int> run_application(Application& app) {
    // The launcher's pages are a mostly still interface: painting their layers on the CPU spares
    // the web process WebKit's GPU painting contexts (some 140 MB idle on Home), while compositing,
    // and with it backdrop blurs and the 3-D viewer's WebGL, stays accelerated. Set before any web
    // process starts (they inherit it) and before other threads read the environment; a value the
    // user set stands. It is the window's setting alone: the game and whatever the opener starts
    // get the environment the user gave the launcher.
    process::set_for_this_process("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
    if (!gtk_init_check(nullptr, nullptr)) return fail("Could not open a display for the window");
    // run_on_main compares thread ids, so the mark must come before anything that may use it.
    // Otherwise a call from this thread would queue its work and wait for a loop that has not
    // started.
    gtk::mark_main_thread();
    auto host = std::make_shared<GtkHost>(app);
    SKERRY_CHECK(host->create_windows());
    // Registered before setup so that setup code can already find it in the store.
    host->state().manage<ExternalWindows>(gtk::make_external_windows());
    SKERRY_CHECK(app.setup(host));
    // Blocks until exit() or a destroyed window stops the loop. In the second case the exit code
    // keeps its initial 0 unless exit() had set another.
    gtk_main();
    return host->exit_code();
}

}  // namespace skerryclient_lib::shell

// The development host: the same application as the window, served over loopback HTTP.
//   GET  /...                       the embedded assets (pages get the bridge script injected)
//   POST /__invoke/<command>        X-Devhost-Token; body: the JSON argument object
//   GET  /__events?token=TOKEN      Server-Sent Events, one {"event","payload"} per message
// Only 127.0.0.1 is bound; every request from another origin (Origin, Host or fetch metadata),
// and every call or stream without the token, gets 403.
#include <httplib.h>
#include <openssl/rand.h>

#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "base/digest.hpp"
#include "devhost/event_stream.hpp"
#include "devhost/options.hpp"
#include "shell/asset_server.hpp"
#include "shell/bridge_script.hpp"
#include "base/logging.hpp"
#include "shell/runner.hpp"
#include "shell/task_queue.hpp"

namespace skerryclient_lib::shell {

namespace {

constexpr const char* kTarget = "skerryclient_lib::devhost";
// The same path is the src of the tag inject_bridge() writes and the address of the route that
// serves the script, so both must use this constant.
constexpr const char* kBridgePath = "/__skerry/bridge.js";

// An empty string reports that RAND_bytes failed. run_application() refuses to start on it, and
// same_secret() matches nothing against it.
std::string random_token() {
    std::uint8_t raw[24];
    if (RAND_bytes(raw, sizeof raw) != 1) return {};
    return digest::to_hex(raw);
}

// Constant-time comparison: the token is the only thing between a local page and the commands.
bool same_secret(const std::string& a, const std::string& b) {
    // The length is compared openly; what the loop below hides is how many leading characters
    // agree.
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char diff = 0;
    // OR-ing keeps any differing bit to the end without leaving early: "ab" against "ac" gives
    // 0x62 ^ 0x63 = 0x01, so diff stays non-zero.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Browsers leave Origin off plain GETs, so the Host header (a rebound name) and the fetch
// metadata (a page of another site loading our files) are checked as well.
bool from_own_origin(const httplib::Request& req, const std::string& origin) {
    // A request with no Origin header is not refused here but goes on to the Host check.
    if (req.has_header("Origin") && req.get_header_value("Origin") != origin) return false;
    const std::string authority = origin.substr(origin.find("//") + 2);
    if (req.get_header_value("Host") != authority) return false;
    if (req.has_header("Sec-Fetch-Site")) {
        // Browsers send "none" for a navigation the user started, such as a typed address.
        // "same-site" and "cross-site" are refused, and a client that sends no such header passes.
        const std::string site = req.get_header_value("Sec-Fetch-Site");
        if (site != "same-origin" && site != "none") return false;
    }
    return true;
}

// Puts the tag right after the opening head tag, so the bridge runs before the scripts that follow
// it. The search uses a lowercased copy of equal length, so its offsets fit the original: in
// "<HTML><HEAD><title>" the bracket is at 11 and the tag goes in at 12. A page without a head gets
// the tag in front.
std::string inject_bridge(std::string html) {
    const std::string tag = std::string("<script src=\"") + kBridgePath + "\"></script>";
    std::string lower = html;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto head = lower.find("<head");
    if (head != std::string::npos) {
        auto end = lower.find('>', head);
        if (end != std::string::npos) return html.insert(end + 1, tag);
    }
    return tag + html;
}

// A window without a display: calls are logged and show() and hide() just flip the flag. The flag
// is atomic because the start-up watchdog reads it from its own thread while commands may change
// it.
class DevWindow final : public Window {
public:
    explicit DevWindow(std::string label, bool visible) : label_(std::move(label)), visible_(visible) {}
    std::string label() const override { return label_; }
    Result<bool> is_visible() override { return visible_.load(); }
    Result<void> show() override { return note("show"), visible_ = true, Result<void>{}; }
    Result<void> hide() override { return note("hide"), visible_ = false, Result<void>{}; }
    Result<void> unminimize() override { return note("unminimize"), Result<void>{}; }
    Result<void> set_focus() override { return note("set_focus"), Result<void>{}; }
    Result<void> close() override { return note("close"), Result<void>{}; }

private:
    void note(const char* what) { logging::info(kTarget, "window " + label_ + ": " + what); }
    std::string label_;
    std::atomic<bool> visible_;
};

// No display here: dialogs are logged and answered as if dismissed.
class DevDialogs final : public Dialogs {
public:
    void message(const std::string& title, const std::string& text) override {
        logging::info(kTarget, "message dialog: " + title + ": " + text);
    }
    bool confirm(const std::string& title, const std::string& text) override {
        logging::info(kTarget, "confirm dialog (answered no): " + title + ": " + text);
        return false;
    }
    std::optional<std::string> pick_folder(const std::string& title) override {
        logging::info(kTarget, "folder dialog (cancelled): " + title);
        return std::nullopt;
    }
    std::optional<std::string> pick_file(const std::string& title, const std::vector<FileFilter>&) override {
        logging::info(kTarget, "file dialog (cancelled): " + title);
        return std::nullopt;
    }
};

// HTTP threads hand calls to the event loop through queue_, and events travel back through
// streams_. mutex_ guards exit_code_ and pairs with cv_; windows_ is filled in the constructor and
// not changed afterwards, so it is read without a lock. The host must be owned by a shared_ptr,
// since invoke() calls shared_from_this().
class DevHost final : public Host, public std::enable_shared_from_this<DevHost> {
public:
    DevHost(Application& app, std::string token) : app_(app), token_(std::move(token)) {
        // loop() tests the queue while holding mutex_. Taking it here before notifying means a
        // push cannot slip in between that test and the wait, which would leave the task asleep in
        // the queue.
        queue_.set_wake([this] {
            std::lock_guard lock(mutex_);
            cv_.notify_all();
        });
        for (const auto& w : app.context().config.windows)
            windows_.push_back(std::make_shared<DevWindow>(w.label, w.visible));
    }

    void emit(const std::string& event, const Json& payload) override { emit_to("", event, payload); }
    void emit_to(const std::string&, const std::string& event, const Json& payload) override {
        // One page stands for every window here.
        std::string message = Json{{"event", event}, {"payload", payload}}.dump(-1, ' ', false, Json::error_handler_t::replace);
        // The text is already built on the caller's thread, with invalid UTF-8 replaced instead of
        // throwing; only the broadcast is left to the event loop.
        queue_.push([this, message] { streams_.broadcast(message); });
    }
    std::shared_ptr<Window> window(const std::string& label) override {
        for (auto& w : windows_)
            if (w->label() == label) return w;
        return nullptr;
    }
    void post(std::function<void()> task) override { queue_.push(std::move(task)); }
    void exit(int code) override {
        std::lock_guard lock(mutex_);
        // A second call before loop() looks at the code replaces the first one.
        exit_code_ = code;
        cv_.notify_all();
    }
    Dialogs& dialogs() override { return dialogs_; }
    StateStore& state() override { return state_; }

    // The event loop: runs queued work until exit() is asked for.
    int loop() {
        for (;;) {
            // Tasks run without mutex_ held, because a task may call exit(), which locks the same
            // non-recursive mutex.
            queue_.drain();
            std::unique_lock lock(mutex_);
            if (exit_code_) return *exit_code_;
            cv_.wait(lock, [&] { return exit_code_ || !queue_.empty(); });
            // When exit and new work arrive together, the loop goes round once more: the work is
            // drained first, then the check above returns the code.
            if (exit_code_ && queue_.empty()) return *exit_code_;
        }
    }

    // httplib takes the first pattern that matches, so the catch-all asset route must stay last or
    // it would swallow the event stream and the bridge script. The handlers hold a plain `this`,
    // so the server has to be stopped before the host goes away.
    void routes(httplib::Server& server, const std::string& origin) {
        // An empty token means "check the origin only". Routes that need the token must therefore
        // reject an empty one before they ask.
        auto allowed = [this, origin](const httplib::Request& req, const std::string& token) {
            if (!from_own_origin(req, origin)) return false;
            return token.empty() ? true : same_secret(token, token_);
        };
        server.Post(R"(/__invoke/(.+))", [this, allowed](const httplib::Request& req, httplib::Response& res) {
            std::string token = req.get_header_value("X-Devhost-Token");
            if (token.empty() || !allowed(req, token)) return forbid(res);
            // The false leaves plus signs alone: "a%3Ab+c" becomes "a:b+c".
            res.set_content(invoke(httplib::detail::decode_url(req.matches[1], false), req.body), "application/json");
        });
        server.Get("/__events", [this, allowed](const httplib::Request& req, httplib::Response& res) {
            // A browser's EventSource cannot set request headers, so the token comes in the query
            // here.
            std::string token = req.get_param_value("token");
            if (token.empty() || !allowed(req, token)) return forbid(res);
            auto sub = streams_.subscribe();
            res.set_header("Cache-Control", "no-store");
            // httplib calls the provider again and again until it returns false, then the last
            // callback unsubscribes. Both share ownership of the subscriber, so it survives
            // close_all() clearing the list. A blank line ends a message, and compact JSON holds
            // no raw line breaks, so one "data:" line is enough.
            res.set_chunked_content_provider(
                "text/event-stream",
                [sub](std::size_t, httplib::DataSink& sink) {
                    if (sub->closed()) return false;
                    auto message = sub->next(std::chrono::seconds(10));
                    // A comment line keeps idle streams alive and notices closed connections.
                    std::string chunk = message ? "data: " + *message + "\n\n" : ": idle\n\n";
                    return sink.write(chunk.data(), chunk.size());
                },
                [this, sub](bool) { streams_.unsubscribe(sub); });
        });
        server.Get(kBridgePath, [this, allowed](const httplib::Request& req, httplib::Response& res) {
            // A script tag cannot send the token header, so this route and the assets check the
            // origin alone.
            if (!allowed(req, "")) return forbid(res);
            res.set_header("Cache-Control", "no-store");
            res.set_content(bridge_script(BridgeTransport::Devhost, app_.page_scripts()), "text/javascript");
        });
        server.Get(R"(/.*)", [this, allowed](const httplib::Request& req, httplib::Response& res) {
            if (!allowed(req, "")) return forbid(res);
            if (!app_.context().assets) return void(res.status = 404);
            auto served = serve_asset(*app_.context().assets, req.path);
            if (!served) {
                res.status = 500;
                return res.set_content(served.error().message(), "text/plain");
            }
            // The type must be exactly "text/html" for the bridge to be added; other bodies pass
            // through unchanged.
            std::string body = served->mime == "text/html" ? inject_bridge(std::move(served->body))
                                                            : std::move(served->body);
            res.set_header("Cache-Control", "no-store");
            res.set_content(std::move(body), served->mime);
        });
    }

    void close_streams() { streams_.close_all(); }

private:
    static void forbid(httplib::Response& res) {
        res.status = 403;
        res.set_content("Forbidden", "text/plain");
    }

    // Encoding the message as a JSON string escapes its quotes and line breaks, so the hand-built
    // object around it stays valid.
    static std::string refusal(const std::string& message) {
        return R"({"ok":false,"error":)" + Json(message).dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
    }

    // Runs one call on the event loop and waits for its answer.
    std::string invoke(const std::string& command, const std::string& body) {
        // An empty body counts as a call without arguments and yields an empty object.
        Json args = Json::object();
        if (!body.empty()) {
            // The page always sends an object; anything else is answered here, in our own words.
            auto parsed = parse_json(body);
            if (!parsed) return refusal("The request body is not valid JSON: " + parsed.error().message());
            if (!parsed->is_object()) return refusal("The request body must be a JSON object");
            args = std::move(*parsed);
        }
        // A std::promise can only be moved, while the resolver's callback has to be copyable, so
        // the promise is shared.
        auto answer = std::make_shared<std::promise<std::pair<bool, std::string>>>();
        auto future = answer->get_future();
        Resolver resolver(command, [answer](bool ok, std::string text) { answer->set_value({ok, std::move(text)}); });
        auto self = shared_from_this();
        // The task holds the host through self. The command runs on the event loop as window
        // "main", whichever page sent it.
        queue_.push([self, command, args = std::move(args), resolver]() mutable {
            self->app_.invoke(Invocation{command, std::move(args), {}, self, resolver, "main"},
                              permissions::Caller{"main", true});
        });
        // This HTTP thread stays blocked until the resolver is called. The text is pasted in
        // unescaped, so it must already be JSON, for an error as well as for a result.
        auto [ok, text] = future.get();
        return (ok ? R"({"ok":true,"result":)" : R"({"ok":false,"error":)") + text + "}";
    }

    Application& app_;
    std::string token_;
    TaskQueue queue_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<int> exit_code_;
    std::vector<std::shared_ptr<DevWindow>> windows_;
    DevDialogs dialogs_;
    StateStore state_;
    devhost::EventStreams streams_;
};

}  // namespace

Result<int> run_application(Application& app) {
    const std::string token = random_token();
    if (token.empty()) return fail("Could not create the development host's token");
    auto host = std::make_shared<DevHost>(app, token);

    httplib::Server server;
    // An open event stream or a waiting call keeps its pool thread occupied, so a small pool could
    // leave none for new requests. The server takes ownership of the pool.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Answers are small and written in pieces; without this each call waits on delayed ACKs.
    server.set_tcp_nodelay(true);
    int port = devhost::options().port;
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        // Matches what bind_to_any_port() returns on failure, so one check below covers both ways
        // of binding.
        port = -1;
    }
    if (port <= 0) return fail("Could not listen on 127.0.0.1:" + std::to_string(devhost::options().port));
    // Built from the port really bound: with port 0 asked for, the number is known only now, and
    // from_own_origin() compares against it.
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    host->routes(server, origin);

    // The address is the first line: tools read it before anything else is logged.
    std::printf("devhost %s/#token=%s\n", origin.c_str(), token.c_str());
    std::fflush(stdout);
    // Setup ends before the HTTP thread starts, so no command can run against a half-built
    // application, and a failure here leaves no thread to join.
    SKERRY_CHECK(app.setup(host));

    std::thread http([&server] { server.listen_after_bind(); });
    int code = host->loop();
    // Closing the streams first wakes connection threads waiting in next(), so they can finish and
    // join() need not sit out their wait.
    host->close_streams();
    server.stop();
    http.join();
    return code;
}

}  // namespace skerryclient_lib::shell

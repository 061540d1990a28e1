// Preloaded by `bench_startup --only phases`: writes, to the file named by SKERRY_BENCH_PHASES,
// when each start-up step of the window began and ended, in milliseconds since the benchmark
// spawned the process (SKERRY_BENCH_T0_NS, on the monotonic clock). Every call goes on to the
// real function untouched.
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

// Defines functions with the names of GTK, WebKit and JavaScriptCore calls, so that a preloaded
// library is found first and can log around them. open_log() runs when the library is loaded and
// sets the file and the start time; after that the wrappers report through mark(), which shares
// both under one lock. Each wrapper looks up the real function on its first call, keeps the
// pointer in a static, and forwards its arguments.
std::mutex lock;
// Stays null when either variable is unset or the file cannot be opened; mark() then writes
// nothing, while the wrappers still forward their calls.
std::FILE* out = nullptr;
double t0_ms = 0;

// The monotonic clock is common to all processes on the machine, so its values can be compared
// with a start time taken in another process.
double now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void mark(const char* what, const char* detail = "") {
    // The time is read while the lock is held, so lines from several threads of a process are
    // written in time order.
    std::lock_guard guard(lock);
    if (!out) return;
    std::fprintf(out, "%8.1f  %s %s\n", now_ms() - t0_ms, what, detail);
    // Flushed line by line, so what was logged survives if the process is killed.
    std::fflush(out);
}

__attribute__((constructor)) void open_log() {
    const char* path = std::getenv("SKERRY_BENCH_PHASES");
    const char* t0 = std::getenv("SKERRY_BENCH_T0_NS");
    if (!path || !t0) return;
    // Nanoseconds to milliseconds: a start of 5,000,000,000 becomes 5000, and a step at 5012.5 is
    // logged as 12.5.
    t0_ms = std::strtod(t0, nullptr) / 1e6;
    // Append mode lets several processes given the same path add to one log without cutting off
    // each other's lines.
    out = std::fopen(path, "a");
    char name[64] = "";
    // Writes the process name as the first entry, which tells the processes in a shared log apart.
    // The kernel ends the name with a newline, so it is cut below.
    if (std::FILE* comm = std::fopen("/proc/self/comm", "r")) {
        if (!std::fgets(name, sizeof name, comm)) name[0] = 0;
        std::fclose(comm);
    }
    for (char* c = name; *c; ++c)
        if (*c == '\n') *c = 0;
    mark("process", name);
}

template <typename F>
F real(const char* name) {
    // RTLD_NEXT searches only the libraries after this one. A plain look-up could find the wrapper
    // itself and recurse without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Carries the launcher's own callback and data through the single pointer that WebKit hands to
// timed_scheme.
struct SchemeHandler {
    WebKitURISchemeRequestCallback callback;
    gpointer data;
};

void timed_scheme(WebKitURISchemeRequest* request, gpointer p) {
    auto* handler = static_cast<SchemeHandler*>(p);
    const char* path = webkit_uri_scheme_request_get_path(request);
    mark("scheme request", path ? path : "");
    handler->callback(request, handler->data);
    // Marks the return of the callback.
    mark("scheme served", path ? path : "");
}

}  // namespace

extern "C" {

gboolean gtk_init_check(int* argc, char*** argv) {
    static auto f = real<decltype(&gtk_init_check)>("gtk_init_check");
    mark("gtk_init_check begin");
    gboolean r = f(argc, argv);
    mark("gtk_init_check end");
    return r;
}

void gtk_init(int* argc, char*** argv) {
    static auto f = real<decltype(&gtk_init)>("gtk_init");
    mark("gtk_init begin");
    f(argc, argv);
    mark("gtk_init end");
}

void gtk_main() {
    static auto f = real<decltype(&gtk_main)>("gtk_main");
    // Only the start is marked, since the call returns when the main loop ends.
    mark("gtk_main");
    f();
}

WebKitWebContext* webkit_web_context_new_with_website_data_manager(WebKitWebsiteDataManager* manager) {
    static auto f = real<decltype(&webkit_web_context_new_with_website_data_manager)>(
        "webkit_web_context_new_with_website_data_manager");
    mark("web context begin");
    WebKitWebContext* r = f(manager);
    mark("web context end");
    return r;
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
    static auto f = real<decltype(&webkit_web_view_load_uri)>("webkit_web_view_load_uri");
    mark("load begin", uri);
    f(view, uri);
    mark("load end");
}

void webkit_web_view_load_html(WebKitWebView* view, const gchar* html, const gchar* base) {
    static auto f = real<decltype(&webkit_web_view_load_html)>("webkit_web_view_load_html");
    mark("load begin", base);
    f(view, html, base);
    mark("load end");
}

void webkit_web_context_register_uri_scheme(WebKitWebContext* context, const gchar* scheme,
                                            WebKitURISchemeRequestCallback callback, gpointer data,
                                            GDestroyNotify notify) {
    static auto f = real<decltype(&webkit_web_context_register_uri_scheme)>("webkit_web_context_register_uri_scheme");
    f(context, scheme, timed_scheme, new SchemeHandler{callback, data}, notify);
}

char* jsc_value_to_string(JSCValue* value) {
    static auto f = real<decltype(&jsc_value_to_string)>("jsc_value_to_string");
    char* r = f(value);
    char head[72];
    // Logs at most 64 bytes of the message, which fit in the buffer with the final zero; the
    // caller still gets the full string.
    std::snprintf(head, sizeof head, "%.64s", r ? r : "");
    mark("page message", head);
    return r;
}

void webkit_script_message_reply_return_value(WebKitScriptMessageReply* reply, JSCValue* value) {
    static auto f = real<decltype(&webkit_script_message_reply_return_value)>(
        "webkit_script_message_reply_return_value");
    mark("answer");
    f(reply, value);
}

void gtk_widget_show_all(GtkWidget* widget) {
    static auto f = real<decltype(&gtk_widget_show_all)>("gtk_widget_show_all");
    // Called for other widgets too, but only a window gets a line, written just before it is
    // shown.
    if (GTK_IS_WINDOW(widget)) mark("window shown");
    f(widget);
}

}  // extern "C"

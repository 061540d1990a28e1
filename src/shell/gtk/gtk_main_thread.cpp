#include "shell/gtk/gtk_main_thread.hpp"

#include <glib.h>

#include <future>
#include <thread>

namespace skerryclient_lib::shell::gtk {

namespace {
std::thread::id main_id;
}

void mark_main_thread() { main_id = std::this_thread::get_id(); }
bool on_main_thread() { return std::this_thread::get_id() == main_id; }

void run_on_main(std::function<void()> work) {
    if (on_main_thread()) return work();
    struct Job {
        std::function<void()> work;
        std::promise<void> done;
    } job{std::move(work), {}};
    auto finished = job.done.get_future();
    // Always queued for the main thread's loop. g_main_context_invoke would run the work right
    // here whenever the main thread is between loop runs (before gtk_main, or between two runs),
    // and GTK and WebKit abort when used off their thread.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* j = static_cast<Job*>(data);
            j->work();
            j->done.set_value();
            return G_SOURCE_REMOVE;
        },
        &job, nullptr);
    g_source_attach(source, nullptr);
    g_source_unref(source);
    finished.wait();
}

}  // namespace skerryclient_lib::shell::gtk

#pragma once
// Runs work on the GTK main thread and waits for it, from any thread (directly when already there).
#include <functional>

namespace skerryclient_lib::shell::gtk {

// Marks the calling thread as the GTK main thread.
void mark_main_thread();
bool on_main_thread();
void run_on_main(std::function<void()> work);

}  // namespace skerryclient_lib::shell::gtk

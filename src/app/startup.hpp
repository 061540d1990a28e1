#pragma once
// Start-up: builds the application shell with its plugins, the setup hook that registers AppState,
// and the command dispatcher, then runs the event loop until the process ends.
#include <chrono>
#include <functional>
#include <memory>

#include "base/result.hpp"
#include "shell/app.hpp"
#include "shell/invoke.hpp"

namespace skerryclient_lib {

// The builder as the launcher configures it: the five plugins in order, the setup hook and the
// invoke handler.
shell::Builder launcher_builder(shell::InvokeHandler dispatcher);

// Creates the application context on a thread of its own with an 8 MiB stack. A failure to
// start that thread stops the program with "unable to create thread with 8MiB stack"; a failure
// inside it exits with status 101.
shell::Context create_context_on_thread(const shell::AssetTable& assets);

// The setup hook: directories, resource root, hardware, start time, AppState, main-window watchdog.
Result<void> setup_hook(const shell::AppHandle& app);

// The main-window watchdog: after `delay`, shows the window unless it is already visible.
void watch_main_window(std::shared_ptr<shell::Window> window, std::chrono::milliseconds delay);

// Builds and runs the application; the process ends inside.
[[noreturn]] void run();

}  // namespace skerryclient_lib

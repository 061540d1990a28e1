#pragma once
// The event loop of the program at hand: the GTK window (src/shell/gtk) or the development host
// (src/app). Each program links exactly one implementation.
#include "base/result.hpp"
#include "shell/app.hpp"

namespace skerryclient_lib::shell {

// Creates the configured windows, runs the setup hook, then the event loop. Returns the loop's
// exit code, or the error that stopped the build (the setup hook's, or the host's own).
Result<int> run_application(Application& app);

}  // namespace skerryclient_lib::shell

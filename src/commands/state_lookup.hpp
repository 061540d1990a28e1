#pragma once
// The application state as the shell manages it; null when start-up has not registered it yet.
#include <memory>

#include "shell/invoke.hpp"

namespace skerryclient_lib {
struct AppState;
}

namespace skerryclient_lib::commands {

std::shared_ptr<AppState> managed_state(const shell::AppHandle& app);

}  // namespace skerryclient_lib::commands

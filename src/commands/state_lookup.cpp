#include "commands/state_lookup.hpp"

// TEMPORARY: the state record needs the process wrapper, which is still being written.
#if __has_include("base/process.hpp")
#include "core/app_state.hpp"
#define SKERRY_HAVE_APP_STATE 1
#endif

namespace skerryclient_lib::commands {

std::shared_ptr<AppState> managed_state(const shell::AppHandle& app) {
#ifdef SKERRY_HAVE_APP_STATE
    if (!app) return nullptr;
    return app->state().get<AppState>();
#else
    (void)app;
    return nullptr;
#endif
}

}  // namespace skerryclient_lib::commands

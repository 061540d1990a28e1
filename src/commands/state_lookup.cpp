#include "commands/state_lookup.hpp"

#include "core/app_state.hpp"

namespace skerryclient_lib::commands {

std::shared_ptr<AppState> managed_state(const shell::AppHandle& app) {
    if (!app) return nullptr;
    return app->state().get<AppState>();
}

}  // namespace skerryclient_lib::commands

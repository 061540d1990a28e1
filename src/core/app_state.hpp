#pragma once
// The one application state every command receives. The first three fields and the start
// time are written once at start-up; every other field is a slot with its own mutex.
// Lock order: `game_process` first, then at most one other slot at a time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/process.hpp"
#include "core/hardware.hpp"
#include "core/paths.hpp"
#include "core/slot.hpp"

namespace skerryclient_lib {

namespace account_bridge {
class AccountBridge;
}
namespace presence {
struct PresenceState;
}

struct AppState {
    paths::AppPaths paths;
    hardware::HardwareInfo hardware;
    std::filesystem::path resource_root;
    Slot<std::optional<std::string>> running_profile_id;
    // Owned by the launch; dropping it stops the bridge.
    Slot<std::shared_ptr<account_bridge::AccountBridge>> account_bridge;
    Slot<std::optional<Json>> game_crash_info;
    Slot<std::optional<std::string>> exception_session_id;
    // Created by the presence service; empty means the initial state (no play time, no texts,
    // no connection).
    Slot<std::shared_ptr<presence::PresenceState>> presence;
    std::int64_t started_at_ms = 0;
    Slot<std::optional<process::Child>> game_process;

    AppState(paths::AppPaths p, hardware::HardwareInfo hw, std::filesystem::path resources,
             std::int64_t started_ms)
        : paths(std::move(p)), hardware(std::move(hw)), resource_root(std::move(resources)),
          started_at_ms(started_ms) {}
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
};

}  // namespace skerryclient_lib

/*
 * One shared flag admits a single launch at a time: the exchange has one winner, and `release`
 * clears `held_` first, so repeating it is harmless.
 */
#include "commands/launch_flag.hpp"

namespace skerryclient_lib::commands {

std::optional<LaunchGuard> LaunchGuard::try_take() {
    bool expected = false;
    if (!LAUNCH_BUSY.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return std::nullopt;
    return LaunchGuard();
}

void LaunchGuard::release() {
    if (!held_) return;
    held_ = false;
    LAUNCH_BUSY.store(false, std::memory_order_release);
}

}  // namespace skerryclient_lib::commands

/*
 * Builds an app state from fixed values and checks its lockable slots. They start empty, a value
 * written under a lock outlives an exception thrown while the lock is held, and take() hands the
 * value over and leaves the slot empty.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "core/app_state.hpp"

namespace {

using namespace skerryclient_lib;

AppState fresh_state() { return AppState(paths::AppPaths::for_root("/launcher"), {}, "/resources", 42); }

TEST(AppState, StartsWithEmptySlots) {
    AppState state = fresh_state();
    EXPECT_EQ(state.paths.root, "/launcher");
    EXPECT_EQ(state.started_at_ms, 42);
    EXPECT_FALSE(state.running_profile_id.get());
    EXPECT_FALSE(state.game_crash_info.get());
    EXPECT_FALSE(state.exception_session_id.get());
    EXPECT_FALSE(state.account_bridge.get());
    EXPECT_FALSE(state.presence.get());
    EXPECT_FALSE(state.game_process.lock()->has_value());
}

TEST(AppState, AFailureWhileASlotIsHeldKeepsTheLastValueAndTheLock) {
    AppState state = fresh_state();
    try {
        // The guard lives inside the try block, so unwinding destroys it before the handler runs.
        auto crash = state.game_crash_info.lock();
        *crash = Json{{"exitCode", 1}, {"message", "Minecraft exited unexpectedly"}};
        throw std::runtime_error("worker failed");
    } catch (const std::runtime_error&) {
    }
    // Another thread can still take the slot and sees the value last written.
    std::optional<Json> seen;
    // Joining before `seen` is read makes the read safe from a race. A lock that was still held
    // would leave this join waiting.
    std::thread([&] { seen = state.game_crash_info.get(); }).join();
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["exitCode"], 1);
    EXPECT_EQ(state.game_crash_info.take().value()["message"], "Minecraft exited unexpectedly");
    EXPECT_FALSE(state.game_crash_info.get());
}

}  // namespace

#pragma once
// The launch flag: a game launch and a launcher update exclude each other.
#include <atomic>
#include <optional>
#include <utility>

namespace skerryclient_lib::commands {

inline std::atomic<bool> LAUNCH_BUSY{false};

inline constexpr const char* launch_busy_message = "A launch or launcher update is already in progress";

// Holds the flag while it lives.
class LaunchGuard {
public:
    // Empty when the flag is already taken.
    static std::optional<LaunchGuard> try_take();
    LaunchGuard(LaunchGuard&& other) noexcept : held_(other.held_) { other.held_ = false; }
    LaunchGuard& operator=(LaunchGuard&& other) noexcept {
        if (this != &other) {
            release();
            held_ = std::exchange(other.held_, false);
        }
        return *this;
    }
    LaunchGuard(const LaunchGuard&) = delete;
    ~LaunchGuard() { release(); }
    void release();

private:
    LaunchGuard() = default;
    bool held_ = true;
};

}  // namespace skerryclient_lib::commands

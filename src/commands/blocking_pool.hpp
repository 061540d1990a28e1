#pragma once
// The pool that runs command bodies: one thread per running body, grown on demand, because a
// body may block for minutes (a paused download, a sign-in wait). Idle threads end after a while.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "base/result.hpp"

namespace skerryclient_lib::commands {

class BlockingPool {
public:
    // The process-wide pool; never destroyed, so detached workers outlive static destructors.
    static BlockingPool& shared();

    // Fails only when no thread could be started for the task (the task is then dropped).
    Result<void> submit(std::function<void()> task);

    // Process-wide task ids: 1, 2, 3, ...
    static std::uint64_t next_task_id();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::size_t waiting_ = 0;
};

// The description of a body that ended by throwing: "task <id> panicked with message \"<text>\""
// (quotes, backslashes and control characters escaped), or "task <id> panicked" without a text.
std::string panic_description(std::uint64_t task_id, const std::string* message);

}  // namespace skerryclient_lib::commands

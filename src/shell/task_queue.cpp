#include "shell/task_queue.hpp"

#include <exception>
#include <string>

#include "base/logging.hpp"

namespace skerryclient_lib::shell {

void TaskQueue::set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void TaskQueue::push(std::function<void()> task) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        if (!wake_pending_) {
            wake_pending_ = true;
            wake = wake_;
        }
    }
    if (wake) wake();
}

std::size_t TaskQueue::drain() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                wake_pending_ = false;
                return ran;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // One failing task must neither stop the rest nor leave the queue thinking a wake is pending.
        try {
            task();
        } catch (const std::exception& e) {
            logging::error("skerryclient_lib::shell", std::string("queued task failed: ") + e.what());
        } catch (...) {
            logging::error("skerryclient_lib::shell", "queued task failed");
        }
        ++ran;
    }
}

bool TaskQueue::empty() const {
    std::lock_guard lock(mutex_);
    return tasks_.empty();
}

}  // namespace skerryclient_lib::shell

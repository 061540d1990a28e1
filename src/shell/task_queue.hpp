#pragma once
// One ordered queue of work for the event-loop thread. Answers and events from any thread go
// through it, so an event sent before a call is answered reaches the page before that answer.
#include <deque>
#include <functional>
#include <mutex>

namespace skerryclient_lib::shell {

class TaskQueue {
public:
    // `wake` is called (from the pushing thread) whenever the queue turns non-empty; the loop
    // then calls drain() on its own thread.
    explicit TaskQueue(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

    void set_wake(std::function<void()> wake);
    void push(std::function<void()> task);
    // Runs every queued task in order, including ones pushed while draining. Returns how many ran.
    std::size_t drain();
    bool empty() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    std::function<void()> wake_;
    bool wake_pending_ = false;
};

}  // namespace skerryclient_lib::shell

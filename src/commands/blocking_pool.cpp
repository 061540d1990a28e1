#include "commands/blocking_pool.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

namespace skerryclient_lib::commands {

namespace {
constexpr auto idle_timeout = std::chrono::seconds(10);
}

BlockingPool& BlockingPool::shared() {
    static auto* pool = new BlockingPool();
    return *pool;
}

std::uint64_t BlockingPool::next_task_id() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1) + 1;
}

Result<void> BlockingPool::submit(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    if (queue_.size() <= waiting_) {
        ready_.notify_one();
        return {};
    }
    try {
        std::thread([this] { work(); }).detach();
    } catch (const std::system_error& e) {
        queue_.pop_back();
        return fail(Error::os(e.code()));
    }
    return {};
}

void BlockingPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (queue_.empty()) {
            ++waiting_;
            bool woke = ready_.wait_for(lock, idle_timeout, [this] { return !queue_.empty(); });
            --waiting_;
            if (!woke) return;
        }
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

std::string panic_description(std::uint64_t task_id, const std::string* message) {
    std::string out = "task " + std::to_string(task_id) + " panicked";
    if (!message) return out;
    out += " with message \"";
    for (unsigned char c : *message) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace skerryclient_lib::commands

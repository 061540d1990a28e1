/*
 * Lets a test thread steer a second thread step by step. The worker sets up its work, publishes
 * its ticket and then sleeps on one condition variable until it is asked for a checkpoint or told
 * to end. Requests and answers pass through flags under a single mutex, with room for one request
 * at a time.
 */
#pragma once
// Transfer work for tests: a transfer opened for a scope, and work running on a thread of its own.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/result.hpp"
#include "transfer/transfer_control.hpp"

namespace transfer_test {

namespace tc = skerryclient_lib::transfer_control;
using skerryclient_lib::Result;

struct OpenTransfer {
    OpenTransfer() { tc::open(); }
    ~OpenTransfer() { tc::close(); }
};

// A transfer or a download running on a thread of its own, passing a checkpoint when asked.
class Running {
  public:
    enum class Kind { transfer, downloads };
    // Returns once begun_ is set, so ticket() can read ticket_ without the lock: it is not written
    // again.
    explicit Running(Kind kind) : thread_([this, kind] { run(kind); }) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return begun_; });
    }
    ~Running() { end(); }

    tc::Ticket ticket() const { return ticket_; }

    Result<void> checkpoint() {
        std::unique_lock lock(mutex_);
        asked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return answer_.has_value(); });
        auto out = std::move(*answer_);
        answer_.reset();
        return out;
    }
    void end() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        // Makes end() repeatable, as the destructor calls it again after an explicit call.
        if (thread_.joinable()) thread_.join();
    }

  private:
    void run(Kind kind) {
        std::optional<tc::Activity> activity;
        if (kind == Kind::transfer)
            tc::open();
        else
            activity.emplace();
        std::unique_lock lock(mutex_);
        ticket_ = tc::current();
        begun_ = true;
        changed_.notify_all();
        for (;;) {
            changed_.wait(lock, [&] { return asked_ || ending_; });
            // A request that arrives together with the end is still answered first.
            if (!asked_) break;
            asked_ = false;
            // Run without the mutex, so end() can set its flag meanwhile.
            lock.unlock();
            auto r = tc::checkpoint();
            lock.lock();
            answer_ = std::move(r);
            changed_.notify_all();
        }
        lock.unlock();
        if (kind == Kind::transfer) tc::close();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool begun_ = false, asked_ = false, ending_ = false;
    std::optional<Result<void>> answer_;
    tc::Ticket ticket_;
    // Declared last: the thread uses the members above as soon as it starts.
    std::thread thread_;
};

}  // namespace transfer_test

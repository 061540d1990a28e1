#include "minecraft/transfer_control.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace skerryclient_lib::transfer_control {

namespace {

std::atomic<int> running{0};
// Orders a cancel's look at `running` against the spans that begin and end, so that a cancel
// never lands just after the last running download has ended.
std::mutex& span_mutex() {
    static auto* m = new std::mutex();
    return *m;
}

// Waiters sleep on this instead of polling; the timeout only bounds a missed wake-up. Never
// destroyed: download threads may still wait on it while the process exits.
struct Wake {
    std::mutex mutex;
    std::condition_variable changed;
};

Wake& wake() {
    static auto* w = new Wake();
    return *w;
}

void wake_waiters() {
    { std::lock_guard lock(wake().mutex); }
    wake().changed.notify_all();
}

}  // namespace

void wait_while_paused() {
    if (!PAUSED.load()) return;
    auto& w = wake();
    std::unique_lock lock(w.mutex);
    while (PAUSED.load() && !CANCELLED.load()) w.changed.wait_for(lock, std::chrono::milliseconds(90));
}

Result<void> checkpoint() {
    wait_while_paused();
    if (CANCELLED.load()) return fail("Transfer cancelled");
    return {};
}

void reset() {
    CANCELLED.exchange(false);
    PAUSED.exchange(false);
    DOWNLOADED_BYTES.exchange(0);
    TOTAL_BYTES.exchange(0);
    wake_waiters();
}

void clear_flags() {
    CANCELLED.exchange(false);
    PAUSED.exchange(false);
    wake_waiters();
}

void cancel() {
    std::lock_guard span(span_mutex());
    if (!active()) {
        // Nothing to stop: the pause goes, as the answer says, and no cancel is left to fail
        // the next transfer.
        PAUSED.exchange(false);
        wake_waiters();
        return;
    }
    CANCELLED.exchange(true);
    PAUSED.exchange(false);
    wake_waiters();
}

void set_paused(bool paused) {
    if (CANCELLED.load()) return;
    PAUSED.exchange(paused);
    wake_waiters();
}

TransferStatus status() {
    TransferStatus s;
    s.downloaded = DOWNLOADED_BYTES.load();
    s.total = TOTAL_BYTES.load();
    s.paused = PAUSED.load();
    s.cancelled = CANCELLED.load();
    return s;
}

void add_total(std::uint64_t bytes) { TOTAL_BYTES.fetch_add(bytes); }
void add_downloaded(std::uint64_t bytes) { DOWNLOADED_BYTES.fetch_add(bytes); }

void set_counts(std::uint64_t downloaded, std::uint64_t total) {
    DOWNLOADED_BYTES.exchange(downloaded);
    TOTAL_BYTES.exchange(total);
}

void open() {
    std::lock_guard span(span_mutex());
    reset();
    running.fetch_add(1);
}

void close() {
    std::lock_guard span(span_mutex());
    clear_flags();
    running.fetch_sub(1);
}

Activity::Activity() {
    std::lock_guard span(span_mutex());
    // A cancel stops what ran when it was pressed. One left on a transfer still winding down (a
    // check in a request that no cancel interrupts, which the page has stopped waiting for) must
    // not fail downloads begun after it, as a transfer's open() does not either.
    CANCELLED.exchange(false);
    running.fetch_add(1);
}

Activity::~Activity() {
    std::lock_guard span(span_mutex());
    // The last download to end takes its cancel along, as an idle cancel leaves none; a pause
    // stays until resumed, as outside any transfer.
    if (running.fetch_sub(1) == 1) CANCELLED.exchange(false);
}

bool active() { return running.load() > 0; }

}  // namespace skerryclient_lib::transfer_control

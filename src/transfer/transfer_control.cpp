#include "transfer/transfer_control.hpp"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace skerryclient_lib::transfer_control {

namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// Raised by each cancel that found work running: work that began before the raise is cancelled.
std::atomic<std::uint64_t> generation{0};
// The generation at which the oldest running work began (kNever while none runs), so that a
// thread without a work of its own and the status can tell whether any running work is cancelled.
std::atomic<std::uint64_t> oldest_running{kNever};
// Whether a pause is in force, and the number of the first work it does not hold: a pause holds
// the running works numbered below its mark. Read without a lock on the unpaused path.
std::atomic<bool> pause_pressed{false};
std::atomic<std::uint64_t> pause_mark{0};

// The running works, by number, with the generation each began at. Orders a cancel's or a
// pause's look at them against the works that begin and end, so that a work beginning as the
// press comes is either held (stopped) or not touched, never half of each. Never destroyed:
// download threads may outlive main(). Waiters take it under the wake mutex, so nothing takes
// the wake mutex while holding this one.
struct Spans {
    std::mutex mutex;
    std::map<std::uint64_t, std::uint64_t> running;  // number -> generation at its start
    std::uint64_t next_number = 0;

    void refresh_oldest() {
        oldest_running.store(running.empty() ? kNever : running.begin()->second);
    }
    bool held_locked(std::uint64_t number, std::uint64_t began) const {
        return number < pause_mark.load() && began >= generation.load();
    }
    bool any_held_locked() const {
        for (const auto& [number, began] : running) {
            if (number >= pause_mark.load()) break;
            if (held_locked(number, began)) return true;
        }
        return false;
    }
};

Spans& spans() {
    static auto* s = new Spans();
    return *s;
}

thread_local Ticket bound_ticket;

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

thread_local std::vector<Work*> opened;

}  // namespace

bool Ticket::cancelled() const {
    const std::uint64_t mark = generation.load();
    return (began_ ? *began_ : oldest_running.load()) < mark;
}

bool Ticket::held() const {
    if (!pause_pressed.load() || began_ == kNever) return false;
    auto& s = spans();
    std::lock_guard lock(s.mutex);
    if (!pause_pressed.load()) return false;
    if (!began_) return s.any_held_locked();
    // A thread still carrying the ticket of work that has ended is not held by that work's pause.
    auto it = s.running.find(number_);
    return it != s.running.end() && s.held_locked(number_, it->second);
}

void Ticket::wait_while_paused() const {
    if (!held()) return;
    auto& w = wake();
    std::unique_lock lock(w.mutex);
    while (held()) w.changed.wait_for(lock, std::chrono::milliseconds(90));
}

Result<void> Ticket::checkpoint() const {
    wait_while_paused();
    if (cancelled()) return fail("Transfer cancelled");
    return {};
}

Ticket current() { return bound_ticket; }

Bind::Bind(Ticket ticket) : outer_(std::exchange(bound_ticket, ticket)) {}
Bind::~Bind() { bound_ticket = outer_; }

Result<void> checkpoint() { return bound_ticket.checkpoint(); }
void wait_while_paused() { bound_ticket.wait_while_paused(); }
bool cancelled() { return bound_ticket.cancelled(); }
bool held() { return bound_ticket.held(); }

Result<void> unless_cancelled() {
    if (bound_ticket.cancelled()) return fail("Transfer cancelled");
    return {};
}

void reset() {
    pause_pressed.store(false);
    DOWNLOADED_BYTES.exchange(0);
    TOTAL_BYTES.exchange(0);
    wake_waiters();
}

void cancel() {
    auto& s = spans();
    {
        std::lock_guard lock(s.mutex);
        if (!s.running.empty()) generation.fetch_add(1);
        pause_pressed.store(false);
    }
    wake_waiters();
}

void set_paused(bool paused) {
    auto& s = spans();
    {
        std::lock_guard lock(s.mutex);
        if (paused) pause_mark.store(s.next_number);
        pause_pressed.store(paused);
    }
    wake_waiters();
}

TransferStatus status() {
    TransferStatus out;
    out.downloaded = DOWNLOADED_BYTES.load();
    out.total = TOTAL_BYTES.load();
    out.cancelled = oldest_running.load() < generation.load();
    if (pause_pressed.load()) {
        auto& s = spans();
        std::lock_guard lock(s.mutex);
        out.paused = pause_pressed.load() && s.any_held_locked();
    }
    return out;
}

void add_total(std::uint64_t bytes) { TOTAL_BYTES.fetch_add(bytes); }
void add_downloaded(std::uint64_t bytes) { DOWNLOADED_BYTES.fetch_add(bytes); }

void set_counts(std::uint64_t downloaded, std::uint64_t total) {
    DOWNLOADED_BYTES.exchange(downloaded);
    TOTAL_BYTES.exchange(total);
}

Work::Work(Kind kind) : kind_(kind) {
    auto& s = spans();
    {
        std::lock_guard lock(s.mutex);
        began_ = generation.load();
        number_ = s.next_number++;
        s.running.emplace(number_, began_);
        s.refresh_oldest();
    }
    if (kind_ == Kind::transfer) {
        DOWNLOADED_BYTES.exchange(0);
        TOTAL_BYTES.exchange(0);
    }
    outer_ = std::exchange(bound_ticket, Ticket(began_, number_));
}

Work::~Work() {
    bound_ticket = outer_;
    auto& s = spans();
    {
        std::lock_guard lock(s.mutex);
        s.running.erase(number_);
        s.refresh_oldest();
    }
    // Threads still carrying this work's ticket are held by its pause no longer.
    wake_waiters();
}

Outside::Outside() : outer_(std::exchange(bound_ticket, Ticket(kNever, kNever))) {}
Outside::~Outside() { bound_ticket = outer_; }

void open() { opened.push_back(new Work(Work::Kind::transfer)); }

void close() {
    if (opened.empty()) return;
    delete opened.back();
    opened.pop_back();
}

bool active() { return oldest_running.load() != kNever; }

}  // namespace skerryclient_lib::transfer_control

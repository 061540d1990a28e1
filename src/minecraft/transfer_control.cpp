#include "minecraft/transfer_control.hpp"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <vector>

namespace skerryclient_lib::transfer_control {

namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// Raised by each cancel that found work running: work that began before the raise is cancelled.
std::atomic<std::uint64_t> generation{0};
// The generation at which the oldest running work began (kNever while none runs), so that a
// thread without a work of its own and the status can tell whether any running work is cancelled.
std::atomic<std::uint64_t> oldest_running{kNever};

// The start generations of the running works. Orders a cancel's look at them against the works
// that begin and end, so that a work beginning as the cancel comes is either stopped or not
// touched, never half of each. Never destroyed: download threads may outlive main().
struct Spans {
    std::mutex mutex;
    std::multiset<std::uint64_t> running;

    void refresh_oldest() { oldest_running.store(running.empty() ? kNever : *running.begin()); }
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

bool Ticket::held() const { return PAUSED.load() && began_ != kNever && !cancelled(); }

void Ticket::wait_while_paused() const {
    if (!PAUSED.load() || began_ == kNever) return;
    auto& w = wake();
    std::unique_lock lock(w.mutex);
    while (PAUSED.load() && !cancelled()) w.changed.wait_for(lock, std::chrono::milliseconds(90));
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

void reset() {
    PAUSED.exchange(false);
    DOWNLOADED_BYTES.exchange(0);
    TOTAL_BYTES.exchange(0);
    wake_waiters();
}

void clear_flags() {
    PAUSED.exchange(false);
    wake_waiters();
}

void cancel() {
    auto& s = spans();
    {
        std::lock_guard lock(s.mutex);
        if (!s.running.empty()) generation.fetch_add(1);
        PAUSED.exchange(false);
    }
    wake_waiters();
}

void set_paused(bool paused) {
    auto& s = spans();
    {
        std::lock_guard lock(s.mutex);
        if (!s.running.empty() && *s.running.rbegin() < generation.load()) return;
        PAUSED.exchange(paused);
    }
    wake_waiters();
}

TransferStatus status() {
    TransferStatus s;
    s.downloaded = DOWNLOADED_BYTES.load();
    s.total = TOTAL_BYTES.load();
    s.paused = PAUSED.load();
    s.cancelled = oldest_running.load() < generation.load();
    return s;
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
        s.running.insert(began_);
        s.refresh_oldest();
        if (kind_ == Kind::transfer) reset();
    }
    outer_ = std::exchange(bound_ticket, Ticket(began_));
}

Work::~Work() {
    bound_ticket = outer_;
    auto& s = spans();
    {
        std::lock_guard lock(s.mutex);
        s.running.erase(s.running.find(began_));
        s.refresh_oldest();
        // A pause stays after downloads outside a transfer, as it stays outside any transfer.
        if (kind_ == Kind::transfer) clear_flags();
    }
}

Outside::Outside() : outer_(std::exchange(bound_ticket, Ticket(kNever))) {}
Outside::~Outside() { bound_ticket = outer_; }

void open() { opened.push_back(new Work(Work::Kind::transfer)); }

void close() {
    if (opened.empty()) return;
    delete opened.back();
    opened.pop_back();
}

bool active() { return oldest_running.load() != kNever; }

}  // namespace skerryclient_lib::transfer_control

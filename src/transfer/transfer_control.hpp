#pragma once
// The one process-wide transfer state: the user's pause and cancel, and the bytes announced
// and received by the downloads of the running transfer command. Download loops call
// checkpoint() before each request and after each received block:
//
//     for (auto& block : body) {
//         SKERRY_CHECK(transfer_control::checkpoint());  // waits while paused, fails once cancelled
//         transfer_control::add_downloaded(block.size());
//         ...
//     }
//
// A cancel and a pause belong to the work running when they were pressed. Each piece of work (a
// transfer command, or a command's downloads outside one) is a Work that notes the cancel
// generation and its own number at its start. A cancel raises the generation, and a checkpoint
// fails when its work began before the raise. A pause marks the works begun so far: their
// checkpoints wait until a resume, a cancel or the work's own end, while work begun after the
// press runs on. No work's start or end changes another's pause or cancel. A checkpoint finds
// its work through a Ticket: the calling thread's (bound by Work, or by Bind on a worker thread
// that runs a job for it), or one passed down explicitly.
//
// Counters and flags are single atomics; readers may see a counter and a flag from different
// moments.
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/result.hpp"

namespace skerryclient_lib::transfer_control {

inline std::atomic<std::uint64_t> TOTAL_BYTES{0};
inline std::atomic<std::uint64_t> DOWNLOADED_BYTES{0};

struct TransferStatus {
    // Whether a pause holds any work running now.
    bool paused = false;
    // Whether any work running now is cancelled.
    bool cancelled = false;
    std::uint64_t downloaded = 0;
    std::uint64_t total = 0;
};

// Which work a checkpoint belongs to. Tickets are small values, copied to the threads that work
// for the same piece of work.
class Ticket {
public:
    // The work of a thread that no Work or Bind has marked (a helper thread nobody bound): it is
    // cancelled while any running work is, and held while any is, so that a helper left unbound
    // still stops and waits.
    Ticket() = default;

    // Waits while paused (woken at once by a resume or a cancel; an Outside ticket never waits),
    // then fails with "Transfer cancelled" when this ticket's work is cancelled. Unpaused it
    // costs a few atomic loads: no lock, allocation or system call.
    Result<void> checkpoint() const;
    // The waiting half of checkpoint(), for progress callbacks that must hold while paused but
    // leave cancelling to the downloads.
    void wait_while_paused() const;
    bool cancelled() const;
    // Whether a pause holds this ticket's work now (a checkpoint would wait).
    bool held() const;

private:
    friend class Work;
    friend class Outside;
    friend Ticket current();
    Ticket(std::uint64_t began, std::uint64_t number) : began_(began), number_(number) {}
    std::optional<std::uint64_t> began_;
    std::uint64_t number_ = 0;
};

// The calling thread's ticket.
Ticket current();

// Marks the calling thread as working for `ticket` until the end of the scope (a worker thread
// running a job queued by that work).
class Bind {
public:
    explicit Bind(Ticket ticket);
    ~Bind();
    Bind(const Bind&) = delete;
    Bind& operator=(const Bind&) = delete;

private:
    Ticket outer_;
};

// `f` (called without arguments) wrapped to run under the calling thread's ticket, for handing
// to a new thread.
template <typename F>
auto carried(F f) {
    return [ticket = current(), f = std::move(f)]() mutable {
        Bind bound(ticket);
        return f();
    };
}

// The calling thread's checkpoint: current().checkpoint().
Result<void> checkpoint();
void wait_while_paused();
// Whether the calling thread's work is cancelled, read without waiting.
bool cancelled();
// Whether a pause holds the calling thread's work now.
bool held();
// Fails with "Transfer cancelled" once the calling thread's work is cancelled; never waits on a
// pause. For local phases that must not sit paused (under a lock, or past a transfer's last byte).
Result<void> unless_cancelled();

// `CANCELLED.load()`, as readers that ask without a checkpoint were written: the same answer as
// cancelled(), for the calling thread's work.
struct CancelledFlag {
    bool load() const { return cancelled(); }
};
inline constexpr CancelledFlag CANCELLED{};

// Cancels of running work untouched; the pause released; DOWNLOADED_BYTES, TOTAL_BYTES := 0.
void reset();
// Cancels every work running now, and releases the pause. While no work runs nothing is left to
// fail work that begins later.
void cancel();
// true: holds every work running now (a cancelled one has nothing to hold) until a resume, a
// cancel or its end. false: releases every held work; never refused.
void set_paused(bool paused);
TransferStatus status();

void add_total(std::uint64_t bytes);
void add_downloaded(std::uint64_t bytes);
// Replaces both counters (the Java archive loops report the archive alone).
void set_counts(std::uint64_t downloaded, std::uint64_t total);

// One piece of work, from its start to its end, on the thread that runs it (which it binds).
// A transfer command's work resets the counters at its start; downloads outside a transfer (the
// launch's version preparation) leave them as they are. Works may overlap and share the
// counters; neither's start or end touches the other's pause or cancel.
class Work {
public:
    enum class Kind { transfer, downloads };
    explicit Work(Kind kind);
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    Ticket ticket() const { return Ticket(began_, number_); }

private:
    Kind kind_;
    std::uint64_t began_;
    std::uint64_t number_;
    Ticket outer_;
};

// A command's downloads outside a transfer.
class Activity : public Work {
public:
    Activity() : Work(Kind::downloads) {}
};

// Marks the calling thread as running no transfer work (a command that is neither a transfer
// nor downloads, such as a search): its checkpoints pass whatever is paused or cancelled, since
// the page's Pause and Cancel are pressed on transfers.
class Outside {
public:
    Outside();
    ~Outside();
    Outside(const Outside&) = delete;
    Outside& operator=(const Outside&) = delete;

private:
    Ticket outer_;
};

// A transfer Work begun and ended by two calls on one thread (innermost first).
void open();
void close();

// Whether any work is running now.
bool active();

}  // namespace skerryclient_lib::transfer_control

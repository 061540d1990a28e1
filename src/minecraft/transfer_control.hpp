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
// Every access is one sequentially consistent atomic operation; readers may see a counter and a
// flag from different moments.
#include <atomic>
#include <cstdint>

#include "base/result.hpp"

namespace skerryclient_lib::transfer_control {

inline std::atomic<bool> PAUSED{false};
inline std::atomic<bool> CANCELLED{false};
inline std::atomic<std::uint64_t> TOTAL_BYTES{0};
inline std::atomic<std::uint64_t> DOWNLOADED_BYTES{0};

struct TransferStatus {
    bool paused = false;
    bool cancelled = false;
    std::uint64_t downloaded = 0;
    std::uint64_t total = 0;
};

// Waits while paused (woken at once by a resume or a cancel), then fails with
// "Transfer cancelled" when cancelled. Unpaused it costs two atomic loads.
Result<void> checkpoint();
// The waiting half of checkpoint(), for progress callbacks that must hold while paused but
// leave cancelling to the downloads.
void wait_while_paused();

// CANCELLED, PAUSED := false; DOWNLOADED_BYTES, TOTAL_BYTES := 0.
void reset();
// CANCELLED, PAUSED := false; counters untouched.
void clear_flags();
// CANCELLED := true, PAUSED := false. While no transfer is open only PAUSED := false, so that a
// stray cancel cannot fail downloads that run later.
void cancel();
// Stored only while not cancelled.
void set_paused(bool paused);
TransferStatus status();

void add_total(std::uint64_t bytes);
void add_downloaded(std::uint64_t bytes);
// Replaces both counters (the Java archive loops report the archive alone).
void set_counts(std::uint64_t downloaded, std::uint64_t total);

// A transfer command's span: open() resets the state and marks a transfer as running,
// close() clears the flags and ends the mark. Transfers may overlap; they share the state.
void open();
void close();

// Marks downloads that run outside a transfer command (the launch's version preparation) as
// running, so they can be cancelled. They begin uncancelled, but pause and counters are left as
// they are. When the last transfer or Activity has ended, no cancel is left behind.
class Activity {
public:
    Activity();
    ~Activity();
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;
};

// Whether a transfer or an Activity is running now.
bool active();

}  // namespace skerryclient_lib::transfer_control

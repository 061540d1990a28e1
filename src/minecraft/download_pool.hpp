#pragma once
// One set of download workers for a whole install: every file goes into one queue as soon as it
// is known, and at most `workers` requests are in flight. Jobs belong to ranked groups (client,
// libraries, natives, asset index, assets); a failure stops the jobs not yet started that rank
// after it, so the error the step-by-step order would have met is the one reported.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/http.hpp"
#include "base/result.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::minecraft {

// "downloadConcurrency" as the settings hold it: 1 to 64, anything else 8.
inline constexpr std::size_t kDefaultDownloadWorkers = 8;

class DownloadPool {
public:
    using Job = std::function<Result<void>(http::Client&)>;

    // How a group answers when several of its jobs fail: the one submitted first (a walk over a
    // list), or the one that failed first (a queue drained by several workers).
    enum class Order { submitted, first_failed };

    class Group {
    public:
        Group(std::size_t rank, Order order) : rank_(rank), order_(order) {}

    private:
        friend class DownloadPool;
        std::size_t rank_;
        Order order_;
        std::size_t submitted_ = 0;
        std::size_t finished_ = 0;
        std::size_t skipped_ = 0;
        std::optional<std::pair<std::size_t, Error>> error_;  // (job index, error)
    };

    DownloadPool(std::size_t workers, http::ClientOptions options);
    // Jobs not started are dropped; running ones finish first.
    ~DownloadPool();
    DownloadPool(const DownloadPool&) = delete;
    DownloadPool& operator=(const DownloadPool&) = delete;

    std::shared_ptr<Group> group(std::size_t rank, Order order = Order::submitted);
    void submit(const std::shared_ptr<Group>& group, Job job);
    // The same for a job that may have nothing to do: when `settled` answers true, the job runs
    // at once on the caller's thread, since handing it to a worker costs more than the job.
    void submit(const std::shared_ptr<Group>& group, Job job, const std::function<bool()>& settled);
    // Waits for every job of the group; its error, if any. A group whose jobs were dropped after
    // another group's failure answers an error too (the other group's is the one to report).
    Result<void> wait(Group& group);

    // Workers started so far: one more starts whenever a job is queued that no idle worker can
    // take at once, up to the number given.
    std::size_t workers() const { return threads_.size(); }

private:
    struct Queued {
        std::shared_ptr<Group> group;
        std::size_t index;
        Job job;
        // The work that queued the job: a worker's checkpoints answer for it.
        transfer_control::Ticket ticket;
    };
    void work();
    bool cut_off(const Group& group, std::size_t index) const;
    // Runs one job on the calling thread, with `lock` held on entry and on return.
    void run(std::unique_lock<std::mutex>& lock, Queued next, http::Client& client);

    http::ClientOptions options_;
    std::size_t max_workers_;
    std::size_t idle_ = 0;  // workers waiting for a job
    std::optional<http::Client> caller_client_;  // for the jobs run on the caller's thread
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Queued> queue_;
    bool stopping_ = false;
    // The earliest failed (rank, index): jobs after it are not started.
    std::optional<std::pair<std::size_t, std::size_t>> cutoff_;
    std::vector<std::jthread> threads_;
};

}  // namespace skerryclient_lib::minecraft

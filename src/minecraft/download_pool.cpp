/*
 * Runs download jobs on threads that are started on demand and fed from one first-in, first-out
 * queue. A submitted job gets its index within its group; a worker takes it and executes it with
 * the mutex released, then records the outcome under the mutex. A failure moves a cutoff shared by
 * all groups, and later jobs beyond it are counted as skipped instead of run. Skipped jobs also
 * count as finished, which lets a waiting caller return.
 */
#include "minecraft/download_pool.hpp"

#include <system_error>

#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::minecraft {

DownloadPool::DownloadPool(std::size_t workers, http::ClientOptions options)
    : options_(std::move(options)), max_workers_(workers) {
    // Filled in before any client is built, so the clients made from these options all use the
    // same share.
    if (!options_.share) options_.share = std::make_shared<http::SessionShare>();
    threads_.reserve(workers);
}

// The flag is set under the mutex so that no worker can miss the wake-up between testing its
// condition and going to sleep. Dropped jobs never count as finished, so no caller may still be
// waiting on a group by now.
DownloadPool::~DownloadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    threads_.clear();  // joins
}

std::shared_ptr<DownloadPool::Group> DownloadPool::group(std::size_t rank, Order order) {
    return std::make_shared<Group>(rank, order);
}

// With a cutoff of (1, 5), rank 0 still runs and rank 2 is skipped. In rank 1, a group in
// submitted order runs index 3 but skips 7, while a first_failed group skips both.
bool DownloadPool::cut_off(const Group& group, std::size_t index) const {
    if (!cutoff_) return false;
    if (group.rank_ != cutoff_->first) return group.rank_ > cutoff_->first;
    // Within a walk, the jobs before the failed one still run: one of them may fail first.
    return group.order_ == Order::first_failed || index > cutoff_->second;
}

void DownloadPool::submit(const std::shared_ptr<Group>& group, Job job) {
    std::unique_lock lock(mutex_);
    const std::size_t index = group->submitted_++;
    queue_.push_back(Queued{group, index, std::move(job), transfer_control::current()});
    // The queue already includes the new job, so two queued jobs and one idle worker start another
    // thread. A notified worker stays in `idle_`, and its job in the queue, until it holds the
    // mutex, which keeps the two counts comparable.
    if (queue_.size() > idle_ && threads_.size() < max_workers_) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // The workers already running take every job; none at all is handled below.
        }
    }
    if (threads_.empty()) {
        // No thread could be started: the job runs here, on the caller's thread.
        Queued next = std::move(queue_.back());
        queue_.pop_back();
        lock.unlock();
        http::Client client(options_);
        auto done = next.job(client);
        lock.lock();
        if (!done && !group->error_) group->error_.emplace(index, std::move(done.error()));
        ++group->finished_;
        return;
    }
    lock.unlock();
    wake_.notify_one();
}

void DownloadPool::submit(const std::shared_ptr<Group>& group, Job job, const std::function<bool()>& settled) {
    // A paused transfer holds its jobs in the workers, not the caller.
    if (transfer_control::held() || !settled || !settled()) return submit(group, std::move(job));
    std::unique_lock lock(mutex_);
    const std::size_t index = group->submitted_++;
    if (!caller_client_) caller_client_.emplace(options_);
    run(lock, Queued{group, index, std::move(job), transfer_control::current()}, *caller_client_);
}

void DownloadPool::run(std::unique_lock<std::mutex>& lock, Queued next, http::Client& client) {
    Group& group = *next.group;
    if (!cut_off(group, next.index)) {
        lock.unlock();
        // The lambda's scope ends the ticket's binding with the job, before the mutex is taken
        // again.
        auto done = [&] {
            transfer_control::Bind bound(next.ticket);
            return next.job(client);
        }();
        lock.lock();
        if (!done) {
            // In submitted order, job 2 failing after job 5 replaces its error; in first_failed
            // order the error recorded first stays.
            const bool earlier = !group.error_ || (group.order_ == Order::submitted && next.index < group.error_->first);
            if (earlier) group.error_.emplace(next.index, std::move(done.error()));
            // Pairs compare by rank, then index, so (0, 9) comes before (1, 2) and the cutoff only
            // ever moves earlier.
            const std::pair<std::size_t, std::size_t> at{group.rank_, next.index};
            if (!cutoff_ || at < *cutoff_) cutoff_ = at;
        }
    } else {
        ++group.skipped_;
    }
    ++group.finished_;
    // Waiters of different groups share this condition, so all are woken to test their own counts.
    done_.notify_all();
}

void DownloadPool::work() {
    // One client per worker: its connection stays open from one file to the next.
    http::Client client(options_);
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (stopping_) return;
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        run(lock, std::move(next), client);
    }
}

Result<void> DownloadPool::wait(Group& group) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return group.finished_ == group.submitted_; });
    // The group's own error goes first; the skip message is left for groups that lost jobs without
    // failing themselves.
    if (group.error_) return fail(group.error_->second);
    if (group.skipped_) return fail("Download skipped after an earlier failure");
    return {};
}

}  // namespace skerryclient_lib::minecraft

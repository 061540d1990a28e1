/*
 * Passes messages from a broadcaster to connection threads. broadcast() copies the text into each
 * subscriber's own queue, and next() takes it out on the thread that writes the stream. The list
 * lock is taken before a subscriber's lock, and next() needs only the latter, so a waiting reader
 * does not hold up a broadcast.
 */
#include "devhost/event_stream.hpp"

#include <algorithm>

namespace skerryclient_lib::devhost {

void Subscriber::push(std::string message) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(message));
    }
    cv_.notify_all();
}

void Subscriber::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    cv_.notify_all();
}

std::optional<std::string> Subscriber::next(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, wait, [&] { return closed_ || !queue_.empty(); });
    // Messages queued before close() are still handed out; nullopt comes only when the queue is
    // empty.
    if (queue_.empty()) return std::nullopt;
    std::string out = std::move(queue_.front());
    queue_.pop_front();
    return out;
}

bool Subscriber::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::shared_ptr<Subscriber> EventStreams::subscribe() {
    auto s = std::make_shared<Subscriber>();
    std::lock_guard lock(mutex_);
    subscribers_.push_back(s);
    return s;
}

void EventStreams::unsubscribe(const std::shared_ptr<Subscriber>& s) {
    std::lock_guard lock(mutex_);
    subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), s), subscribers_.end());
}

void EventStreams::broadcast(const std::string& message) {
    std::lock_guard lock(mutex_);
    for (auto& s : subscribers_) s->push(message);
}

void EventStreams::close_all() {
    std::lock_guard lock(mutex_);
    for (auto& s : subscribers_) s->close();
    // A later unsubscribe() simply finds nothing to erase.
    subscribers_.clear();
}

}  // namespace skerryclient_lib::devhost

#pragma once
// The Server-Sent Events subscribers of the development host: each open /__events stream has a
// queue of messages that its connection thread writes out.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace skerryclient_lib::devhost {

class Subscriber {
public:
    void push(std::string message);
    void close();
    // The next message; nullopt after `wait` with nothing to send (or once closed: check closed()).
    std::optional<std::string> next(std::chrono::milliseconds wait);
    bool closed() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> queue_;
    bool closed_ = false;
};

class EventStreams {
public:
    std::shared_ptr<Subscriber> subscribe();
    void unsubscribe(const std::shared_ptr<Subscriber>& s);
    void broadcast(const std::string& message);
    void close_all();

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<Subscriber>> subscribers_;
};

}  // namespace skerryclient_lib::devhost

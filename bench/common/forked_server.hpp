#pragma once
// A loopback fake in a child process, so the measured process shares no threads with the server.
#include <sys/types.h>

#include <functional>
#include <string>

#include "fakes/fake_server.hpp"

namespace bench {

class ForkedServer {
public:
    // `routes` sets the fake up in the child, which serves until stop() (or destruction).
    explicit ForkedServer(const std::function<void(skerry_test::FakeServer&)>& routes);
    ~ForkedServer() { stop(); }
    ForkedServer(const ForkedServer&) = delete;
    ForkedServer& operator=(const ForkedServer&) = delete;

    const std::string& base_url() const { return base_url_; }
    int port() const;
    void stop();

private:
    pid_t child_ = -1;
    int stop_fd_ = -1;
    std::string base_url_;
};

}  // namespace bench

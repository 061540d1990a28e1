#pragma once
// A loopback TCP relay that makes a fast local server look far away: every chunk is held half
// the round-trip time in each direction (without limiting throughput: chunks queue up), and a
// new connection waits one round trip before it is passed on.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace bench_install {

class Relay {
public:
    Relay(int upstream_port, std::chrono::milliseconds round_trip);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    int port() const { return port_; }

private:
    void accept_loop();
    int listen_fd_ = -1;
    int port_ = 0;
    int upstream_port_;
    std::chrono::milliseconds round_trip_;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> pumps_;
};

}  // namespace bench_install

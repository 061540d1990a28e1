#pragma once
// A loopback Minecraft status server for ping tests: accepts connections on 127.0.0.1, records
// what each client sent and answers with scripted bytes (or nothing at all).
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class StatusServer {
  public:
    // `reply` gets the bytes the client sent once its status request arrived and returns the
    // bytes to answer; `hold_open` keeps the connection open after answering until the client closes.
    using Reply = std::function<std::string(const std::string& received)>;
    explicit StatusServer(Reply reply, bool hold_open = false);
    ~StatusServer();
    StatusServer(const StatusServer&) = delete;
    StatusServer& operator=(const StatusServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::vector<std::string> received() const;

    // The status response packet around a JSON text.
    static std::string status_packet(const std::string& json, std::uint32_t packet_id = 0);

  private:
    void serve();

    int listener_ = -1;
    std::uint16_t port_ = 0;
    Reply reply_;
    bool hold_open_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    std::thread thread_;
};

}  // namespace testing_support

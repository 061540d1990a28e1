#pragma once
// A stand-in for the Discord desktop client's IPC socket: listens on <folder>/discord-ipc-N,
// records each frame it receives and answers the handshake and SET_ACTIVITY as Discord does.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace testing_support {

class DiscordFake {
  public:
    struct Frame {
        std::uint32_t opcode;
        nlohmann::json payload;
        int connection;  // 1 for the first accepted connection, and so on
    };
    enum class Mode { normal, refuse_handshake, refuse_activity, silent };

    DiscordFake(const std::filesystem::path& folder, int n = 0);
    ~DiscordFake();
    DiscordFake(const DiscordFake&) = delete;
    DiscordFake& operator=(const DiscordFake&) = delete;

    void set_mode(Mode mode) { mode_ = mode; }
    // Drops every open connection (as a Discord restart would).
    void drop_connections();
    std::vector<Frame> frames() const;
    int connections() const { return accepted_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    void serve();
    bool handle(int fd, int connection);

    std::filesystem::path path_;
    int listener_ = -1;
    std::atomic<Mode> mode_{Mode::normal};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> drop_{false};
    std::atomic<int> accepted_{0};
    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
    std::thread thread_;
};

}  // namespace testing_support

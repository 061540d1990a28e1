#pragma once
// A small client of the Discord desktop client's local IPC: a Unix socket "discord-ipc-N" carrying
// frames of (opcode, length, JSON), both little-endian 32-bit.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::presence {

class DiscordIpc {
  public:
    // Short limits: presence commands run on the event loop, so a stalled Discord must not freeze it.
    static constexpr std::chrono::milliseconds io_limit{2000};

    // Where the socket may be: the per-user runtime folder, then TMPDIR, then /tmp.
    static std::vector<std::filesystem::path> socket_folders();

    // Connects to the first socket that answers and completes the handshake for `application_id`.
    static Result<std::unique_ptr<DiscordIpc>> connect(const std::string& application_id);

    ~DiscordIpc();
    DiscordIpc(const DiscordIpc&) = delete;
    DiscordIpc& operator=(const DiscordIpc&) = delete;

    // Sets the activity (null clears it) and waits for Discord's answer.
    Result<void> set_activity(const Json& activity);
    // Sends the close frame and closes the socket.
    Result<void> close();

  private:
    explicit DiscordIpc(int fd) : fd_(fd) {}
    Result<void> send(std::uint32_t opcode, const Json& payload);
    Result<std::pair<std::uint32_t, Json>> receive();

    int fd_ = -1;
};

}  // namespace skerryclient_lib::presence

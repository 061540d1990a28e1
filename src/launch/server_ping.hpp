#pragma once
// The status half of the Java Edition protocol (Server List Ping), for the server list.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::servers {

struct ServerStatus {
    std::uint64_t online = 0;
    std::uint64_t max = 0;
    std::uint64_t latency = 0;  // milliseconds
    std::optional<std::string> version;
    std::optional<std::string> motd;
    std::optional<std::string> favicon;

    OrderedJson to_json() const;
};

struct PingLimits {
    std::chrono::milliseconds connect{4000};
    std::chrono::milliseconds io{5000};
    // Caps the whole exchange, so a server that trickles bytes cannot hold a worker for long.
    std::chrono::milliseconds overall{15000};
};

inline constexpr std::size_t max_status_json_bytes = 2'097'152;
inline constexpr std::size_t max_handshake_host_bytes = 32'767;

Result<ServerStatus> ping(const std::string& host, std::uint16_t port, const PingLimits& limits = {});

// Chat components flattened to their plain text ("text" then "extra", recursively).
std::string flatten_chat_text(const Json& value);

// A VarInt's bytes, and the length-prefixed packet around `content`.
std::string encode_varint(std::uint32_t value);
std::string encode_packet(std::string_view content);

}  // namespace skerryclient_lib::servers

/*
 * Asks a Minecraft server for its status over one TCP connection and turns the JSON reply into a
 * ServerStatus. The ping function resolves the host, connects, sends the handshake and the status
 * request together, then reads the reply through a Connection, which buffers received bytes and
 * bounds its waits. The encoding helpers build the outgoing packets, and Connection::varint reads
 * the same number format back. Network and framing failures end the ping with an error, while
 * missing or mistyped JSON fields leave defaults.
 */
#include "launch/server_ping.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.hpp"

namespace skerryclient_lib::servers {

using Clock = std::chrono::steady_clock;

// An absent text becomes JSON null rather than a missing key, so a reader can rely on finding all
// six keys.
OrderedJson ServerStatus::to_json() const {
    OrderedJson out = OrderedJson::object();
    auto text_or_null = [](const std::optional<std::string>& v) {
        return v ? OrderedJson(*v) : OrderedJson();
    };
    out["online"] = online;
    out["max"] = max;
    out["latency"] = latency;
    out["version"] = text_or_null(version);
    out["motd"] = text_or_null(motd);
    out["favicon"] = text_or_null(favicon);
    return out;
}

// Joins depth first without separators: {"text":"A","extra":["B",{"text":"C"}]} gives "ABC".
// Numbers, booleans and null add nothing.
std::string flatten_chat_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    std::string out;
    if (value.is_array()) {
        for (const auto& element : value) out += flatten_chat_text(element);
    } else if (value.is_object()) {
        if (auto t = value.find("text"); t != value.end() && t->is_string()) out += t->get<std::string>();
        if (auto e = value.find("extra"); e != value.end() && e->is_array())
            for (const auto& element : *e) out += flatten_chat_text(element);
    }
    return out;
}

// Writes seven bits per byte, lowest group first, with the high bit set while more bytes follow.
// 300 leaves 44 in its low seven bits and 2 above them, so it becomes AC 02. Testing at the end of
// the loop lets zero still produce one byte.
std::string encode_varint(std::uint32_t value) {
    std::string out;
    do {
        auto b = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
        if (value) b |= 0x80;
        out.push_back(static_cast<char>(b));
    } while (value);
    return out;
}

// The prefix counts the content only, not its own bytes. The packet id is part of the content, so
// the caller must have put it there.
std::string encode_packet(std::string_view content) {
    return encode_varint(static_cast<std::uint32_t>(content.size())) + std::string(content);
}

namespace {

// Reads from a non-blocking socket with a limit per wait and an overall deadline.
class Connection {
  public:
    // The descriptor is borrowed: it must stay open while this object is used, and its owner
    // closes it. The deadline is a fixed point in time, shared by sending and receiving.
    Connection(int fd, std::chrono::milliseconds io, Clock::time_point deadline)
        : fd_(fd), io_(io), deadline_(deadline) {}

    Result<void> send_all(std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // A send may take only part of the bytes, so the loop continues from the count already
            // sent. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
            // SIGPIPE, which could end the process.
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(Error::os(errno));
            SKERRY_CHECK(wait(POLLOUT));
        }
        return {};
    }

    // Refills only once the buffer is used up, because fill overwrites what it holds.
    Result<unsigned char> byte() {
        if (pos_ == buf_.size()) SKERRY_CHECK(fill());
        return static_cast<unsigned char>(buf_[pos_++]);
    }

    // Collects bytes across as many refills as needed, starting with what earlier reads left in
    // the buffer. A length of zero returns an empty string without touching the socket.
    Result<std::string> exactly(std::size_t n) {
        std::string out;
        while (out.size() < n) {
            if (pos_ == buf_.size()) SKERRY_CHECK(fill());
            auto take = std::min(n - out.size(), buf_.size() - pos_);
            out.append(buf_, pos_, take);
            pos_ += take;
        }
        return out;
    }

    // Undoes encode_varint: AC 02 gives 44 + (2 << 7) = 300. Five groups of seven bits cover 32
    // bits, so a fifth byte that still announces another one is an error.
    Result<std::uint32_t> varint() {
        std::uint32_t value = 0;
        for (int i = 0; i < 5; ++i) {
            SKERRY_TRY(b, byte());
            value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) return value;
        }
        return fail("Minecraft VarInt is too large");
    }

  private:
    Result<void> wait(short events) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        // Takes the shorter of the per-wait limit and the time left: with 5000 ms allowed but 1200
        // ms left, it waits 1200 ms. Past the deadline the limit is 0, because a negative timeout
        // would make poll wait forever.
        auto limit = std::min(io_, std::max(left, std::chrono::milliseconds(0)));
        pollfd p{fd_, events, 0};
        while (true) {
            int r = ::poll(&p, 1, static_cast<int>(limit.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return fail(Error::os(errno));
            if (r == 0) return fail(Error::os(EAGAIN));  // the same text a socket timeout gives
            return {};
        }
    }

    // Tries to receive first and polls only when nothing has arrived. The new chunk replaces the
    // buffer, so callers must have consumed the old one.
    Result<void> fill() {
        char chunk[16384];
        while (true) {
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n > 0) {
                buf_.assign(chunk, static_cast<std::size_t>(n));
                pos_ = 0;
                return {};
            }
            // Zero bytes means the peer closed its side. It counts as a failure here because fill
            // is only called when more data is needed.
            if (n == 0) return fail("failed to fill whole buffer: the server closed the connection");
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(Error::os(errno));
            SKERRY_CHECK(wait(POLLIN));
        }
    }

    int fd_;
    std::chrono::milliseconds io_;
    Clock::time_point deadline_;
    std::string buf_;
    std::size_t pos_ = 0;
};

// Needs a non-blocking socket: connect then returns EINPROGRESS at once, and poll applies the
// limit that a blocking connect would not have.
Result<void> connect_within(int fd, const addrinfo& address, std::chrono::milliseconds limit) {
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return {};
    if (errno != EINPROGRESS) return fail(Error::os(errno));
    pollfd p{fd, POLLOUT, 0};
    int r;
    do r = ::poll(&p, 1, static_cast<int>(limit.count()));
    while (r < 0 && errno == EINTR);
    if (r < 0) return fail(Error::os(errno));
    if (r == 0) return fail(Error::os(ETIMEDOUT));
    int err = 0;
    socklen_t len = sizeof err;
    // Becoming writable only says that the attempt has finished. SO_ERROR tells whether it
    // succeeded or, for example, was refused.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return fail(Error::os(errno));
    if (err != 0) return fail(Error::os(err));
    return {};
}

// A missing, negative, fractional or non-numeric count becomes 0, so an odd player block does not
// fail the ping.
std::uint64_t count_at(const Json& status, const char* key) {
    auto players = status.find("players");
    if (players == status.end() || !players->is_object()) return 0;
    auto v = players->find(key);
    if (v == players->end()) return 0;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return 0;
}

}  // namespace

Result<ServerStatus> ping(const std::string& host, std::uint16_t port, const PingLimits& limits) {
    // Checked before the lookup: no such name can be sent, so it is not worth a resolver query.
    if (host.size() > max_handshake_host_bytes) return fail("Minecraft string is too long");
    addrinfo hints{};
    // Accepts IPv4 and IPv6 results; the stream type below keeps the lookup from also listing
    // datagram entries.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    auto service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        // EAI_SYSTEM means that the real cause is in errno; the other codes have their own text.
        std::string text = rc == EAI_SYSTEM ? Error::os(errno).message() : std::string(::gai_strerror(rc));
        return fail("failed to lookup address information: " + text);
    }
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);
    if (!found) return fail("Server address did not resolve");

    // Taken after the lookup, so neither the latency nor the overall deadline includes name
    // resolution, but both include connecting.
    const auto started = Clock::now();
    const auto target = host + ":" + service;
    // The non-blocking flag is what makes the limits in connect_within and Connection work. The
    // close-on-exec flag keeps the socket out of programs the launcher starts.
    UniqueFd socket(
        ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol));
    if (socket.get() < 0) return fail("Could not connect to " + target, Error::os(errno));
    if (auto c = connect_within(socket.get(), *found, limits.connect); !c)
        return fail("Could not connect to " + target, std::move(c.error()));

    // Field order is fixed by the protocol: packet id, protocol version, host with its length,
    // port with the high byte first, and 1 to ask for status. Port 25565 is sent as 63 DD.
    std::string handshake;
    handshake += encode_varint(0);
    handshake += encode_varint(47);
    handshake += encode_varint(static_cast<std::uint32_t>(host.size()));
    handshake += host;
    handshake.push_back(static_cast<char>(port >> 8));
    handshake.push_back(static_cast<char>(port & 0xFF));
    handshake += encode_varint(1);

    Connection conn(socket.get(), limits.io, started + limits.overall);
    // The second packet is the status request, just the id 0, sent as 01 00. The explicit length 1
    // matters, since a view built from the literal alone would be empty.
    SKERRY_CHECK(conn.send_all(encode_packet(handshake) + encode_packet(std::string_view("\0", 1))));

    // Read only to move past it; the JSON length further on decides how much is taken.
    SKERRY_TRY(packet_length, conn.varint());
    (void)packet_length;
    SKERRY_TRY(packet_id, conn.varint());
    if (packet_id != 0) return fail("Server returned an invalid status packet");
    SKERRY_TRY(json_length, conn.varint());
    // Checked before the body is read, so a huge announced length cannot make the buffer grow.
    if (json_length > max_status_json_bytes) return fail("Server status response is too large");
    SKERRY_TRY(body, conn.exactly(json_length));
    auto parsed = parse_json(body);
    if (!parsed) return fail("Server status was invalid JSON", std::move(parsed.error()));
    const Json& status = *parsed;

    ServerStatus out;
    out.online = count_at(status, "online");
    out.max = count_at(status, "max");
    out.latency = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
    if (status.is_object()) {
        if (auto v = status.find("version"); v != status.end() && v->is_object())
            if (auto n = v->find("name"); n != v->end() && n->is_string())
                out.version = n->get<std::string>();
        // A description without any text gives an empty motd, not an absent one.
        if (auto d = status.find("description"); d != status.end()) out.motd = flatten_chat_text(*d);
        if (auto f = status.find("favicon"); f != status.end() && f->is_string())
            out.favicon = f->get<std::string>();
    }
    return out;
}

}  // namespace skerryclient_lib::servers

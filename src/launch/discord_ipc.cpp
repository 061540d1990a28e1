#include "launch/discord_ipc.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/uuid.hpp"

namespace skerryclient_lib::presence {

namespace {

constexpr std::uint32_t op_handshake = 0;
constexpr std::uint32_t op_frame = 1;
constexpr std::uint32_t op_close = 2;
constexpr std::uint32_t max_frame_bytes = 1 << 20;

void put_le32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t get_le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Another local user could plant a socket in a shared temporary folder; only ours is spoken to.
bool is_own_socket(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

Result<int> open_socket(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof addr.sun_path) return fail("socket path is too long");
    std::memcpy(addr.sun_path, path.c_str(), path.native().size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(Error::os(errno));
    timeval tv{};
    tv.tv_sec = DiscordIpc::io_limit.count() / 1000;
    tv.tv_usec = (DiscordIpc::io_limit.count() % 1000) * 1000;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int e = errno;
        ::close(fd);
        return fail(Error::os(e));
    }
    return fd;
}

std::string text_member(const Json& payload, const char* key) {
    if (!payload.is_object()) return {};
    auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string discord_error_text(const Json& payload) {
    if (payload.is_object()) {
        const Json* source = &payload;
        if (auto d = payload.find("data"); d != payload.end() && d->is_object()) source = &*d;
        if (auto m = source->find("message"); m != source->end() && m->is_string())
            return m->get<std::string>();
    }
    return "Discord refused the request";
}

}  // namespace

std::vector<std::filesystem::path> DiscordIpc::socket_folders() {
    std::vector<std::filesystem::path> out;
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(var);
        if (v && *v) out.emplace_back(v);
    }
    out.emplace_back("/tmp");
    return out;
}

Result<std::unique_ptr<DiscordIpc>> DiscordIpc::connect(const std::string& application_id) {
    Error last("No Discord IPC socket was found");
    for (const auto& folder : socket_folders()) {
        for (int n = 0; n < 10; ++n) {
            auto path = folder / ("discord-ipc-" + std::to_string(n));
            if (!is_own_socket(path)) continue;
            auto fd = open_socket(path);
            if (!fd) {
                last = std::move(fd.error());
                continue;
            }
            std::unique_ptr<DiscordIpc> client(new DiscordIpc(*fd));
            SKERRY_CHECK(client->send(op_handshake, Json{{"v", 1}, {"client_id", application_id}}));
            SKERRY_TRY(reply, client->receive());
            auto& [opcode, payload] = reply;
            if (opcode == op_frame && text_member(payload, "evt") == "READY") return client;
            return fail(discord_error_text(payload));
        }
    }
    return fail(std::move(last));
}

DiscordIpc::~DiscordIpc() {
    if (fd_ >= 0) ::close(fd_);
}

Result<void> DiscordIpc::send(std::uint32_t opcode, const Json& payload) {
    if (fd_ < 0) return fail("The Discord IPC connection is closed");
    SKERRY_TRY(body, to_compact_json(payload));
    std::string frame;
    put_le32(frame, opcode);
    put_le32(frame, static_cast<std::uint32_t>(body.size()));
    frame += body;
    for (std::size_t done = 0; done < frame.size();) {
        ssize_t n = ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(Error::os(n < 0 ? errno : EPIPE));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Result<std::pair<std::uint32_t, Json>> DiscordIpc::receive() {
    auto read_exact = [&](char* out, std::size_t n) -> Result<void> {
        for (std::size_t done = 0; done < n;) {
            ssize_t got = ::recv(fd_, out + done, n - done, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return fail(Error::os(errno));
            if (got == 0) return fail("Discord closed the IPC connection");
            done += static_cast<std::size_t>(got);
        }
        return {};
    };
    unsigned char header[8];
    SKERRY_CHECK(read_exact(reinterpret_cast<char*>(header), sizeof header));
    auto opcode = get_le32(header);
    auto length = get_le32(header + 4);
    if (length > max_frame_bytes) return fail("Discord sent an oversized IPC frame");
    std::string body(length, '\0');
    SKERRY_CHECK(read_exact(body.data(), length));
    auto parsed = parse_json(body);
    if (!parsed) return fail("Discord sent an unreadable IPC frame");
    return std::pair{opcode, std::move(*parsed)};
}

Result<void> DiscordIpc::set_activity(const Json& activity) {
    auto nonce = uuid::Uuid::new_v4().hyphenated();
    Json args = {{"pid", static_cast<std::int64_t>(::getpid())}};
    if (!activity.is_null()) args["activity"] = activity;
    SKERRY_CHECK(send(op_frame, Json{{"cmd", "SET_ACTIVITY"}, {"args", args}, {"nonce", nonce}}));
    // Discord may send other events first; the answer carries our nonce.
    for (int i = 0; i < 16; ++i) {
        SKERRY_TRY(reply, receive());
        auto& [opcode, payload] = reply;
        if (opcode == op_close) return fail(discord_error_text(payload));
        if (text_member(payload, "nonce") != nonce) continue;
        if (text_member(payload, "evt") == "ERROR") return fail(discord_error_text(payload));
        return {};
    }
    return fail("Discord did not answer the activity");
}

Result<void> DiscordIpc::close() {
    if (fd_ < 0) return {};
    // A connection that already broke cannot take the close frame; closing it still succeeds.
    (void)send(op_close, Json::object());
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) return fail(Error::os(errno));
    return {};
}

}  // namespace skerryclient_lib::presence

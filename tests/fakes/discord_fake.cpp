/*
 * Plays the Discord end of the local IPC socket: it records the frames a client sends and answers
 * with fixed replies chosen by the current mode. The constructor opens a Unix socket and starts
 * one thread in serve, which polls the listener and the open connections and passes each readable
 * one to handle. The test thread reads recorded frames under a mutex and otherwise steers the
 * worker through flags that it checks between polls.
 */
#include "fakes/discord_fake.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <stdexcept>

namespace testing_support {

namespace {

// A frame is the op and the body length, each as four bytes with the lowest first, then the JSON
// text. Op 1 with a 300-byte body starts 01 00 00 00 2C 01 00 00.
std::string frame(std::uint32_t op, const nlohmann::json& payload) {
    auto body = payload.dump();
    std::string out;
    for (std::uint32_t v : {op, static_cast<std::uint32_t>(body.size())})
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out + body;
}

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error instead of a SIGPIPE that would end the test process.
void send_all(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

// The socket is listening before the thread starts, so a client can connect as soon as the
// constructor returns.
DiscordFake::DiscordFake(const std::filesystem::path& folder, int n)
    : path_(folder / ("discord-ipc-" + std::to_string(n))) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 4) != 0)
        throw std::runtime_error("discord fake could not listen");
    thread_ = std::thread([this] { serve(); });
}

DiscordFake::~DiscordFake() {
    // The flag comes first, then the join, and only then is the listener closed, because serve
    // uses it until it returns.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
    // With an error code, remove does not throw on a filesystem error, which matters in a
    // destructor.
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

void DiscordFake::drop_connections() {
    // Only leaves a request; serve closes the sockets on its own thread, so its connection map
    // needs no lock.
    drop_ = true;
}

std::vector<DiscordFake::Frame> DiscordFake::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

// Reads one frame and answers it. Returning false tells serve to close the connection. MSG_WAITALL
// blocks for the full count, so a shorter read means the peer closed or an error occurred.
bool DiscordFake::handle(int fd, int connection) {
    unsigned char header[8];
    ssize_t n = ::recv(fd, header, sizeof header, MSG_WAITALL);
    if (n != 8) return false;
    std::uint32_t op = header[0] | (header[1] << 8) | (header[2] << 16) | (std::uint32_t(header[3]) << 24);
    std::uint32_t len = header[4] | (header[5] << 8) | (header[6] << 16) | (std::uint32_t(header[7]) << 24);
    std::string body(len, '\0');
    if (len && ::recv(fd, body.data(), len, MSG_WAITALL) != static_cast<ssize_t>(len)) return false;
    auto payload = nlohmann::json::parse(body, nullptr, false);
    {
        // Recorded before any reply goes out, so a client that has its answer will find the frame
        // in frames(); silent mode records as well.
        std::lock_guard lock(mutex_);
        frames_.push_back({op, payload, connection});
    }
    Mode mode = mode_;
    if (mode == Mode::silent) return true;
    if (op == 0) {
        if (mode == Mode::refuse_handshake) {
            send_all(fd, frame(2, {{"code", 4000}, {"message", "Invalid Client ID"}}));
            return false;
        }
        send_all(fd,
                 frame(1, {{"cmd", "DISPATCH"}, {"evt", "READY"}, {"data", {{"v", 1}}}, {"nonce", nullptr}}));
    } else if (op == 1) {
        auto nonce = payload.value("nonce", "");
        if (mode == Mode::refuse_activity) {
            send_all(fd, frame(1, {{"cmd", "SET_ACTIVITY"},
                                   {"evt", "ERROR"},
                                   {"nonce", nonce},
                                   {"data", {{"code", 4000}, {"message", "child \"activity\" fails"}}}}));
        } else {
            // Success echoes the activity back, or null when the request carried none.
            nlohmann::json data =
                payload["args"].contains("activity") ? payload["args"]["activity"] : nlohmann::json();
            send_all(fd,
                     frame(1, {{"cmd", "SET_ACTIVITY"}, {"evt", nullptr}, {"nonce", nonce}, {"data", data}}));
        }
    } else if (op == 2) {
        return false;
    }
    return true;
}

void DiscordFake::serve() {
    std::map<int, int> open;  // fd → connection number
    while (!stopping_) {
        // exchange reads and clears the flag in one step, so a request made meanwhile is not lost.
        if (drop_.exchange(false)) {
            for (auto& [fd, _] : open) ::close(fd);
            open.clear();
        }
        // Rebuilt on each turn with the listener at index 0, so connections start at 1.
        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        for (auto& [fd, _] : open) fds.push_back({fd, POLLIN, 0});
        // The 20 ms limit lets the loop notice the stop and drop flags without any traffic.
        if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) open[fd] = ++accepted_;
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            // A hang-up also goes to handle, whose read then fails and leads to the close. Erasing
            // from open is fine here because the loop walks fds.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            int fd = fds[i].fd;
            if (!handle(fd, open[fd])) {
                ::close(fd);
                open.erase(fd);
            }
        }
    }
    for (auto& [fd, _] : open) ::close(fd);
}

}  // namespace testing_support

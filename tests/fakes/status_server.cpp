#include "fakes/status_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

namespace {

std::string varint(std::uint32_t v) {
    std::string out;
    do {
        auto b = static_cast<unsigned char>(v & 0x7F);
        v >>= 7;
        if (v) b |= 0x80;
        out.push_back(static_cast<char>(b));
    } while (v);
    return out;
}

}  // namespace

std::string StatusServer::status_packet(const std::string& json, std::uint32_t packet_id) {
    auto content = varint(packet_id) + varint(static_cast<std::uint32_t>(json.size())) + json;
    return varint(static_cast<std::uint32_t>(content.size())) + content;
}

StatusServer::StatusServer(Reply reply, bool hold_open) : reply_(std::move(reply)), hold_open_(hold_open) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("status server could not listen");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

StatusServer::~StatusServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

std::vector<std::string> StatusServer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void StatusServer::serve() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The status request (01 00) ends what a client sends first.
        std::string got;
        char buf[4096];
        while (!stopping_ && !(got.size() >= 2 && got.ends_with(std::string("\x01\x00", 2)))) {
            pollfd c{fd, POLLIN, 0};
            if (::poll(&c, 1, 50) <= 0) continue;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        {
            std::lock_guard lock(mutex_);
            received_.push_back(got);
        }
        auto answer = reply_(got);
        for (std::size_t done = 0; done < answer.size();) {
            ssize_t n = ::send(fd, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (hold_open_) {
            while (!stopping_) {
                pollfd c{fd, POLLIN, 0};
                if (::poll(&c, 1, 50) <= 0) continue;
                if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
            }
        }
        ::close(fd);
    }
}

}  // namespace testing_support

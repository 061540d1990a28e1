/*
 * Accepts loopback connections and joins each one to the upstream port, holding the data back to
 * imitate distance. The acceptor thread starts one thread per client, which connects upstream and
 * runs pump() once for each direction. End of input travels the same way as data: the reader
 * stops, the writer empties its queue and then half-closes the far side. The destructor joins the
 * acceptor first and then the connection threads, which end when their sockets do.
 */
#include "relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

namespace bench_install {
namespace {

using Clock = std::chrono::steady_clock;

// Returns a connected descriptor that the caller must close, or -1 with nothing left open.
int connect_local(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // Nagle's algorithm could otherwise hold back small chunks and add waiting time beyond the
    // simulated one.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// One direction of one connection: a reader that stamps chunks and a writer that sends each one
// when its time has come.
void pump(int from, int to, std::chrono::milliseconds delay) {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<Clock::time_point, std::string>> line;
    bool ended = false;
    std::thread writer([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            // `ended` alone does not stop the writer; it leaves only when the queue is empty too,
            // so chunks still waiting for their time are sent first.
            ready.wait(lock, [&] { return ended || !line.empty(); });
            if (line.empty()) break;
            auto [at, data] = std::move(line.front());
            line.pop_front();
            // Unlocked while sleeping and sending, so the reader can go on stamping arrivals. With
            // a delay of 15 ms, chunks read at 0 and 1 ms are due at 15 and 16 ms, not at 15 and
            // 30.
            lock.unlock();
            std::this_thread::sleep_until(at);
            std::size_t sent = 0;
            while (sent < data.size()) {
                const ssize_t n = ::send(to, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            lock.lock();
        }
        ::shutdown(to, SHUT_WR);
    });
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::recv(from, buf, sizeof buf, 0);
        if (n <= 0) break;
        std::lock_guard lock(mutex);
        line.emplace_back(Clock::now() + delay, std::string(buf, static_cast<std::size_t>(n)));
        ready.notify_one();
    }
    {
        // Set under the mutex, or the writer could test its condition, miss the change and then
        // sleep through the notification.
        std::lock_guard lock(mutex);
        ended = true;
    }
    ready.notify_one();
    writer.join();
}

}  // namespace

Relay::Relay(int upstream_port, std::chrono::milliseconds round_trip)
    : upstream_port_(upstream_port), round_trip_(round_trip) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one, which getsockname reads back below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 256) != 0) {
        std::perror("relay");
        std::exit(1);
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

Relay::~Relay() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    // Safe to walk only after the acceptor has been joined, because accept_loop appends to
    // `pumps_` without a lock.
    for (auto& t : pumps_) t.join();
}

void Relay::accept_loop() {
    for (;;) {
        pollfd p{listen_fd_, POLLIN, 0};
        // The timeout lets the loop look at `stopping_` at least every 100 ms while no client
        // arrives.
        if (::poll(&p, 1, 100) <= 0) {
            if (stopping_) return;
            continue;
        }
        const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (stopping_) return;
            continue;
        }
        int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        pumps_.emplace_back([this, client] {
            // The handshake of a distant server costs one round trip.
            std::this_thread::sleep_for(round_trip_);
            const int server = connect_local(upstream_port_);
            if (server < 0) {
                ::close(client);
                return;
            }
            // Whole milliseconds: 30 becomes 15 each way, and 25 becomes 12.
            const auto half = round_trip_ / 2;
            // Captures locals by reference, so it must be joined before they go out of scope and
            // before the sockets are closed.
            std::thread back([&] { pump(server, client, half); });
            pump(client, server, half);
            back.join();
            ::close(server);
            ::close(client);
        });
    }
}

}  // namespace bench_install

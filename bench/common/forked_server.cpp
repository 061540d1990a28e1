/*
 * Forks a child that runs the fake server and sends its base URL back through one pipe, while a
 * second pipe keeps that child alive. Nothing is ever written to the second pipe: closing the
 * parent's end is the stop signal, after which stop() reaps the child.
 */
#include "forked_server.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

ForkedServer::ForkedServer(const std::function<void(skerry_test::FakeServer&)>& routes) {
    int to_parent[2], stop[2];
    if (::pipe(to_parent) != 0 || ::pipe(stop) != 0) std::exit(1);
    child_ = ::fork();
    if (child_ < 0) std::exit(1);
    if (child_ == 0) {
        ::close(to_parent[0]);
        ::close(stop[1]);
        {
            skerry_test::FakeServer server;
            routes(server);
            const std::string url = server.base_url() + "\n";
            if (::write(to_parent[1], url.data(), url.size()) < 0) ::_exit(1);
            char c;
            while (::read(stop[0], &c, 1) > 0) {
            }
        }
        ::_exit(0);
    }
    ::close(to_parent[1]);
    ::close(stop[0]);
    // If the child dies before it has written, the read returns 0, because the parent has closed
    // its own copy of the write end. The URL then stays empty and fails the loopback check below.
    char c;
    while (::read(to_parent[0], &c, 1) == 1 && c != '\n' && base_url_.size() < 256) base_url_ += c;
    ::close(to_parent[0]);
    stop_fd_ = stop[1];
    if (!base_url_.starts_with("https://127.0.0.1:")) {  // never let a request leave this machine
        std::fprintf(stderr, "the fake server did not start on loopback\n");
        std::exit(1);
    }
}

int ForkedServer::port() const { return std::stoi(base_url_.substr(base_url_.rfind(':') + 1)); }

void ForkedServer::stop() {
    if (child_ <= 0) return;
    ::close(stop_fd_);
    ::waitpid(child_, nullptr, 0);
    // Makes a second stop(), such as the destructor's, return at once.
    child_ = -1;
}

}  // namespace bench

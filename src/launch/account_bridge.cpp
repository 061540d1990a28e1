#include "launch/account_bridge.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "base/text.hpp"
#include "base/uuid.hpp"

namespace skerryclient_lib::account_bridge {

namespace {

struct Session {
    int listener = -1;
    std::string token;
    StartOptions options;
    std::shared_ptr<Flags> flags;
};

bool is_loopback(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET) {
        auto* a = reinterpret_cast<const sockaddr_in*>(&peer);
        return (ntohl(a->sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<const sockaddr_in6*>(&peer);
        return IN6_IS_ADDR_LOOPBACK(&a->sin6_addr);
    }
    return false;
}

// Errors after which accepting again may succeed: the listener itself is still fine.
bool transient_accept_error(int e) {
    return e == EINTR || e == ECONNABORTED || e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM ||
           e == EPROTO || e == EPERM || e == ENETDOWN || e == EHOSTUNREACH || e == ENETUNREACH ||
           e == ETIMEDOUT;
}

Result<std::string> read_line(int fd) {
    std::string line;
    char buf[8192];
    while (line.size() < max_request_bytes + 1) {
        ssize_t n = ::recv(fd, buf, std::min(sizeof buf, max_request_bytes + 1 - line.size()), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(Error::os(errno));
        if (n == 0) break;
        line.append(buf, static_cast<std::size_t>(n));
        if (auto nl = line.find('\n'); nl != std::string::npos) {
            line.resize(nl + 1);
            break;
        }
    }
    if (line.empty() || line.size() > max_request_bytes || line.back() != '\n')
        return fail("Invalid request");
    if (!text::is_valid_utf8(line)) return fail("Invalid request");
    return line;
}

std::string text_member(const Json& v, const char* key) {
    auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Result<Json> answer(Session& s, const std::string& line) {
    auto request = parse_json(line);
    if (!request || !request->is_object()) return fail("Invalid request");
    auto token = request->find("token");
    if (token == request->end() || !token->is_string() ||
        !token_matches(token->get_ref<const std::string&>(), s.token))
        return fail("Unauthorized");
    auto method = text_member(*request, "method");
    const auto& m = s.options.methods;
    if (method == "list") {
        if (!m.list) return fail("Unknown request");
        return m.list(s.options.paths);
    }
    if (method == "prepare") {
        if (!m.prepare) return fail("Unknown request");
        return m.prepare(s.options.paths, text_member(*request, "id"));
    }
    if (method == "manage") {
        if (auto main = s.options.app ? s.options.app->window("main") : nullptr) {
            (void)main->show();
            (void)main->set_focus();
        }
        if (s.options.app) s.options.app->emit("skerryclient-manage-accounts", Json::object());
        return Json{{"handled", true}, {"ok", true}};
    }
    if (method == "commit") {
        auto id = request->find("id");
        if (id == request->end() || !id->is_string()) return fail("Missing account");
        if (!m.commit || !m.list) return fail("Unknown request");
        SKERRY_CHECK(
            m.commit(s.options.paths, s.options.game_dir, id->get<std::string>(), s.options.use_local_skin));
        if (s.options.app) s.options.app->emit("skerryclient-accounts-changed", Json::object());
        return m.list(s.options.paths);
    }
    std::atomic<bool>* flag = method == "exit.crash"      ? &s.flags->exit_crash
                              : method == "exit.intent"   ? &s.flags->exit_intent
                              : method == "exit.complete" ? &s.flags->exit_complete
                                                          : nullptr;
    if (!flag) return fail("Unknown request");
    flag->store(true, std::memory_order_relaxed);
    return Json{{"ok", true}};
}

void serve_one(Session& s, int fd) {
    // Accepted sockets do not inherit the listener's non-blocking mode on Linux; make the
    // blocking mode explicit so the timeouts below govern every read and write.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval tv{3, 0};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    Json reply;
    auto line = read_line(fd);
    Result<Json> result = line ? answer(s, *line) : Result<Json>(std::unexpected(line.error()));
    reply = result ? std::move(*result) : Json{{"error", failure_reply_text}};
    auto text = to_compact_json(reply);
    std::string out = (text ? *text : Json{{"error", failure_reply_text}}.dump()) + "\n";
    for (std::size_t done = 0; done < out.size();) {
        ssize_t n = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

void request_loop(std::shared_ptr<Session> s) {
    while (s->flags->running.load()) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(s->listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            int e = errno;
            if (e == EAGAIN || e == EWOULDBLOCK || transient_accept_error(e)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            break;  // the listener itself is gone
        }
        if (is_loopback(peer)) serve_one(*s, fd);
        ::close(fd);
    }
    ::close(s->listener);
}

}  // namespace

bool token_matches(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        diff |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(expected[i]);
    return diff == 0;
}

Result<std::shared_ptr<AccountBridge>> AccountBridge::start(StartOptions options) {
    // The active account's skin is cached before the game can ask for it.
    const auto& m = options.methods;
    if (m.load_accounts && m.cache_skin) {
        auto doc = m.load_accounts(options.paths);
        auto active = doc.is_object() ? doc.find("activeAccountId") : doc.end();
        auto accounts = doc.is_object() ? doc.find("accounts") : doc.end();
        if (active != doc.end() && active->is_string() && accounts != doc.end() && accounts->is_array()) {
            for (const auto& a : *accounts) {
                if (a.is_object() && a.contains("id") && a["id"] == *active) {
                    m.cache_skin(options.paths, a);
                    break;
                }
            }
        }
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(Error::os(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        int e = errno;
        ::close(fd);
        return fail(Error::os(e));
    }
    auto token = uuid::Uuid::new_v4().simple() + uuid::Uuid::new_v4().simple();
    auto session = std::make_shared<Session>();
    session->listener = fd;
    session->token = token;
    session->options = std::move(options);
    session->flags = std::make_shared<Flags>();
    auto env = std::to_string(ntohs(addr.sin_port)) + ":" + token;
    std::shared_ptr<AccountBridge> bridge(new AccountBridge(env, session->flags));
    try {
        if (m.load_accounts && m.cache_skin) {
            std::thread([paths = session->options.paths, methods = m, flags = session->flags] {
                auto doc = methods.load_accounts(paths);
                auto accounts = doc.is_object() ? doc.find("accounts") : doc.end();
                if (accounts == doc.end() || !accounts->is_array()) return;
                std::size_t n = 0;
                for (const auto& a : *accounts) {
                    if (n++ >= 50 || !flags->running) break;
                    methods.cache_skin(paths, a);
                }
            }).detach();
        }
        std::thread(request_loop, session).detach();
    } catch (const std::system_error& e) {
        ::close(fd);
        return fail(Error::os(e.code()));
    }
    return bridge;
}

AccountBridge::~AccountBridge() {
    flags_->running = false;
}

}  // namespace skerryclient_lib::account_bridge

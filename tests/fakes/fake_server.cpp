/*
 * Runs an HTTP or HTTPS server on loopback whose answers a test can change while it runs. Each
 * request is logged, matched with a fault, turned into a Reply by the handler its path selects,
 * narrowed to a byte range if asked, and sent whole or through a provider that cuts, paces or
 * holds it. Server threads and the test's calls share the tables in Impl under one mutex, and one
 * condition variable wakes waiting requests on release or shutdown. Handlers run with the mutex
 * free, so they may lock it themselves.
 */
#include "fake_server.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "base/text.hpp"
#include "test_ca.hpp"

namespace skerry_test {
namespace {

namespace stdfs = std::filesystem;

// Only the last extension counts, in any case: "a.tar.gz" is application/gzip and "A.JAR" is
// application/java-archive.
std::string guess_content_type(const stdfs::path& file) {
    static const std::map<std::string, std::string> types = {
        {".json", "application/json"}, {".jar", "application/java-archive"},
        {".zip", "application/zip"},   {".png", "image/png"},
        {".html", "text/html"},        {".txt", "text/plain"},
        {".xml", "application/xml"},   {".js", "text/javascript"},
        {".css", "text/css"},          {".sha1", "text/plain"},
        {".gz", "application/gzip"},
    };
    auto it = types.find(skerryclient_lib::text::ascii_lower(file.extension().string()));
    return it == types.end() ? "application/octet-stream" : it->second;
}

std::optional<std::string> read_whole(const stdfs::path& file) {
    std::error_code ec;
    // Opening a directory for reading can succeed on Linux, so the type is checked first. An empty
    // file passes and gives an empty string, not nullopt.
    if (!stdfs::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

// A relative file path from a request, refused when it could leave the served folder.
std::optional<stdfs::path> safe_relative(const std::string& rest) {
    if (rest.empty() || rest.find('\\') != std::string::npos || rest.find('\0') != std::string::npos)
        return {};
    stdfs::path rel(rest);
    if (rel.is_absolute()) return {};
    // Whole components are compared, so "a..b/c" passes, while "a/../b" is refused although it
    // would stay inside the folder.
    for (const auto& part : rel)
        if (part == "..") return {};
    return rel;
}

// The accepted socket of a request, found by its two ports, so that a fault can cut it.
int find_socket(int local_port, int remote_port) {
    // Tries each descriptor number after the standard streams; getsockname fails on those that are
    // closed or not sockets. Both ports must match in this order: connections of one server share
    // the local port, and a client in this same process holds the other end with the two ports
    // swapped.
    for (int fd = 3; fd < 65536; ++fd) {
        sockaddr_storage local{}, peer{};
        socklen_t len = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) continue;
        if (local.ss_family != AF_INET) continue;
        len = sizeof peer;
        // A listening socket, or one whose connection was reset, has no peer and drops out here.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
        const auto* l = reinterpret_cast<sockaddr_in*>(&local);
        const auto* p = reinterpret_cast<sockaddr_in*>(&peer);
        if (ntohs(l->sin_port) == local_port && ntohs(p->sin_port) == remote_port) return fd;
    }
    return -1;
}

// A file reply: ranges allowed.
Reply file_reply(const stdfs::path& file, const std::string& content_type) {
    auto body = read_whole(file);
    if (!body) return reply(404, "not found");
    Reply r = reply(200, std::move(*body), content_type.empty() ? guess_content_type(file) : content_type);
    // Lets handle() narrow the body afterwards; the file is read whole even when a range was asked
    // for.
    r.byte_ranges = true;
    r.headers.emplace_back("Accept-Ranges", "bytes");
    return r;
}

std::string header_of(const HeaderList& headers, const std::string& name) {
    const std::string want = skerryclient_lib::text::ascii_lower(name);
    for (const auto& [k, v] : headers)
        if (skerryclient_lib::text::ascii_lower(k) == want) return v;
    return {};
}

// A Range whose If-Range names neither the reply's ETag nor its Last-Modified asks for the whole
// of a body that changed.
bool if_range_holds(const Reply& answer, const std::string& if_range) {
    // Without If-Range the range applies unconditionally. A weak tag does not hold, since If-Range
    // needs a strong match. Dates are compared as text, and a reply lacking the header yields an
    // empty string, which cannot equal the non-empty If-Range, so the body then goes out whole.
    if (if_range.empty()) return true;
    if (if_range.starts_with("\"") || if_range.starts_with("W/"))
        return !if_range.starts_with("W/") && if_range == header_of(answer.headers, "ETag");
    return if_range == header_of(answer.headers, "Last-Modified");
}

// Narrows a 200 to the one range asked for. Several ranges get the whole body, which HTTP allows.
void apply_range(Reply& answer, const httplib::Ranges& ranges, const std::string& if_range) {
    if (ranges.size() != 1 || answer.status != 200 || !if_range_holds(answer, if_range)) return;
    const auto n = static_cast<long long>(answer.body.size());
    const auto [first, last] = ranges.front();  // -1 where the request left the bound out
    // With n = 1000, "bytes=200-" arrives as 200 and -1 and becomes 200-999; "bytes=200-5000" is
    // clamped to the same.
    long long start = first, end = last < 0 || last >= n ? n - 1 : last;
    if (first < 0) {  // "bytes=-N": the last N bytes
        // With n = 1000, last = 300 starts at 700 and last = 5000 starts at 0. A last of 0 sets
        // start to n, which the next check turns into a 416.
        start = last > 0 ? std::max(0LL, n - last) : n;
        end = n - 1;
    }
    // An empty body ends here for any single range, because n is 0 and start is never negative.
    if (start >= n || start > end) {
        answer.status = 416;
        answer.body.clear();
        answer.headers.emplace_back("Content-Range", "bytes */" + std::to_string(n));
        return;
    }
    answer.status = 206;
    answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                     std::to_string(end) + "/" + std::to_string(n));
    answer.body =
        answer.body.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start + 1));
}

// Gives a ranged request of a served body the wrong answer asked for.
void misanswer(Reply& answer, FakeServer::RangeAnswer how, const httplib::Ranges& ranges) {
    const auto n = answer.body.size();
    // A suffix range has -1 as its first bound, so it counts as offset 0 here, as do several
    // ranges.
    const auto asked =
        ranges.size() == 1 && ranges.front().first > 0 ? static_cast<std::size_t>(ranges.front().first) : 0;
    const auto slice = [&](std::size_t from, std::size_t total) {
        answer.status = 206;
        answer.headers.emplace_back(
            "Content-Range",
            "bytes " + std::to_string(from) + "-" + std::to_string(total - 1) + "/" + std::to_string(total));
    };
    switch (how) {
        case FakeServer::RangeAnswer::other_offset: {
            // Asked for 1000 bytes from 600, this sends 300-999/1000. Header and body agree with
            // each other, so a client notices only by comparing the offset with the one it asked
            // for.
            const std::size_t from = std::min(asked / 2, n);
            answer.body = answer.body.substr(from);
            slice(from, n);
            break;
        }
        case FakeServer::RangeAnswer::other_total: {
            // Asked for 1000 bytes from 600, this sends the 400 real bytes and 4096 of filler,
            // labelled 600-5095/5096.
            const std::size_t from = std::min(asked, n);
            answer.body = answer.body.substr(from) + std::string(4096, 'x');
            slice(from, n + 4096);
            break;
        }
        case FakeServer::RangeAnswer::bare_416:
            answer.status = 416;
            answer.body.clear();
            break;
        case FakeServer::RangeAnswer::whole_body:
            break;
    }
    // Keeps handle() from passing this answer to apply_range; whole_body is still a 200 and would
    // otherwise be narrowed to a correct 206.
    answer.byte_ranges = false;
}

// Uses gmtime_r because several server threads may format dates at once, and gmtime shares one
// buffer. Day and month names follow the process's locale; HTTP wants the English ones that the
// "C" locale gives.
std::string http_date(long long seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ::gmtime_r(&when, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

// XOR with 0xFF flips all eight bits, so a touched byte is sure to differ. A 65-byte body changes
// at 0 and 64; an empty one stays as it is.
void corrupt(std::string& body) {
    // Every 64th byte from the first, so hashes change and JSON stops parsing.
    for (std::size_t i = 0; i < body.size(); i += 64) body[i] = static_cast<char>(body[i] ^ 0xFF);
}

}  // namespace

Reply reply(int status, std::string body, std::string content_type) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    return r;
}

skerryclient_lib::http::Request get_request(std::string url) {
    skerryclient_lib::http::Request r;
    r.url = std::move(url);
    return r;
}

std::string RecordedRequest::header(const std::string& name) const {
    // Impl::record stored the names in lower case, so only the argument needs folding.
    const std::string want = skerryclient_lib::text::ascii_lower(name);
    for (const auto& [k, v] : headers)
        if (k == want) return v;
    return {};
}

// The tables, the log and `stopping` are read and written under `mutex`. `tls`, `server` and
// `port` are set by the constructor before the listener thread starts and are read without it.
struct FakeServer::Impl {
    struct Mount {
        std::string prefix;
        stdfs::path dir;
    };

    bool tls;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    int port = 0;

    mutable std::mutex mutex;
    // Signalled by shutdown and by release(), so each waiter has to check its own condition after
    // waking.
    std::condition_variable stop_cv;
    bool stopping = false;
    std::map<std::string, std::map<std::string, Handler>> routes;  // route -> method -> handler
    std::vector<Mount> mounts;
    std::map<std::string, Fault> faults;
    std::vector<RecordedRequest> log;
    std::map<std::string, std::size_t> sent;     // by route path
    std::map<std::string, std::size_t> hung_up;  // by route path
    // Paths are added and not taken out, so once released, a path no longer waits at any later
    // hold on this server.
    std::set<std::string> released;
    // The bytes are immutable and shared: a handler copies this struct under the mutex and reads
    // the body after unlocking, while change_body puts in a new string instead of editing the old
    // one.
    struct Served {
        std::shared_ptr<const std::string> bytes;
        Validators validators;
        int version = 1;
    };
    std::map<std::string, Served> served;
    std::map<std::string, std::pair<RangeAnswer, int>> misanswers;

    // The wrong answer due to a ranged request of `path`, if one is.
    std::optional<RangeAnswer> take_misanswer(const std::string& path) {
        std::lock_guard lock(mutex);
        auto it = misanswers.find(path);
        if (it == misanswers.end()) return std::nullopt;
        const RangeAnswer how = it->second.first;
        // The count is lowered before the test, so 1 gives one wrong answer and 2 gives two. There
        // is no unlimited value like the -1 of Fault::times.
        if (--it->second.second <= 0) misanswers.erase(it);
        return how;
    }

    // Waits until the route is released; false when the server shuts down first.
    bool hold(const std::string& path) {
        std::unique_lock lock(mutex);
        // The condition is tested before sleeping, so a release() that came before the hold is not
        // missed.
        stop_cv.wait(lock, [&] { return stopping || released.contains(path); });
        return !stopping;
    }

    // Waits unless the server is shutting down; false when it is.
    bool pause(std::chrono::milliseconds d) {
        std::unique_lock lock(mutex);
        // wait_for returns the predicate's value: false on timeout, which makes pause() true. A
        // release() wakes this wait too, but it then goes on for the time that is left.
        return !stop_cv.wait_for(lock, d, [&] { return stopping; });
    }

    // Shuts the socket down without closing it, because the library still owns the descriptor. A
    // second close could hit an unrelated file that had been given the same number.
    static void cut_connection(const httplib::Request& req) {
        const int fd = find_socket(req.local_port, req.remote_port);
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }

    static RecordedRequest record(const httplib::Request& req) {
        RecordedRequest r;
        r.method = req.method;
        const auto q = req.target.find('?');
        // Without a '?' q is npos and substr takes the whole target. Nothing here decodes percent
        // escapes, so a route has to be registered in the form the client sends.
        r.path = req.target.substr(0, q);
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        for (const auto& [k, v] : req.headers)
            r.headers.emplace_back(skerryclient_lib::text::ascii_lower(k), v);
        r.body = req.body;
        r.remote_port = req.remote_port;
        return r;
    }

    // The route key that matches: the exact path with its query first, then the bare path.
    template <typename Map>
    static typename Map::iterator match(Map& map, const RecordedRequest& r) {
        // For "/a?x=1" the key "/a?x=1" is tried, then "/a". A bare "/a?" has an empty query and
        // goes straight to "/a".
        if (!r.query.empty()) {
            auto it = map.find(r.path + "?" + r.query);
            if (it != map.end()) return it;
        }
        return map.find(r.path);
    }

    std::optional<Fault> take_fault(const RecordedRequest& r) {
        std::lock_guard lock(mutex);
        auto it = match(faults, r);
        if (it == faults.end()) return std::nullopt;
        // Copied before the entry can be erased; the request goes on using its own copy.
        Fault f = it->second;
        // With times = 2, the first request lowers it to 1 and the second to 0, which erases the
        // fault. The default -1 skips the countdown.
        if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
        return f;
    }

    // Routes come before mounts, and a path with a route does not fall through: a method it lacks
    // gets 405 even if a mount has such a file. The handler is returned as a copy, so the caller
    // runs it after the mutex is released.
    Handler find_handler(const RecordedRequest& r) {
        std::lock_guard lock(mutex);
        auto it = match(routes, r);
        if (it != routes.end()) {
            // HEAD runs the GET handler and the library leaves out the body, so a handler
            // registered under "HEAD" is not reached.
            const std::string method = r.method == "HEAD" ? "GET" : r.method;
            for (const auto& key : {method, std::string("*")}) {
                auto h = it->second.find(key);
                if (h != it->second.end()) return h->second;
            }
            return [](const RecordedRequest&) { return reply(405, "method not allowed"); };
        }
        if (r.method == "GET" || r.method == "HEAD") {
            for (const auto& m : mounts) {
                // The slash keeps a mount at "/files" from catching "/filesystem/a". A mount at
                // the root has an empty prefix and matches any path.
                if (!r.path.starts_with(m.prefix + "/")) continue;
                auto rel = safe_relative(r.path.substr(m.prefix.size() + 1));
                if (!rel) continue;
                const stdfs::path file = m.dir / *rel;
                // The first mount that fits the path decides: if the file is missing there, the
                // answer is 404 and later mounts are not tried.
                return [file](const RecordedRequest&) { return file_reply(file, ""); };
            }
        }
        return [](const RecordedRequest&) { return reply(404, "not found"); };
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r = record(req);
        {
            // Logged before any fault acts, so dropped and failed requests still show up in
            // requests() and count().
            std::lock_guard lock(mutex);
            log.push_back(r);
        }
        const std::optional<Fault> f = take_fault(r);
        // A server shutting down during the delay leaves the request unanswered too.
        if (f && ((f->delay.count() > 0 && !pause(f->delay)) || f->drop)) {
            cut_connection(req);
            return;
        }
        // A fault status replaces the handler's answer, but the fault's other fields, such as
        // corrupt or truncate_at, still apply to the short text body.
        Reply answer = f && f->status != 0 ? reply(f->status, "fault injected") : find_handler(r)(r);
        // A wrong answer is used up only by a request that has a Range and would otherwise get a
        // 200 open to ranges.
        if (answer.byte_ranges && !req.ranges.empty() && answer.status == 200)
            if (const auto how = take_misanswer(r.path)) misanswer(answer, *how, req.ranges);
        if (answer.byte_ranges) apply_range(answer, req.ranges, r.header("if-range"));
        // The library would slice every body to the requested range itself, keeping our status;
        // the ranges are ours to answer. (The request object is the library's own, not const.)
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = answer.status;
        for (const auto& [k, v] : answer.headers) res.set_header(k, v);
        // Done after the range and headers are settled, so ETag and Content-Range still describe
        // the intact bytes, and the flipping starts at the first byte of the part sent.
        if (f && f->corrupt) corrupt(answer.body);
        // Tested before the other body faults, so hold_end wins over truncate_at and hold_at;
        // trickle_bytes still sets the piece size, but trickle_every has no effect.
        if (f && f->hold_end && answer.status >= 200 && answer.status < 300) {
            send_end_held(req, res, std::move(answer), *f, r.path);
            return;
        }
        // Bodies sent this way are not counted by sent().
        if (!f || (!f->truncate_at && f->trickle_bytes == 0 && !f->hold_at)) {
            res.set_content(answer.body, answer.content_type);
            return;
        }
        send_slowly(res, std::move(answer), *f, r.path);
    }

    // Sends the body in chunks, then waits for release(path) before the last chunk, watching for
    // the client hanging up meanwhile.
    void send_end_held(const httplib::Request& req, httplib::Response& res, Reply answer, const Fault& f,
                       const std::string& path) {
        // The library calls the provider after this function has returned and keeps it in a
        // copyable std::function, so the body is held by a shared_ptr.
        auto body = std::make_shared<std::string>(std::move(answer.body));
        const std::size_t piece = f.trickle_bytes > 0 ? f.trickle_bytes : 16 * 1024;
        const int local_port = req.local_port, remote_port = req.remote_port;
        res.set_chunked_content_provider(
            answer.content_type,
            [this, body, piece, path, local_port, remote_port](std::size_t offset, httplib::DataSink& sink) {
                if (offset < body->size()) {
                    const std::size_t n = std::min(piece, body->size() - offset);
                    if (!sink.write(body->data() + offset, n)) return false;
                    // Locked only after the write, which may block on a slow client and would
                    // otherwise stall every other request.
                    std::lock_guard lock(mutex);
                    sent[path] += n;
                    return true;
                }
                // All bytes are out but not the closing chunk, so the client still sees an
                // unfinished body. An empty body gets here on the first call.
                const int fd = find_socket(local_port, remote_port);
                std::unique_lock lock(mutex);
                // A client that closed with bytes unread resets the connection, and its socket has
                // no peer left to be found by: that is a hang-up too.
                if (fd < 0) {
                    ++hung_up[path];
                    return false;
                }
                for (;;) {
                    if (stopping) return false;
                    if (released.contains(path)) {
                        // Ending the body writes to the socket, which should not happen with the
                        // mutex held.
                        lock.unlock();
                        sink.done();
                        return true;
                    }
                    pollfd p{fd, POLLRDHUP, 0};
                    // A timeout of 0 makes this a mere look, as the mutex is held. POLLRDHUP
                    // reports that the client closed its sending side.
                    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
                        ++hung_up[path];
                        return false;
                    }
                    // Frees the mutex while waiting. A hang-up does not signal the condition
                    // variable, so the socket is looked at again at least about every 10 ms.
                    stop_cv.wait_for(lock, std::chrono::milliseconds(10));
                }
            });
    }

    // Announces the whole length, then sends the body piece by piece, stopping at a truncation
    // and waiting at a hold.
    void send_slowly(httplib::Response& res, Reply answer, const Fault& f, const std::string& path) {
        auto body = std::make_shared<std::string>(std::move(answer.body));
        // A truncate_at beyond the body has no effect. With 1000 bytes and truncate_at 300, a
        // length of 1000 is announced and the call at offset 300 returns false.
        const std::size_t limit = std::min(body->size(), f.truncate_at.value_or(body->size()));
        const std::size_t piece = f.trickle_bytes > 0 ? f.trickle_bytes : 16 * 1024;
        // The pause defaults to 100 ms, so it is ignored unless trickle_bytes is set; otherwise
        // plain holds and truncations would be slowed too.
        const auto every = f.trickle_bytes > 0 ? f.trickle_every : std::chrono::milliseconds(0);
        const std::optional<std::size_t> hold_at = f.hold_at;
        res.set_content_provider(body->size(), answer.content_type,
                                 [this, body, limit, piece, every, hold_at, path](
                                     std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset >= limit) return false;  // cut the connection
                                     // No pause comes before the first piece: 1000 bytes in pieces
                                     // of 250 take three pauses.
                                     if (offset > 0 && every.count() > 0 && !pause(every)) return false;
                                     if (hold_at && offset >= *hold_at && !hold(path)) return false;
                                     std::size_t n = std::min(piece, limit - offset);
                                     // Shortens the piece to stop exactly at the hold: with pieces
                                     // of 16384 and hold_at 20000, it sends 16384, then 3616, then
                                     // waits.
                                     if (hold_at && offset < *hold_at) n = std::min(n, *hold_at - offset);
                                     if (!sink.write(body->data() + offset, n)) return false;
                                     std::lock_guard lock(mutex);
                                     sent[path] += n;
                                     return true;
                                 });
    }
};

FakeServer::FakeServer(bool tls, int port) : impl_(std::make_unique<Impl>()) {
    impl_->tls = tls;
    if (tls) {
        const auto& certs = test_certificates();
        impl_->server = std::make_unique<httplib::SSLServer>(certs.server_cert_file.c_str(),
                                                             certs.server_key_file.c_str());
    } else {
        impl_->server = std::make_unique<httplib::Server>();
    }
    auto& s = *impl_->server;
    if (!s.is_valid()) {
        std::fprintf(stderr, "fake server: cannot set up TLS\n");
        std::abort();
    }
    // Headers and body go out in separate writes; with Nagle on, the body waits for the client's
    // delayed ACK (about 40 ms a request). Accepted sockets inherit the option on Linux.
    s.set_tcp_nodelay(true);
    s.set_keep_alive_max_count(1000);
    // Idle kept-alive connections hold the server's shutdown for this long.
    s.set_keep_alive_timeout(1);
    // A client that pauses stops reading; its connection waits for it rather than being cut.
    s.set_write_timeout(60);
    // One thread per kept-alive connection: enough for clients that keep 64 requests in flight.
    s.new_task_queue = [] { return new httplib::ThreadPool(72); };
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
    // The library passes HEAD to the Get handlers, so it needs no registration of its own.
    s.Get(".*", handler).Post(".*", handler).Put(".*", handler).Patch(".*", handler).Delete(".*", handler);
    s.Options(".*", handler);
    if (port == 0)
        impl_->port = s.bind_to_any_port("127.0.0.1");
    else if (s.bind_to_port("127.0.0.1", port))
        impl_->port = port;
    // Catches both failures: -1 from bind_to_any_port, and the initial 0 left when the requested
    // port could not be bound.
    if (impl_->port <= 0) {
        std::fprintf(stderr, "fake server: cannot bind 127.0.0.1\n");
        std::abort();
    }
    impl_->listener = std::thread([&s] { s.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so a server destroyed at once would hang.
    while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// `stopping` must be set and signalled before the join: stopping the server waits for its worker
// threads, and one held in hold() or send_end_held() would not return otherwise.
FakeServer::~FakeServer() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stop_cv.notify_all();
    impl_->server->stop();
    if (impl_->listener.joinable()) impl_->listener.join();
}

std::string FakeServer::base_url() const {
    return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

int FakeServer::port() const {
    return impl_->port;
}

void FakeServer::serve_file(const std::string& path, const stdfs::path& file,
                            const std::string& content_type) {
    // The file is read at each request, so a test may create or rewrite it after this call.
    route("GET", path,
          [file, content_type](const RecordedRequest&) { return file_reply(file, content_type); });
}

void FakeServer::serve_dir(const std::string& prefix, const stdfs::path& dir) {
    std::string p = prefix;
    while (!p.empty() && p.back() == '/') p.pop_back();
    std::lock_guard lock(impl_->mutex);
    // Put in front, so the newest of several overlapping mounts is tried first.
    impl_->mounts.insert(impl_->mounts.begin(), Impl::Mount{p, dir});
}

void FakeServer::serve_text(const std::string& path, std::string body, const std::string& content_type) {
    route("GET", path, [body = std::move(body), content_type](const RecordedRequest&) {
        return reply(200, body, content_type);
    });
}

void FakeServer::serve_json(const std::string& path, const skerryclient_lib::Json& document) {
    // The document is turned into text now; later changes to it do not reach the route.
    serve_text(path, document.dump(), "application/json");
}

void FakeServer::serve_body(const std::string& path, std::string bytes, Validators validators) {
    {
        std::lock_guard lock(impl_->mutex);
        // Stored before the route exists, so the handler's at() finds its entry. Serving the same
        // path again restarts at version 1.
        impl_->served[path] =
            Impl::Served{std::make_shared<const std::string>(std::move(bytes)), validators, 1};
    }
    route("GET", path, [impl = impl_.get(), path](const RecordedRequest&) {
        Impl::Served now;
        {
            std::lock_guard lock(impl->mutex);
            now = impl->served.at(path);
        }
        Reply r = reply(200, *now.bytes, "application/octet-stream");
        r.byte_ranges = true;
        r.headers.emplace_back("Accept-Ranges", "bytes");
        // Version 2 with 500 bytes gets "v2-500"; the version keeps tags apart when the sizes are
        // equal.
        if (now.validators == Validators::etag)
            r.headers.emplace_back(
                "ETag", "\"v" + std::to_string(now.version) + "-" + std::to_string(now.bytes->size()) + "\"");
        // HTTP dates count whole seconds, so each version is dated an hour after the one before,
        // however quickly the bytes change.
        if (now.validators == Validators::last_modified)
            r.headers.emplace_back("Last-Modified", http_date(1'700'000'000LL + 3600LL * now.version));
        return r;
    });
}

void FakeServer::change_body(const std::string& path, std::string bytes) {
    std::lock_guard lock(impl_->mutex);
    // Throws std::out_of_range unless serve_body was called for this path. Replies already built
    // keep their own copy of the old bytes.
    auto& served = impl_->served.at(path);
    served.bytes = std::make_shared<const std::string>(std::move(bytes));
    ++served.version;
}

void FakeServer::misanswer_range(const std::string& path, RangeAnswer answer, int times) {
    std::lock_guard lock(impl_->mutex);
    impl_->misanswers[path] = {answer, times};
}

void FakeServer::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[path][method] = std::move(handler);
}

void FakeServer::fault(const std::string& path, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[path] = fault;
}

// Does not touch requests that already took the fault; a body held by it still needs release().
void FakeServer::clear_fault(const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.erase(path);
}

// Holds wait under the path without its query, so a fault set on "/a?x=1" is released with "/a".
// sent() and hung_up() use the same key.
void FakeServer::release(const std::string& path) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->released.insert(path);
    }
    impl_->stop_cv.notify_all();
}

std::size_t FakeServer::hung_up(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->hung_up.find(path);
    return it == impl_->hung_up.end() ? 0 : it->second;
}

std::size_t FakeServer::sent(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->sent.find(path);
    return it == impl_->sent.end() ? 0 : it->second;
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

// "/a" counts requests with any query, "/a?x=1" only those with exactly that one.
std::size_t FakeServer::count(const std::string& path) const {
    const auto q = path.find('?');
    std::lock_guard lock(impl_->mutex);
    return static_cast<std::size_t>(std::ranges::count_if(impl_->log, [&](const RecordedRequest& r) {
        if (q == std::string::npos) return r.path == path;
        return r.path == path.substr(0, q) && r.query == path.substr(q + 1);
    }));
}

// Empties the log alone; sent(), hung_up() and released paths keep their state.
void FakeServer::clear_log() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

}  // namespace skerry_test

#pragma once
// Loopback fakes of the outside services. Each FakeServer listens on 127.0.0.1 on a free port
// (HTTPS with a certificate from the per-process test CA unless told otherwise), answers the
// routes a test gives it, records every request, and can misbehave on demand.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/http.hpp"
#include "base/json.hpp"

namespace skerry_test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    std::string path;    // without the query
    std::string query;   // raw, without "?"; empty when none
    HeaderList headers;  // names in lower case
    std::string body;
    int remote_port = 0;  // the client's side of the connection (tells reused connections apart)

    // The first header of that name (any case), or empty.
    std::string header(const std::string& name) const;
};

// What a handler answers.
struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "text/plain";
    HeaderList headers{};
    bool byte_ranges = false;  // answer "Range: bytes=..." with 206/416 (served files do)
};

// A reply in one expression, for handlers.
Reply reply(int status, std::string body, std::string content_type = "text/plain");

using Handler = std::function<Reply(const RecordedRequest&)>;

// Misbehaviour of one route. Several fields may be combined (e.g. a delay and then a 500).
struct Fault {
    int status = 0;                                // answer this status (with a short text body) instead
    std::optional<std::size_t> truncate_at{};      // announce the full length, send this many bytes, close
    bool corrupt = false;                          // flip bits in the body, same length
    std::chrono::milliseconds delay{0};            // wait before answering
    bool drop = false;                             // close the connection without answering
    std::size_t trickle_bytes = 0;                 // send the body this many bytes at a time...
    std::chrono::milliseconds trickle_every{100};  // ...with this pause between pieces
    // Send this many bytes of the body, then hold the rest until release(path) (a body sent this
    // way goes in pieces of trickle_bytes, 16 KiB when unset).
    std::optional<std::size_t> hold_at{};
    // Send the whole body without a length (chunked), then hold its end until release(path) or
    // until the client hangs up (counted by hung_up(path)).
    bool hold_end = false;
    int times = -1;  // apply to the next `times` requests only; -1 = until cleared
};

class FakeServer {
  public:
    // `port` 0 picks a free one.
    explicit FakeServer(bool tls = true, int port = 0);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // "https://127.0.0.1:PORT" (or http://), no trailing slash.
    std::string base_url() const;
    std::string url(const std::string& path) const { return base_url() + path; }
    int port() const;

    // Routes match the exact path; a route registered with "?query" matches only that query, one
    // without a query matches any. Later registrations of the same route replace earlier ones.
    // serve_* answer GET and HEAD; the content type is guessed from the extension when empty.
    // Served files answer a single byte range with 206 and Content-Range; other routes send the
    // whole body with 200 whatever the request asks for.
    void serve_file(const std::string& path, const std::filesystem::path& file,
                    const std::string& content_type = "");
    // Every file under `dir` at prefix + "/" + its relative path.
    void serve_dir(const std::string& prefix, const std::filesystem::path& dir);
    void serve_text(const std::string& path, std::string body,
                    const std::string& content_type = "text/plain");
    void serve_json(const std::string& path, const skerryclient_lib::Json& document);
    // The validators a body served by serve_body carries.
    enum class Validators { etag, last_modified, none };
    // Bytes served as a file server serves a file that may change: GET and HEAD, one byte range
    // answered with 206 or 416, an ETag or Last-Modified per version of the bytes, and a Range whose
    // If-Range no longer names the bytes served answered with the whole body (200).
    void serve_body(const std::string& path, std::string bytes, Validators validators = Validators::etag);
    // A new version of a serve_body route's bytes (with a new validator), e.g. mid-pause.
    void change_body(const std::string& path, std::string bytes);
    // Wrong answers a server can give to a Range request of a served body.
    enum class RangeAnswer {
        other_offset,  // a 206 of the rest from half the asked offset
        other_total,   // a 206 from the asked offset of a body 4096 bytes longer
        bare_416,      // a 416 without Content-Range
        whole_body,    // a 200 of the whole body
    };
    // The next `times` requests of that route that carry a Range get this answer.
    void misanswer_range(const std::string& path, RangeAnswer answer, int times = 1);
    // `method` "*" matches any method.
    void route(const std::string& method, const std::string& path, Handler handler);

    void fault(const std::string& path, Fault fault);
    void clear_fault(const std::string& path);
    // Lets the bodies held by a `hold_at` fault of that route go on (and those held later).
    void release(const std::string& path);
    // Body bytes of that route handed to the connection so far by bodies sent in pieces (a
    // trickle, a truncation or a hold); a client that stops reading stops this count once the
    // connection's buffers are full.
    std::size_t sent(const std::string& path) const;
    // Bodies of that route whose client closed the connection while a `hold_end` held their end.
    std::size_t hung_up(const std::string& path) const;

    std::vector<RecordedRequest> requests() const;
    // Requests whose path (plus "?query" when `path` has one) equals `path`.
    std::size_t count(const std::string& path) const;
    void clear_log();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// Points roles of the endpoints table at fakes ("role" -> base URL, e.g. server.base_url()),
// trusts the test CA, and reloads the table; the destructor puts the environment back and reloads.
// Construct on the test's own thread (it changes environment variables).
class EndpointsOverride {
  public:
    explicit EndpointsOverride(std::map<std::string, std::string> role_to_base);
    ~EndpointsOverride();
    EndpointsOverride(const EndpointsOverride&) = delete;
    EndpointsOverride& operator=(const EndpointsOverride&) = delete;

  private:
    std::filesystem::path file_;
    std::optional<std::string> saved_endpoints_;
    std::optional<std::string> saved_ca_file_;
};

// A GET of `url`, for tests that talk to a fake.
skerryclient_lib::http::Request get_request(std::string url);

// The PEM file of this process's test CA (made on first use).
std::string test_ca_file();

}  // namespace skerry_test

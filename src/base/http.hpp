#pragma once
// The blocking HTTP client over libcurl. One Client keeps one connection pool and is used by one
// thread at a time; threads that download side by side each make their own Client.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace skerryclient_lib::http {

inline constexpr std::string_view kUserAgent = "SkerryClient/1.3.14";

using Headers = std::vector<std::pair<std::string, std::string>>;

// TLS sessions and resolved names shared by the clients of one job (the workers of an install),
// so that each new connection skips the full handshake. Safe to use from several threads.
class SessionShare {
public:
    SessionShare();
    ~SessionShare();
    SessionShare(const SessionShare&) = delete;
    SessionShare& operator=(const SessionShare&) = delete;
    void* handle() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct ClientOptions {
    std::string user_agent{kUserAgent};
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
    // Whole request, 0 = none. Streams that may pause (downloads) use a low-speed limit instead.
    std::chrono::milliseconds total_timeout{0};
    // A transfer slower than low_speed_bytes per second for low_speed_time fails; 0 = off.
    long low_speed_bytes{0};
    std::chrono::seconds low_speed_time{0};
    long max_redirects{10};
    std::shared_ptr<SessionShare> share{};
};

struct Request {
    std::string method{"GET"};
    std::string url;
    Headers headers;
    std::optional<std::string> body;
    // Overrides the client's total time limit for this request when set.
    std::optional<std::chrono::milliseconds> total_timeout;
    // Overrides the client's low-speed limit for this request when set: it fails once no byte
    // has come for this long. Time spent held in a checkpoint (paused) does not count.
    std::optional<std::chrono::seconds> stall_limit;
    // For downloads checked by digest: a request begun on https follows redirects on https only,
    // so the bytes never travel in the clear. Refused before anything is sent to the new address.
    bool https_redirects_only{false};
};

struct Response {
    long status{0};
    Headers headers;  // names in lower case, in the order received (last response of a redirect chain)
    std::string body;  // empty for streamed requests
    std::optional<std::uint64_t> content_length;
    std::string effective_url;

    // The first header of that name (case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
    bool ok() const { return status >= 200 && status < 300; }
};

// Receives the body block by block; an error stops the transfer and is returned by stream().
using BodySink = std::function<Result<void>(std::string_view block)>;
// Called between blocks and at least every 100 ms while waiting for the network (connecting,
// for headers, inside a stalled body): may block (pause) or fail (cancel), which ends the request.
using Checkpoint = std::function<Result<void>()>;

class Client {
public:
    explicit Client(ClientOptions options = {});
    ~Client();
    Client(Client&&) noexcept;
    Client& operator=(Client&&) noexcept;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the request and reads the whole body into the response. `checkpoint`, if given, runs
    // at least every 100 ms while the request waits on the network, and between blocks.
    Result<Response> send(const Request& request, const Checkpoint& checkpoint = {});
    // Sends the request and hands the body to `sink` as it arrives. Status and headers are known
    // before the first block; `on_headers`, if given, may refuse the body (e.g. a 404).
    Result<Response> stream(const Request& request, const BodySink& sink, const Checkpoint& checkpoint = {},
                            const std::function<Result<void>(const Response&)>& on_headers = {});

    const ClientOptions& options() const { return options_; }

private:
    struct Impl;
    ClientOptions options_;
    std::unique_ptr<Impl> impl_;
};

// GETs of several URLs at once over one connection pool, at most `parallel` in flight, for
// answers that are wanted together (look-ups ahead of downloads). `done(index, response)` runs on
// the calling thread as each one ends, in the order they end; its response holds the body (a body
// above `max_bytes` ends that request with an error). Requests not yet ended when `checkpoint`
// fails (or the pool itself fails) are abandoned without a call.
void get_all(const std::vector<std::string>& urls, const ClientOptions& options, std::size_t parallel,
             std::uint64_t max_bytes, const Checkpoint& checkpoint,
             const std::function<void(std::size_t, Result<Response>)>& done);

// Percent-encodes every byte outside the URL's unreserved set (A-Z a-z 0-9 - . _ ~).
std::string percent_encode(std::string_view text);

// One value as application/x-www-form-urlencoded writes it: A-Z a-z 0-9 * - . _ kept, a space as
// "+", every other byte %XX.
std::string form_encode(std::string_view text);
// Reads such a value back: "+" as a blank, %XX as its byte; a "%" without two hex digits stays.
std::string form_decode(std::string_view text);
// A query's name=value pairs, each form-decoded; a name without "=" gets an empty value, and a
// later pair of the same name wins.
std::map<std::string, std::string> decode_query(std::string_view query);

}  // namespace skerryclient_lib::http

#pragma once
// The one way a file's body is downloaded, whoever asks for it:
//
//     body_download::MemorySink sink(cap, "Download is too large");
//     SKERRY_CHECK(body_download::fetch(client, {.url = address, .count = true}, sink));
//
// - Before each block, and at least every 50 ms while the network is silent, it asks the calling
//   thread's transfer ticket: a cancel ends the download with "Transfer cancelled", a pause ends
//   the request (its bytes are kept) and waits for the Resume without a connection held open.
// - After a request ended early (a pause, a dropped connection worth another attempt) it goes on
//   from the bytes the sink holds with a Range request and an If-Range of the first answer's
//   validator (its strong ETag, else its Last-Modified); a sink that already holds the whole body
//   is complete, and a 416 whose Content-Range names the kept bytes as the whole length means the
//   same. Only a 206 that starts at the kept bytes and gives the first answer's total continues
//   them: a 200 is a new body from its start, and any other answer (another offset or total, a 416
//   that does not confirm the end) starts the body over with a plain request. A second such answer
//   fails the download.
// - A body that ends shorter or longer than its server announced is an error.
// - A sink whose kept bytes were lost meanwhile (its part file deleted) starts over.
// - The waits between attempts and for a 429's Retry-After hold while paused and end on a cancel.
// - A request fails once no byte has come for the stall limit; nothing limits the whole time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/digest.hpp"
#include "base/http.hpp"
#include "base/result.hpp"
#include "transfer/part_file.hpp"

namespace skerryclient_lib::body_download {

// Where the body goes. A sink keeps what came so far, so that a later request can go on from it.
class Sink {
  public:
    virtual ~Sink() = default;
    // Bytes of the body kept so far.
    virtual std::uint64_t size() const = 0;
    virtual Result<void> write(std::string_view block) = 0;
    // The server sent the body from its start again: drop what is kept.
    virtual Result<void> restart() = 0;
    // Before a request goes on from the kept bytes: a sink whose bytes are gone (their file was
    // deleted meanwhile) starts over empty.
    virtual Result<void> check_kept() { return {}; }
};

// The body in memory, at most `cap` bytes (more fails with `too_large`), hashed as it comes when
// an algorithm is given.
class MemorySink : public Sink {
  public:
    MemorySink(std::uint64_t cap, std::string too_large,
               std::optional<digest::Algorithm> algorithm = std::nullopt);
    std::uint64_t size() const override { return body_.size(); }
    Result<void> write(std::string_view block) override;
    Result<void> restart() override;
    // Room for a body announced this long (within the cap), so a large one is not copied as it grows.
    void reserve(std::uint64_t bytes);
    const std::string& body() const { return body_; }
    std::string take() { return std::move(body_); }
    // Lower-case hex digest of the body (the algorithm given at construction).
    std::string hex();

  private:
    std::uint64_t cap_;
    std::string too_large_;
    std::string body_;
    std::optional<digest::Hasher> hasher_;
};

// The body written to an open file (the caller's; not closed here) from its start, at most `cap`
// bytes, hashed as it comes when an algorithm is given. A failed write is put under
// `write_failed` when that is given. Over a part file, a file deleted meanwhile is made anew and
// the body starts over.
class FileSink : public Sink {
  public:
    FileSink(int fd, std::uint64_t cap, std::string too_large,
             std::optional<digest::Algorithm> algorithm = std::nullopt, std::string write_failed = {});
    FileSink(part_file::PartFile& part, std::uint64_t cap, std::string too_large,
             std::optional<digest::Algorithm> algorithm = std::nullopt, std::string write_failed = {});
    std::uint64_t size() const override { return size_; }
    Result<void> write(std::string_view block) override;
    Result<void> restart() override;
    Result<void> check_kept() override;
    std::string hex();

  private:
    Error failed(Error cause) const;
    int fd() const { return part_ ? part_->fd() : fd_; }
    part_file::PartFile* part_ = nullptr;
    int fd_;
    std::uint64_t cap_;
    std::string too_large_;
    std::string write_failed_;
    std::uint64_t size_ = 0;
    std::optional<digest::Hasher> hasher_;
};

// The body handed to the caller block by block; `restart` runs when it begins again from byte 0.
class CallbackSink : public Sink {
  public:
    CallbackSink(std::function<Result<void>(std::string_view)> write, std::function<Result<void>()> restart);
    std::uint64_t size() const override { return size_; }
    Result<void> write(std::string_view block) override;
    Result<void> restart() override;

  private:
    std::function<Result<void>(std::string_view)> write_;
    std::function<Result<void>()> restart_;
    std::uint64_t size_ = 0;
};

struct Download {
    // The address of the first attempt (rewritten through the endpoints table by the caller).
    std::string url{};
    // Addresses of later attempts, in turn; the last one serves every attempt after it.
    std::vector<std::string> fallbacks{};
    // The body's length when the caller knows it; 0 = not known (the server's length is used).
    std::uint64_t expected_size = 0;
    // A body checked by digest afterwards, or one that is run, never leaves https by a redirect.
    bool https_redirects_only = true;
    // Adds the body's length to the transfer's total once and each new byte to its count once,
    // however many requests it takes.
    bool count = false;
    // Tries of the download: a failed connection or an error status starts the next one after a
    // wait. A request ended by a pause is not a try.
    int attempts = 1;
    // A 429 answer is waited out (its Retry-After, at most max_rate_limit_wait) this many times.
    int rate_limit_waits = 0;
    std::chrono::milliseconds max_rate_limit_wait{std::chrono::seconds(60)};
    // The error of an answer with status 400 or more; "HTTP status N for URL" when unset.
    std::function<Error(long status, const std::string& url)> status_error{};
    // Runs on each successful answer's head before its body (e.g. to refuse an announced size).
    std::function<Result<void>(const http::Response&)> on_headers{};
    // After each block: bytes of the body kept, and its whole length (0 = not known).
    std::function<void(std::uint64_t received, std::uint64_t total)> on_progress{};
    // Turns the last error when every attempt failed (attempts > 1) into the road's message.
    std::function<Error(Error last)> after_attempts{};
};

struct Fetched {
    std::uint64_t size = 0;
    // The body's length as the server gave it, if it did.
    std::optional<std::uint64_t> announced;
    // The last answer's status and headers (after a completing 416, that answer).
    http::Response head;
};

Result<Fetched> fetch(http::Client& client, const Download& download, Sink& sink);

// Waits `wait` while the calling thread's work runs: held while paused (the time runs on), ended
// with "Transfer cancelled" by a cancel.
Result<void> wait_for(std::chrono::milliseconds wait);

// How long a 429 answer asks to wait: Retry-After in seconds or as an HTTP date, else the
// x-ratelimit-reset seconds, else one second.
std::chrono::milliseconds retry_after(const http::Response& response);

// Limits every download shares; tests make them small.
struct Tuning {
    // A request fails once no byte has come for this long.
    std::chrono::seconds stall_limit{std::chrono::seconds(120)};
    // The wait before attempt n+1 is n times this.
    std::chrono::milliseconds retry_step{std::chrono::milliseconds(250)};
};
Tuning tuning();
void set_tuning(const Tuning& tuning);

}  // namespace skerryclient_lib::body_download

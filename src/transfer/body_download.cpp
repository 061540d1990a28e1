#include "transfer/body_download.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <mutex>
#include <thread>

#include "base/file_write.hpp"
#include "base/text.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::body_download {

namespace {

std::mutex tuning_mutex;
Tuning current_tuning;

Result<void> over_cap(std::uint64_t have, std::size_t more, std::uint64_t cap, const std::string& message) {
    if (have + more > cap) return fail(message);
    return {};
}

std::optional<std::uint64_t> number(std::string_view text) {
    text = text::trim(text);
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

// The whole length a Content-Range gives ("bytes 10-99/100", "bytes */100"), if it gives one.
std::optional<std::uint64_t> range_total(const http::Response& head) {
    auto range = head.header("content-range");
    if (!range) return std::nullopt;
    const auto slash = range->rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return number(std::string_view(*range).substr(slash + 1));
}

// Whether an answer to "Range: bytes={offset}-" carries the rest of the body. Some servers slice
// the body and say so in Content-Range while keeping status 200.
bool continues_at(const http::Response& head, std::uint64_t offset) {
    if (auto range = head.header("content-range")) return range->starts_with(fmt::format("bytes {}-", offset));
    return head.status == 206;
}

constexpr std::string_view kPausedMidway = "download paused mid-body";

Error default_status_error(long status, const std::string& url) {
    return Error(fmt::format("HTTP status {} for {}", status, url));
}

}  // namespace

MemorySink::MemorySink(std::uint64_t cap, std::string too_large, std::optional<digest::Algorithm> algorithm)
    : cap_(cap), too_large_(std::move(too_large)) {
    if (algorithm) hasher_.emplace(*algorithm);
}

Result<void> MemorySink::write(std::string_view block) {
    SKERRY_CHECK(over_cap(body_.size(), block.size(), cap_, too_large_));
    body_.append(block);
    if (hasher_) hasher_->update(block);
    return {};
}

Result<void> MemorySink::restart() {
    body_.clear();
    if (hasher_) hasher_->finish();
    return {};
}

void MemorySink::reserve(std::uint64_t bytes) {
    // A hostile announcement must not make us ask for gigabytes up front.
    constexpr std::uint64_t kMaxReserve = 64ull << 20;
    body_.reserve(static_cast<std::size_t>(std::min({bytes, cap_, kMaxReserve})));
}

std::string MemorySink::hex() { return hasher_ ? hasher_->finish_hex() : std::string(); }

FileSink::FileSink(int fd, std::uint64_t cap, std::string too_large, std::optional<digest::Algorithm> algorithm,
                   std::string write_failed)
    : fd_(fd), cap_(cap), too_large_(std::move(too_large)), write_failed_(std::move(write_failed)) {
    if (algorithm) hasher_.emplace(*algorithm);
}

Result<void> FileSink::write(std::string_view block) {
    SKERRY_CHECK(over_cap(size_, block.size(), cap_, too_large_));
    if (hasher_) hasher_->update(block);
    size_ += block.size();
    if (auto written = write_all(fd_, block); !written) return fail(failed(std::move(written.error())));
    return {};
}

Error FileSink::failed(Error cause) const {
    return write_failed_.empty() ? std::move(cause) : std::move(cause).context(write_failed_);
}

Result<void> FileSink::restart() {
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return fail(failed(Error::os(errno)));
    size_ = 0;
    if (hasher_) hasher_->finish();
    return {};
}

std::string FileSink::hex() { return hasher_ ? hasher_->finish_hex() : std::string(); }

CallbackSink::CallbackSink(std::function<Result<void>(std::string_view)> write, std::function<Result<void>()> restart)
    : write_(std::move(write)), restart_(std::move(restart)) {}

Result<void> CallbackSink::write(std::string_view block) {
    SKERRY_CHECK(write_(block));
    size_ += block.size();
    return {};
}

Result<void> CallbackSink::restart() {
    if (restart_) SKERRY_CHECK(restart_());
    size_ = 0;
    return {};
}

Tuning tuning() {
    std::lock_guard guard(tuning_mutex);
    return current_tuning;
}

void set_tuning(const Tuning& tuning) {
    std::lock_guard guard(tuning_mutex);
    current_tuning = tuning;
}

std::chrono::milliseconds retry_after(const http::Response& response) {
    constexpr std::uint64_t kDay = 86400;
    if (auto after = response.header("retry-after")) {
        if (auto s = number(*after)) return std::chrono::seconds(std::min(*s, kDay));
        const std::time_t when = curl_getdate(after->c_str(), nullptr);
        if (when >= 0) {
            const std::time_t now = std::time(nullptr);
            return std::chrono::seconds(when > now ? when - now : 0);
        }
    }
    if (auto reset = response.header("x-ratelimit-reset"))
        if (auto s = number(*reset)) return std::chrono::seconds(std::min(*s, kDay));
    return std::chrono::seconds(1);
}

Result<void> wait_for(std::chrono::milliseconds wait) {
    const auto ticket = transfer_control::current();
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (ticket.cancelled()) return fail("Transfer cancelled");
        if (ticket.held()) {
            ticket.wait_while_paused();
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(50),
                                                                                  until - now));
    }
    return ticket.checkpoint();
}

Result<Fetched> fetch(http::Client& client, const Download& download, Sink& sink) {
    const auto ticket = transfer_control::current();
    SKERRY_CHECK(ticket.checkpoint());
    const auto status_error = [&](long status, const std::string& url) {
        return download.status_error ? download.status_error(status, url) : default_status_error(status, url);
    };

    Fetched out;
    std::uint64_t total = download.expected_size;  // the body's whole length, 0 = not known yet
    bool announced = false;
    std::uint64_t counted = 0;  // the furthest byte added to the transfer's count
    int failed_attempts = 0;
    int rate_limit_waits = 0;
    std::string url = download.url;

    for (;;) {
        const std::uint64_t offset = sink.size();
        // All of it came before the request ended (a pause at the last block): asking for more
        // would only be refused.
        if (offset > 0 && total != 0 && offset >= total) break;

        bool paused = false;
        bool final_error = false;   // the sink or the road refused: no other attempt helps
        bool range_end = false;     // a 416 at the kept end: the body is complete
        std::optional<http::Response> refused;  // an answer with an error status
        const auto between = [&]() -> Result<void> {
            if (ticket.held()) {
                paused = true;
                return fail(std::string(kPausedMidway));
            }
            if (ticket.cancelled()) return fail("Transfer cancelled");
            return {};
        };
        const auto on_headers = [&](const http::Response& head) -> Result<void> {
            out.head = head;
            if (offset > 0 && head.status == 416) {
                const auto whole = range_total(head);
                if (!whole || *whole == offset) {
                    range_end = true;
                    return fail("range already complete");
                }
            }
            if (head.status >= 400) {
                refused = head;
                return fail(status_error(head.status, url));
            }
            if (offset > 0 && !continues_at(head, offset)) {
                // The server sent the body from its start again.
                if (auto r = sink.restart(); !r) {
                    final_error = true;
                    return r;
                }
            }
            std::optional<std::uint64_t> whole = range_total(head);
            if (!whole && head.content_length) whole = sink.size() + *head.content_length;
            if (whole) {
                out.announced = whole;
                if (total == 0) total = *whole;
            }
            if (download.count && !announced) {
                announced = true;
                if (total != 0) transfer_control::add_total(total);
            }
            if (download.on_headers) {
                if (auto r = download.on_headers(head); !r) {
                    final_error = true;
                    return r;
                }
            }
            return {};
        };
        const http::BodySink body = [&](std::string_view block) -> Result<void> {
            SKERRY_CHECK(between());
            if (auto r = sink.write(block); !r) {
                final_error = true;
                return r;
            }
            const std::uint64_t now = sink.size();
            if (download.count && now > counted) {
                transfer_control::add_downloaded(now - counted);
                counted = now;
            }
            if (download.on_progress) download.on_progress(now, total);
            return {};
        };

        http::Request request;
        request.url = url;
        request.https_redirects_only = download.https_redirects_only;
        // No limit on the whole request: a slow link is fine as long as bytes keep coming.
        request.total_timeout = std::chrono::milliseconds(0);
        request.stall_limit = std::max(tuning().stall_limit, std::chrono::seconds(1));
        if (offset > 0) request.headers.emplace_back("Range", fmt::format("bytes={}-", offset));

        auto response = client.stream(request, body, between, on_headers);
        if (response) {
            out.head = *response;
            break;
        }
        if (range_end) break;
        if (paused) {
            // The connection is closed; the Resume asks for the rest.
            ticket.wait_while_paused();
            SKERRY_CHECK(ticket.checkpoint());
            continue;
        }
        if (ticket.cancelled()) return fail("Transfer cancelled");
        if (final_error) return fail(std::move(response.error()));
        if (refused && refused->status == 429 && rate_limit_waits < download.rate_limit_waits) {
            ++rate_limit_waits;
            SKERRY_CHECK(wait_for(std::min(retry_after(*refused), download.max_rate_limit_wait)));
            continue;
        }
        ++failed_attempts;
        if (failed_attempts >= download.attempts) {
            if (download.attempts > 1 && download.after_attempts)
                return fail(download.after_attempts(std::move(response.error())));
            return fail(std::move(response.error()));
        }
        SKERRY_CHECK(wait_for(tuning().retry_step * failed_attempts));
        if (!download.fallbacks.empty()) {
            const auto next = std::min<std::size_t>(static_cast<std::size_t>(failed_attempts),
                                                    download.fallbacks.size()) - 1;
            if (download.fallbacks[next] != url) {
                url = download.fallbacks[next];
                // Bytes from another server are no start for this one's body.
                SKERRY_CHECK(sink.restart());
            }
        }
    }
    out.size = sink.size();
    return out;
}

}  // namespace skerryclient_lib::body_download

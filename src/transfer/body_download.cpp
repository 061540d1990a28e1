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

// A Content-Range: "bytes 10-99/100", "bytes 10-99/*" or "bytes */100".
struct ContentRange {
    std::optional<std::uint64_t> first;
    std::optional<std::uint64_t> last;
    std::optional<std::uint64_t> total;
};

std::optional<ContentRange> content_range(const http::Response& head) {
    auto header = head.header("content-range");
    if (!header) return std::nullopt;
    std::string_view text = text::trim(*header);
    if (!text.starts_with("bytes ")) return std::nullopt;
    text.remove_prefix(6);
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    ContentRange out;
    const std::string_view span = text::trim(text.substr(0, slash));
    const std::string_view whole = text::trim(text.substr(slash + 1));
    if (whole != "*") {
        out.total = number(whole);
        if (!out.total) return std::nullopt;
    }
    if (span != "*") {
        const auto dash = span.find('-');
        if (dash == std::string_view::npos) return std::nullopt;
        out.first = number(span.substr(0, dash));
        out.last = number(span.substr(dash + 1));
        if (!out.first || !out.last || *out.last < *out.first) return std::nullopt;
    }
    return out;
}

// The validator an If-Range can carry: a strong ETag, else the Last-Modified date.
std::string strong_etag(const http::Response& head) {
    auto etag = head.header("etag");
    if (!etag) return {};
    std::string_view value = text::trim(*etag);
    if (value.empty() || value.starts_with("W/")) return {};
    return std::string(value);
}

std::string validator_of(const http::Response& head) {
    if (auto etag = strong_etag(head); !etag.empty()) return etag;
    if (auto modified = head.header("last-modified")) return std::string(text::trim(*modified));
    return {};
}

// What the answer that began the body said of it; a resumed answer must agree.
struct Body {
    std::optional<std::uint64_t> total;  // the whole length, when announced
    std::string validator;
    std::string etag;
};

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

std::string MemorySink::hex() {
    return hasher_ ? hasher_->finish_hex() : std::string();
}

FileSink::FileSink(int fd, std::uint64_t cap, std::string too_large,
                   std::optional<digest::Algorithm> algorithm, std::string write_failed)
    : fd_(fd), cap_(cap), too_large_(std::move(too_large)), write_failed_(std::move(write_failed)) {
    if (algorithm) hasher_.emplace(*algorithm);
}

FileSink::FileSink(part_file::PartFile& part, std::uint64_t cap, std::string too_large,
                   std::optional<digest::Algorithm> algorithm, std::string write_failed)
    : FileSink(-1, cap, std::move(too_large), algorithm, std::move(write_failed)) {
    part_ = &part;
}

Result<void> FileSink::write(std::string_view block) {
    SKERRY_CHECK(over_cap(size_, block.size(), cap_, too_large_));
    if (hasher_) hasher_->update(block);
    size_ += block.size();
    if (auto written = write_all(fd(), block); !written) return fail(failed(std::move(written.error())));
    return {};
}

Error FileSink::failed(Error cause) const {
    return write_failed_.empty() ? std::move(cause) : std::move(cause).context(write_failed_);
}

Result<void> FileSink::restart() {
    if (::ftruncate(fd(), 0) != 0 || ::lseek(fd(), 0, SEEK_SET) != 0) return fail(failed(Error::os(errno)));
    size_ = 0;
    if (hasher_) hasher_->finish();
    return {};
}

Result<void> FileSink::check_kept() {
    if (!part_ || !part_->gone()) return {};
    // Bytes written to a file nobody can reach any more are no start: a new file takes the body.
    if (auto renewed = part_->renew(); !renewed) return fail(failed(std::move(renewed.error())));
    size_ = 0;
    if (hasher_) hasher_->finish();
    return {};
}

std::string FileSink::hex() {
    return hasher_ ? hasher_->finish_hex() : std::string();
}

CallbackSink::CallbackSink(std::function<Result<void>(std::string_view)> write,
                           std::function<Result<void>()> restart)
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
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(50), until - now));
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
    Body body;                        // the body the kept bytes belong to
    std::uint64_t counted_total = 0;  // the length added to the transfer's total
    std::uint64_t counted = 0;        // the furthest byte added to the transfer's count
    int failed_attempts = 0;
    int rate_limit_waits = 0;
    int mismatches = 0;  // resumed answers that did not continue the kept bytes
    std::string url = download.url;
    // The body's whole length, 0 = not known (yet).
    const auto total = [&]() -> std::uint64_t {
        return download.expected_size != 0 ? download.expected_size : body.total.value_or(0);
    };

    for (;;) {
        if (sink.size() > 0) SKERRY_CHECK(sink.check_kept());
        const std::uint64_t offset = sink.size();
        if (offset == 0) body = {};
        // All of it came before the request ended (a pause at the last block): asking for more
        // would only be refused.
        if (offset > 0 && total() != 0 && offset >= total()) break;

        bool paused = false;
        bool final_error = false;               // the sink or the road refused: no other attempt helps
        bool range_end = false;                 // a 416 at the kept end: the body is complete
        bool mismatched = false;                // the answer is not the rest of the kept body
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
            const auto range = content_range(head);
            if (offset > 0 && head.status == 416) {
                // Only "bytes */N" with N the kept bytes ends a body of unknown length here (a
                // known one not yet reached is not ended by any 416). A bare 416 proves nothing:
                // taken as the end, a cut body would pass as whole.
                if (total() == 0 && range && range->total == offset) {
                    range_end = true;
                    return fail("range already complete");
                }
                mismatched = true;
                return fail("range answer is not the rest of the body");
            }
            if (head.status >= 400) {
                refused = head;
                return fail(status_error(head.status, url));
            }
            bool fresh = offset == 0;
            if (offset > 0) {
                // Some servers answer a range with status 200 and say so in Content-Range.
                if (head.status == 206 || range) {
                    const std::string etag = strong_etag(head);
                    const bool continues = range && range->first == offset &&
                                           (!body.total || range->total == body.total) &&
                                           (!range->total || range->last.value_or(0) + 1 == *range->total) &&
                                           (body.etag.empty() || etag.empty() || etag == body.etag);
                    if (!continues) {
                        mismatched = true;
                        return fail("range answer is not the rest of the body");
                    }
                } else {
                    // The whole body (a new one, or the server ignores ranges): begin again.
                    if (auto r = sink.restart(); !r) {
                        final_error = true;
                        return r;
                    }
                    fresh = true;
                }
            }
            if (fresh) {
                body = {};
                body.validator = validator_of(head);
                body.etag = strong_etag(head);
                if (range && range->total)
                    body.total = range->total;
                else if (head.content_length)
                    body.total = *head.content_length;
            } else if (!body.total) {
                if (range && range->total)
                    body.total = range->total;
                else if (head.content_length)
                    body.total = offset + *head.content_length;
            }
            out.announced = body.total;
            if (download.count && total() > counted_total) {
                transfer_control::add_total(total() - counted_total);
                counted_total = total();
            }
            if (download.on_headers) {
                if (auto r = download.on_headers(head); !r) {
                    final_error = true;
                    return r;
                }
            }
            return {};
        };
        const http::BodySink to_sink = [&](std::string_view block) -> Result<void> {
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
            if (download.on_progress) download.on_progress(now, total());
            return {};
        };

        http::Request request;
        request.url = url;
        request.https_redirects_only = download.https_redirects_only;
        // No limit on the whole request: a slow link is fine as long as bytes keep coming.
        request.total_timeout = std::chrono::milliseconds(0);
        request.stall_limit = std::max(tuning().stall_limit, std::chrono::seconds(1));
        if (offset > 0) {
            request.headers.emplace_back("Range", fmt::format("bytes={}-", offset));
            // A body that changed since is sent whole instead of a tail of the new one.
            if (!body.validator.empty()) request.headers.emplace_back("If-Range", body.validator);
        }

        auto response = client.stream(request, to_sink, between, on_headers);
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
        if (mismatched) {
            if (++mismatches > 1)
                return fail(
                    fmt::format("Could not resume the download of {}: the server's answer does not "
                                "continue the file",
                                url));
            // The kept bytes may be of another version of the file: the whole body again.
            SKERRY_CHECK(sink.restart());
            continue;
        }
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
            const auto next =
                std::min<std::size_t>(static_cast<std::size_t>(failed_attempts), download.fallbacks.size()) -
                1;
            if (download.fallbacks[next] != url) {
                url = download.fallbacks[next];
                // Bytes from another server are no start for this one's body.
                SKERRY_CHECK(sink.restart());
            }
        }
    }
    out.size = sink.size();
    if (body.total && out.size != *body.total)
        return fail(fmt::format("Download of {} ended at {} of the {} bytes its server announced", url,
                                out.size, *body.total));
    return out;
}

}  // namespace skerryclient_lib::body_download

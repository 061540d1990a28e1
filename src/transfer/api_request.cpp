#include "transfer/api_request.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::api_request {

namespace {

std::mutex tuning_mutex;
Tuning current_tuning;

std::chrono::milliseconds limited(std::chrono::milliseconds limit) {
    const auto longest = tuning().longest_limit;
    if (longest.count() > 0 && limit.count() > 0 && limit > longest) return longest;
    return limit;
}

std::chrono::seconds limited(std::chrono::seconds limit) {
    const auto longest = tuning().longest_limit;
    if (longest.count() > 0 && limit.count() > 0 && limit > longest)
        return std::max(std::chrono::seconds(1), std::chrono::duration_cast<std::chrono::seconds>(longest));
    return limit;
}

// The request's limits, on its whole time and on its silence, as the tuning cuts them.
void apply_limits(const http::ClientOptions& options, http::Request& request) {
    request.total_timeout = limited(request.total_timeout.value_or(options.total_timeout));
    const auto silence = request.stall_limit.value_or(options.low_speed_bytes > 0 ? options.low_speed_time
                                                                                  : std::chrono::seconds(0));
    if (limited(silence) != silence) request.stall_limit = limited(silence);
}

// Whatever the request gave, once the pause that may have come meanwhile is over.
template <typename T>
Result<T> after(const transfer_control::Ticket& ticket, Result<T> outcome) {
    SKERRY_CHECK(ticket.checkpoint());
    return outcome;
}

}  // namespace

Tuning tuning() {
    std::lock_guard guard(tuning_mutex);
    return current_tuning;
}

void set_tuning(const Tuning& tuning) {
    std::lock_guard guard(tuning_mutex);
    current_tuning = tuning;
}

Result<http::Response> stream(http::Client& client, http::Request request, const http::BodySink& sink,
                              const OnHeaders& on_headers) {
    const auto ticket = transfer_control::current();
    SKERRY_CHECK(ticket.checkpoint());
    apply_limits(client.options(), request);
    // Waiting here would let the whole-request limit run out under a pause.
    const http::Checkpoint cancel_only = [&ticket]() -> Result<void> {
        if (ticket.cancelled()) return fail("Transfer cancelled");
        return {};
    };
    auto response = client.stream(request, sink, cancel_only, on_headers);
    if (!response && ticket.cancelled()) return fail("Transfer cancelled");
    return after(ticket, std::move(response));
}

Result<http::Response> send(http::Client& client, http::Request request) {
    std::string body;
    const http::BodySink collect = [&body](std::string_view block) -> Result<void> {
        body.append(block);
        return {};
    };
    SKERRY_TRY(response, stream(client, std::move(request), collect));
    response.body = std::move(body);
    return response;
}

Result<void> get_all(const std::vector<std::string>& urls, http::ClientOptions options, std::size_t parallel,
                     std::uint64_t max_bytes, const std::function<void()>& between,
                     const std::function<void(std::size_t, Result<http::Response>)>& done) {
    const auto ticket = transfer_control::current();
    SKERRY_CHECK(ticket.checkpoint());
    options.total_timeout = limited(options.total_timeout);
    if (options.low_speed_bytes > 0) options.low_speed_time = limited(options.low_speed_time);
    const http::Checkpoint cancel_only = [&]() -> Result<void> {
        if (ticket.cancelled()) return fail("Transfer cancelled");
        if (between) between();
        return {};
    };
    http::get_all(urls, options, parallel, max_bytes, cancel_only, done);
    if (ticket.cancelled()) return fail("Transfer cancelled");
    return after(ticket, Result<void>{});
}

}  // namespace skerryclient_lib::api_request

#pragma once
// The one way a request that is not a body download is sent: an API's JSON, a list, a digest, the
// head of a file asked only for its length. Such a request runs under a limit on its whole time
// (the client's, or the request's own), so a pause must never hold it while it is in flight:
//
//     SKERRY_TRY(response, api_request::send(client, request));
//
// - Before the request it waits while the calling thread's transfer work is paused, and fails
//   with "Transfer cancelled" once that work is cancelled.
// - In flight it hears a cancel only, which ends it at once with "Transfer cancelled"; a pause
//   pressed meanwhile lets it finish.
// - After it, answered or failed, it waits while paused again, then fails with "Transfer
//   cancelled" once cancelled; otherwise it hands back what the request gave.
//
// Body downloads, which may be paused in the middle, go through body_download instead.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/http.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::api_request {

using OnHeaders = std::function<Result<void>(const http::Response&)>;

// The whole body read into the response.
Result<http::Response> send(http::Client& client, http::Request request);

// The body handed to `sink` as it arrives; `on_headers`, if given, may refuse it (a probe that
// wants only the head ends the request there with its own error, which comes back unchanged).
Result<http::Response> stream(http::Client& client, http::Request request, const http::BodySink& sink,
                              const OnHeaders& on_headers = {});

// http::get_all under the same rule: held before and after the batch, ended by a cancel (the
// requests not yet answered get no call), `between` run while it waits. Fails only on a cancel.
Result<void> get_all(const std::vector<std::string>& urls, http::ClientOptions options, std::size_t parallel,
                     std::uint64_t max_bytes, const std::function<void()>& between,
                     const std::function<void(std::size_t, Result<http::Response>)>& done);

// Tests make the whole-request limits short without waiting out the real ones.
struct Tuning {
    // A limit on a request's whole time, or on its silence, longer than this is cut to it (the
    // silence to whole seconds); 0 = each keeps its own. A request without a limit stays without.
    std::chrono::milliseconds longest_limit{0};
};
Tuning tuning();
void set_tuning(const Tuning& tuning);

}  // namespace skerryclient_lib::api_request

/*
 * Sends one request to the control-plane service and turns whatever comes back into JSON or an
 * error. The address is checked before a client is even built, so a refused URL causes no traffic.
 */
#include "commands/http_json.hpp"

#include <chrono>

#include "config/endpoints.hpp"
#include "base/http.hpp"
#include "base/text.hpp"
#include "base/url.hpp"

namespace skerryclient_lib::commands {
namespace {

constexpr std::size_t kErrorBodyChars = 300;

// The page names these URLs, so only the configured service may be reached through them.
Result<void> check_url(std::string_view text) {
    // The scheme is tested first to give its own message; a service address that does not parse
    // refuses every URL.
    auto parsed = url::parse(text);
    if (!parsed) return fail("API URL is invalid", parsed.error());
    if (parsed->scheme != "http" && parsed->scheme != "https") return fail("API URL must use HTTP(S)");
    auto service = url::parse(endpoints::base("controlPlane"));
    if (!service || !url::same_origin(*parsed, *service)) return fail("API URL is invalid");
    return {};
}

}  // namespace

Result<Json> http_json(std::string_view method, std::string_view url, const std::optional<Json>& body) {
    SKERRY_CHECK(check_url(url));

    http::Client client(http::ClientOptions{.total_timeout = std::chrono::seconds(30)});
    http::Request request;
    request.url = std::string(url);
    // The comparison is exact: any other method, "post" included, leaves the request at its
    // default and ignores `body`.
    if (method == "POST") {
        SKERRY_TRY(text, to_compact_json(body.value_or(Json())));
        request.method = "POST";
        request.body = std::move(text);
        request.headers = {{"Content-Type", "application/json"}};
    }
    SKERRY_TRY(response, client.send(request));

    // Invalid bytes are replaced, so a badly encoded answer still yields a readable error or
    // "data" text.
    const std::string text = text::from_utf8_lossy(response.body);
    if (!response.ok())
        return fail("API error " + std::to_string(response.status) + ": " +
                    std::string(text::truncate_chars(text, kErrorBodyChars)));
    // An empty 2xx body is not JSON either and gives {"data": ""}.
    if (auto parsed = parse_json(text)) return std::move(*parsed);
    return Json{{"data", text}};
}

}  // namespace skerryclient_lib::commands

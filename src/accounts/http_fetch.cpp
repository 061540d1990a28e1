#include "accounts/http_fetch.hpp"

namespace skerryclient_lib::skin {

namespace {
constexpr const char* kPastCap = "body past its cap";
}

Result<Fetched> fetch_capped(http::Client& client, const http::Request& request, std::size_t cap) {
    Fetched out;
    auto response = client.stream(
        request,
        [&](std::string_view block) -> Result<void> {
            const std::size_t room = cap + 1 - out.body.size();
            out.body.append(block.substr(0, room));
            if (block.size() > room || out.body.size() > cap) {
                out.over_cap = true;
                return fail(kPastCap);
            }
            return {};
        },
        {},
        [&](const http::Response& head) -> Result<void> {
            out.status = head.status;
            return {};
        });
    if (!response && !out.over_cap) return fail(response.error());
    if (response) out.status = response->status;
    return out;
}

std::string status_text(long status) {
    static const std::pair<long, const char*> kReasons[] = {
        {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {204, "No Content"}, {301, "Moved Permanently"},
        {302, "Found"}, {304, "Not Modified"}, {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"},
        {404, "Not Found"}, {405, "Method Not Allowed"}, {409, "Conflict"}, {413, "Payload Too Large"},
        {415, "Unsupported Media Type"}, {429, "Too Many Requests"}, {500, "Internal Server Error"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"}};
    for (const auto& [code, reason] : kReasons)
        if (code == status) return std::to_string(status) + " " + reason;
    return std::to_string(status);
}

http::Request request_of(std::string method, std::string url, http::Headers headers) {
    http::Request request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    return request;
}

http::Client client_with(std::chrono::seconds connect, std::chrono::seconds total) {
    http::ClientOptions options;
    options.connect_timeout = connect;
    options.total_timeout = total;
    return http::Client(options);
}

}  // namespace skerryclient_lib::skin

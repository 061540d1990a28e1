#include "accounts/oauth.hpp"

#include "config/endpoints.hpp"

#ifndef SKERRYCLIENT_MICROSOFT_CLIENT_ID
#define SKERRYCLIENT_MICROSOFT_CLIENT_ID "00000000402b5328"
#endif

namespace skerryclient_lib::oauth {

namespace {

constexpr const char* kScope = "XboxLive.signin offline_access";

// The identifiers the services expect in the requests: the real hosts' names, also when a role
// is pointed at a mirror or a test fake.
std::string default_host(std::string_view role) {
    for (const auto& r : endpoints::roles())
        if (r.key == role && !r.default_hosts.empty()) return r.default_hosts.front();
    return {};
}

std::string xbox_site_name() { return default_host("xboxUserAuth"); }
std::string xbox_relying_party() { return "http://auth.xboxlive.com"; }
std::string minecraft_relying_party() { return "rp://" + default_host("minecraftServices") + "/"; }

struct Step {
    std::string_view context;
    std::string_view transport_failure;
};

constexpr Step kExchange{"Microsoft token exchange", "Could not contact Microsoft token service"};
constexpr Step kRefresh{"Microsoft token refresh", "Could not contact Microsoft token service"};
constexpr Step kXboxLive{"Xbox Live authentication", "Could not contact Xbox Live"};
constexpr Step kXsts{"Xbox authorization", "Could not contact Xbox authorization"};
constexpr Step kMinecraft{"Minecraft authentication", "Could not contact Minecraft authentication"};
constexpr Step kProfile{"Minecraft profile", "Could not contact Minecraft profile service"};

http::Request request_of(std::string method, std::string url) {
    http::Request request;
    request.method = std::move(method);
    request.url = std::move(url);
    return request;
}

Result<Json> send(const Step& step, http::Request request) {
    http::ClientOptions options;
    options.connect_timeout = std::chrono::seconds(20);
    options.total_timeout = std::chrono::seconds(60);
    http::Client client(options);
    auto response = client.send(request);
    if (!response) return fail(std::string(step.transport_failure), response.error());
    return read_auth_response(*response, step.context);
}

Result<Json> post_form(const Step& step, const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields) {
    http::Request request = request_of("POST", url);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = form_encode(fields);
    return send(step, std::move(request));
}

Result<Json> post_json(const Step& step, const std::string& url, const Json& body, http::Headers headers) {
    auto text = to_compact_json(body);
    if (!text) return fail(std::string(step.transport_failure), text.error());
    http::Request request = request_of("POST", url);
    request.headers = std::move(headers);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(*text);
    return send(step, std::move(request));
}

http::Headers xbox_headers() { return {{"Accept", "application/json"}, {"x-xbl-contract-version", "1"}}; }

std::string xerr_message(const Json& xerr) {
    std::uint64_t code = 0;
    if (xerr.is_number_unsigned()) code = xerr.get<std::uint64_t>();
    switch (code) {
        case 2148916233: return "This Microsoft account does not have an Xbox profile.";
        case 2148916235: return "Xbox Live is unavailable for this account or region.";
        case 2148916236: return "This Microsoft account requires proof of age.";
        case 2148916238: return "This underage account needs Microsoft family configuration.";
        default: return "Xbox authorization rejected this account.";
    }
}

bool is_non_negative_integer(const Json& value) {
    return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

}  // namespace

std::string client_id() { return SKERRYCLIENT_MICROSOFT_CLIENT_ID; }

std::string redirect_uri() { return endpoints::url("microsoftLogin", "/oauth20_desktop.srf"); }

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += http::form_encode(name) + "=" + http::form_encode(value);
    }
    return out;
}

Result<Json> read_auth_response(const http::Response& response, std::string_view context) {
    auto parsed = parse_json(response.body);
    if (!parsed) return fail(std::string(context) + " returned invalid JSON", parsed.error());
    if (response.ok()) return std::move(*parsed);
    const Json& reply = *parsed;
    if (reply.is_object()) {
        if (auto xerr = reply.find("XErr"); xerr != reply.end() && is_non_negative_integer(*xerr))
            return fail(xerr_message(*xerr));
    }
    std::string detail = "The service rejected the request";
    if (reply.is_object()) {
        for (const char* key : {"error_description", "errorMessage", "message"}) {
            auto it = reply.find(key);
            if (it == reply.end()) continue;
            if (it->is_string()) detail = it->get<std::string>();
            break;
        }
    }
    return fail(std::string(context) + " failed: " + detail);
}

Result<Json> exchange_code(const std::string& code, const std::string& code_verifier) {
    return post_form(kExchange, endpoints::url("microsoftLogin", "/oauth20_token.srf"),
                     {{"client_id", client_id()},
                      {"code", code},
                      {"grant_type", "authorization_code"},
                      {"redirect_uri", redirect_uri()},
                      {"code_verifier", code_verifier}});
}

Result<Json> refresh(const std::string& refresh_token) {
    return post_form(kRefresh, endpoints::url("microsoftLogin", "/oauth20_token.srf"),
                     {{"client_id", client_id()},
                      {"refresh_token", refresh_token},
                      {"grant_type", "refresh_token"},
                      {"redirect_uri", redirect_uri()},
                      {"scope", kScope}});
}

Result<Json> xbox_live(const std::string& microsoft_access_token) {
    const Json body{{"Properties",
                     {{"AuthMethod", "RPS"}, {"SiteName", xbox_site_name()}, {"RpsTicket", "d=" + microsoft_access_token}}},
                    {"RelyingParty", xbox_relying_party()},
                    {"TokenType", "JWT"}};
    return post_json(kXboxLive, endpoints::url("xboxUserAuth", "/user/authenticate"), body, xbox_headers());
}

Result<Json> xsts(const std::string& xbox_live_token) {
    const Json body{{"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", Json::array({xbox_live_token})}}},
                    {"RelyingParty", minecraft_relying_party()},
                    {"TokenType", "JWT"}};
    return post_json(kXsts, endpoints::url("xboxXsts", "/xsts/authorize"), body, xbox_headers());
}

Result<Json> minecraft(const std::string& xsts_token, const std::string& user_hash) {
    const Json body{{"identityToken", "XBL3.0 x=" + user_hash + ";" + xsts_token}};
    return post_json(kMinecraft, endpoints::url("minecraftServices", "/authentication/login_with_xbox"), body, {});
}

Result<Json> minecraft_profile(const std::string& minecraft_access_token) {
    http::Request request = request_of("GET", endpoints::url("minecraftServices", "/minecraft/profile"));
    request.headers = {{"Authorization", "Bearer " + minecraft_access_token}};
    return send(kProfile, std::move(request));
}

}  // namespace skerryclient_lib::oauth

#pragma once
// The Microsoft sign-in chain: one request per step, each answered with the service's JSON reply
// unchanged. Requests and replies carry codes and tokens, so nothing here is ever logged.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::oauth {

// The public client id the launcher presents (a build setting, 16 hex digits).
std::string client_id();
// "https://" + the Microsoft sign-in host + "/oauth20_desktop.srf", as configured.
std::string redirect_uri();

// application/x-www-form-urlencoded: space as "+", every other reserved byte percent-encoded.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);

// JSON first (a reply that is not JSON is "<context> returned invalid JSON", whatever its status),
// then the status: 2xx returns the value, anything else becomes the service's refusal in words.
Result<Json> read_auth_response(const http::Response& response, std::string_view context);

Result<Json> exchange_code(const std::string& code, const std::string& code_verifier);
Result<Json> refresh(const std::string& refresh_token);
Result<Json> xbox_live(const std::string& microsoft_access_token);
Result<Json> xsts(const std::string& xbox_live_token);
Result<Json> minecraft(const std::string& xsts_token, const std::string& user_hash);
Result<Json> minecraft_profile(const std::string& minecraft_access_token);

}  // namespace skerryclient_lib::oauth

#pragma once
// The Modrinth content client: the HTTP client every content operation builds for itself, the
// project identifier rule, and the releases request shared by details, lists, installs and updates.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::content {

inline constexpr std::string_view kUserAgent = "SkerryClient/1.3.14 (Minecraft launcher)";
// API answers are small; a reply above this is refused rather than held in memory.
inline constexpr std::uint64_t kMaxApiReplyBytes = 64ull << 20;

// A fresh client: 20 s to connect, 180 s for the reply and as long again for its body.
Result<http::Client> make_client();

// The Modrinth API URL of `path_and_query` ("/v2/..."), through the endpoints table.
std::string api_url(std::string_view path_and_query);

// GET `url` and decode the body as JSON. Transport errors, statuses outside 200-299 and bodies
// that are not JSON fail with the HTTP layer's texts.
Result<Json> get_json(http::Client& client, const std::string& url);

// The trimmed project id, else the trimmed slug; only A-Z a-z 0-9 '-' '_' pass.
Result<std::string> project_identifier(std::string_view project_id, std::string_view slug);

// The project's releases, filtered by game version and loader ("all" and blanks filter nothing).
Result<std::vector<Json>> fetch_project_versions(std::string_view identifier, std::string_view minecraft_version,
                                                 const std::optional<std::string>& loader);

// GET "/v2/version/{id}" (the id encoded as one path segment).
Result<Json> fetch_version(http::Client& client, std::string_view version_id);

// application/x-www-form-urlencoded text of one value.
using http::form_encode;
// A compact one-element JSON array holding `text` as a string: ["1.21.1"].
std::string json_string_array(std::string_view text);
// Whether a filter text applies: not blank after trimming and not exactly "all".
bool is_filter(std::string_view text);

// A release counts as a full release when its "version_type" is "release", missing or not a text.
bool is_full_release(const Json& release);

// A copy of object[key] when the object has it, else `fallback`.
Json value_or(const Json& object, std::string_view key, Json fallback);
// object[key] when it is a string.
std::optional<std::string> string_at(const Json& object, std::string_view key);

}  // namespace skerryclient_lib::content

#pragma once
// Fetching from NameMC, which has no API: a client that looks like a desktop browser, and the
// system's curl as the fallback when the site turns that client away.
#include <chrono>
#include <optional>
#include <string>

#include "base/http.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::commands {

inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/153.0.0.0 Safari/537.36";

Result<http::Client> build_namemc_client(std::chrono::milliseconds total_timeout);

// A skin's PNG (64x32 or 64x64) by its 16-hex-digit id, or nothing when every way failed.
std::optional<std::string> fetch_namemc_skin_bytes(http::Client& client, const std::string& skin_id);

// A page's text (valid UTF-8), or nothing.
std::optional<std::string> fetch_browser_text_with_fallback(http::Client& client, const std::string& url);

// curl's output for the URL (exit status 0 and at least one byte), or nothing.
std::optional<std::string> curl_fetch(const std::string& url, const std::optional<std::string>& referer);

// The curl arguments, in order, for a URL and an optional referer.
std::vector<std::string> curl_arguments(const std::string& url, const std::optional<std::string>& referer);

bool is_namemc_skin_id(std::string_view id);

// The weekly trending gallery: up to 32 records.
Result<Json> namemc_trending_skins();

}  // namespace skerryclient_lib::commands

#pragma once
// JSON requests to the maker's control-plane service, on behalf of the page and of telemetry.
#include <optional>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::commands {

// Sends a GET (or, for exactly "POST", a POST of `body`, JSON null when absent) to `url`, which
// must lie on the configured control-plane origin. Blocks the calling worker thread (30 s limit).
// A 2xx answer gives its JSON, or {"data": text} when the body is not JSON.
Result<Json> http_json(std::string_view method, std::string_view url, const std::optional<Json>& body = std::nullopt);

}  // namespace skerryclient_lib::commands

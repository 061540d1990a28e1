#pragma once
// The maker's control-plane service: its request URLs, and the log excerpt sent with exception reports.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::commands {

// The full URL of a service path ("api/exceptions") on the configured control-plane base.
Result<std::string> api_endpoint(std::string_view path);
// The same against an explicit base, which the messages call SKERRYCLIENT_API_BASE_URL.
Result<std::string> api_endpoint_on(std::string_view base, std::string_view path);

// The last lines (at most 300, from the final 128 KiB) of a log file; empty on any failure.
std::string diagnostic_log_tail(const std::filesystem::path& file);

}  // namespace skerryclient_lib::commands

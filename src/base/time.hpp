#pragma once
// Wall-clock helpers: RFC 3339 texts and milliseconds since the Unix epoch.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::timeutil {

using SysNanos = std::chrono::sys_time<std::chrono::nanoseconds>;

std::int64_t now_ms();

// UTC as "2024-05-01T12:30:05+00:00", with a fraction of 3, 6 or 9 digits only when not zero.
// All stored time texts share this form so that byte order is time order.
std::string to_rfc3339_utc(SysNanos time);
std::string now_rfc3339_utc();

// Any RFC 3339 date-time: "T", "t" or " " between date and time, any fraction, "Z"/"z" or ±hh:mm.
Result<SysNanos> parse_rfc3339(std::string_view text);

}  // namespace skerryclient_lib::timeutil

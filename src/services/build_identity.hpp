#pragma once
// Who this build is: the identifier and version the update service compares against.
#include <string_view>

namespace skerryclient_lib::commands {

// 40 lower-case hex digits, fixed when the launcher is built (the source commit by default).
std::string_view launcher_build_id();
// "1.3.14", the same text as in the user agent.
std::string_view launcher_version();
// The operating system and processor this build presents itself as.
inline constexpr std::string_view kUpdatePlatformKey = "darwin-x86_64";

}  // namespace skerryclient_lib::commands

#pragma once
// Asking the maker's service whether a newer launcher build exists, and how this build updates.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::commands {

// The service's build manifest for this platform, with "currentBuild" and "currentVersion" set
// when it is an object. One retry after `retry_delay`; both attempts carry the same "check" value.
Result<Json> launcher_build_manifest(std::chrono::milliseconds retry_delay = std::chrono::milliseconds(450));
// The same against an explicit control-plane base.
Result<Json> launcher_build_manifest_on(std::string_view base, std::chrono::milliseconds retry_delay);

// The answer of "get_update_environment" for the given running executable (none when unknown).
Json update_environment(const std::optional<std::filesystem::path>& executable);

}  // namespace skerryclient_lib::commands

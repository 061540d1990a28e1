#pragma once
// Newer companion builds published by the maker's client API: the per-target patch check and the
// start-up update of every target. A JAR is installed only after its size, SHA-256 and mod id
// passed; the marker beside it records the digest of what was installed or confirmed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/events.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"
#include "runtimes/companion.hpp"

namespace skerryclient_lib::companion {

// The most a companion download may announce or deliver.
inline constexpr std::uint64_t kPatchSizeCap = 64ull * 1024 * 1024;

// The base URL trimmed and without trailing "/".
std::string normalize_base(std::string_view base);

// Asks "{base}/api/v1/hud" about one target and installs an offered patch that differs.
Result<Json> fetch_hosted_patch(const paths::AppPaths& paths, const CompanionTarget& target, std::string_view base);

// Reads "{base}/api/v1/hud/manifest" and installs every target whose hosted JAR differs, with
// "bootstrap-progress" events. An absent or blank base answers "not configured" at once.
Result<Json> update_game_ui_startup(const paths::AppPaths& paths, const std::filesystem::path& resource_root,
                                    const std::optional<std::string>& base, EventSink& events);

}  // namespace skerryclient_lib::companion

#pragma once
// The launcher's own Fabric API JAR for a companion target, fetched from the Modrinth API and
// checked by digest and mod id before it replaces anything.
#include <filesystem>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::companion {

// A body larger than this is refused while it arrives.
inline constexpr std::uint64_t kFabricApiSizeCap = 64ull * 1024 * 1024;

Result<Json> ensure_fabric_api(const std::filesystem::path& destination, std::string_view wanted_version,
                               std::string_view minecraft_version, std::string_view loader);

}  // namespace skerryclient_lib::companion

#pragma once
// Pinned Modrinth releases of some preset mods on some game versions, and the check that tells
// for each preset of a loader whether its required mods have a usable release.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "mods/modrinth_client.hpp"

namespace skerryclient_lib::mods {

// The pinned "version_number", if the table has one (only for the Fabric loader, any case).
std::optional<std::string> pinned_preset_version(std::string_view preset_id,
                                                 std::string_view minecraft_version, std::string_view loader,
                                                 std::string_view slug);
std::optional<std::string> pinned_version_26_2(std::string_view minecraft_version, std::string_view loader,
                                               std::string_view slug);

// The pin when there is one, else the release rule.
Result<Json> preset_mod_release(const ModrinthClient& client, std::string_view preset_id,
                                std::string_view minecraft_version, std::string_view loader,
                                std::string_view slug);

// One entry per catalogue preset of the loader: {"id", "missing", "reason", "supported"}.
Result<OrderedJson> preset_compatibility(std::string_view minecraft_version, std::string_view loader);
Result<OrderedJson> preset_compatibility_with_client(const ModrinthClient& client,
                                                     std::string_view minecraft_version,
                                                     std::string_view loader);

}  // namespace skerryclient_lib::mods

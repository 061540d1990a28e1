#pragma once
// Which versions of a mod loader exist for a Minecraft version, best candidate first (the first
// is what "latest" means). Asked of the loader's service on every call.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace skerryclient_lib::loaders {

// Fabric: the service's list whole. Forge: recommended, latest, then the newest Maven builds, at
// most 30 in all. NeoForge: the newest Maven builds of the version's prefix, at most 40.
// "none" and "vanilla" give an empty list without a request.
Result<std::vector<std::string>> versions(std::string_view minecraft_version, std::string_view loader);

// "1.20.4" -> "20.4.", "1.21" -> "21.0.", "26.1" -> "26.1."; nothing for "snapshot" or "1".
std::optional<std::string> neoforge_prefix(std::string_view minecraft_version);

// The texts of every <version>...</version> element, in document order.
std::vector<std::string> maven_versions(std::string_view metadata);

}  // namespace skerryclient_lib::loaders

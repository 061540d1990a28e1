#pragma once
// The loader profile an installer left under versions/ (its "inheritsFrom" names the Minecraft
// version it extends), and the argument and library rules the launch applies to it and to the
// vanilla version. Placeholders such as "${auth_player_name}" are left for the command line.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "minecraft/version_json.hpp"

namespace skerryclient_lib::minecraft {

struct InstalledLoaderProfile {
    std::string inherits_from;
    std::string main_class;
    std::vector<Library> libraries;
    VersionArguments arguments;
    std::string minecraft_arguments;
};

// An object with those keys (others ignored, none repeated) or an array of the five values in
// that order; nothing but white space after it.
Result<InstalledLoaderProfile> parse_installed_loader_profile(std::string_view bytes);

// The newest folder of versions/ whose name contains the loader word (and the loader version,
// unless it is absent, empty or "latest") and whose profile inherits from the Minecraft version
// or from nothing. For "forge", NeoForge's folders do not count.
Result<InstalledLoaderProfile> find_loader_profile(const std::filesystem::path& game_dir,
                                                   std::string_view minecraft_version,
                                                   std::string_view loader_word,
                                                   const std::optional<std::string>& loader_version);

// Plain texts of a "game" or "jvm" list for this machine, in order.
std::vector<std::string> expand_arguments(const std::vector<Json>& entries);

// The legacy "minecraftArguments" text split at white space outside double quotes.
std::vector<std::string> split_legacy_arguments(std::string_view text);

// "group:artifact:classifier@extension" of a coordinate; nothing when it is malformed.
std::optional<std::string> library_identity(std::string_view coordinate);

// Repeated libraries (same identity) dropped, the last copy kept in its place.
std::vector<Library> dedupe_libraries(const std::vector<Library>& libraries);

}  // namespace skerryclient_lib::minecraft

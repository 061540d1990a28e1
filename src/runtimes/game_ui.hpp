#pragma once
// Preparing the in-game UI: the companion JAR that ships in the resources installed per target
// (kept when it equals the resource or the hosted patch its marker describes), and per profile
// the companion, its hosted patch, the web runtime and Fabric API.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"
#include "runtimes/companion.hpp"

namespace skerryclient_lib::companion {

// The resource JAR of a target: "resources/companion/<filename>" under the resource root.
stdfs::path resource_jar(const stdfs::path& resource_root, const CompanionTarget& target);

// Installs or keeps the resource JAR of one target; the component report.
Result<Json> install_bundled_jar(const paths::AppPaths& paths, const stdfs::path& resource_root,
                                 const CompanionTarget& target);

// install_bundled_jar for every target, in order; the summary.
Result<Json> prepare_bundled_components(const paths::AppPaths& paths, const stdfs::path& resource_root);

// Everything the in-game UI of one profile needs; the preparation report.
Result<Json> prepare_game_ui_runtime(const paths::AppPaths& paths, const stdfs::path& resource_root,
                                     std::string_view profile_id, std::string_view minecraft_version,
                                     std::string_view loader, bool web_ui, const std::optional<std::string>& api_base);

}  // namespace skerryclient_lib::companion

namespace skerryclient_lib::commands {

// prepare_game_ui_runtime for every profile that is not vanilla; one failing profile does not
// stop the others.
Result<Json> sync_hud_mods_inner(const paths::AppPaths& paths, const std::filesystem::path& resource_root);

}  // namespace skerryclient_lib::commands

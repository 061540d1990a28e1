#pragma once
// The in-game web runtime (SkerryWebOSR over the Ultralight kit): each supported game version gets
// a private copy under <components>/game-ui/<version>/webosr, copied from the application's
// resources. The launcher copies and checks these files; it never loads them.
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"
#include "runtimes/companion.hpp"

namespace skerryclient_lib::companion {

// Where the application keeps the runtime: "resources/webosr/macos-x64" under the resource root.
stdfs::path webosr_source(const stdfs::path& resource_root);

// A "resources" folder and the four kit libraries in "bin" (links followed).
bool webosr_runtime_complete(const stdfs::path& folder);

// Copies a tree; a file whose copy already has the same size is left alone; links are skipped.
Result<void> copy_dir_recursive(const stdfs::path& source, const stdfs::path& destination);

// Stages the runtime for one game version and reports it.
Result<Json> stage_webosr_runtime(const stdfs::path& components_root, const stdfs::path& resource_root,
                                  std::string_view minecraft_version);

// <root>/game-ui/<name>/webosr.
stdfs::path runtime_dir(const stdfs::path& root, std::string_view name);
// <components>/game-ui/<version>/fabric-api-<version with '+' as '-'>.jar.
stdfs::path fabric_api_component_path(const stdfs::path& components_root, const CompanionTarget& target);

// Whether the profile's own mods folder holds a Fabric API JAR.
Result<bool> find_installed_fabric_api(const stdfs::path& profiles_dir, std::string_view profile_id);

// The extra mod JARs of a launch: the installed companion, then the launcher's Fabric API unless
// the profile brings its own. Empty when the companion does not apply or is not installed.
Result<std::vector<stdfs::path>> runtime_mod_paths(const paths::AppPaths& paths, std::string_view profile_id,
                                                   std::string_view minecraft_version, std::string_view loader,
                                                   bool web_ui_wanted);

}  // namespace skerryclient_lib::companion

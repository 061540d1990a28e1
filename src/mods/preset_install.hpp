#pragma once
// Installs an optimisation preset's mods into a profile (each through the Modrinth installers),
// reconciles their Fabric compatibility, and repairs a profile's preset mods without
// reinstalling what is already right.
#include <functional>
#include <optional>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"
#include "mods/modrinth_client.hpp"

namespace skerryclient_lib::mods {

// The built-in quick-start packs vet a preset in place of the compatibility check and carry game
// settings. They are supplied by the quick-start code; until it registers them no pack matches.
struct QuickStartPackHooks {
    // The pack for (game version, loader, preset id), if one exists.
    std::function<std::optional<Json>(std::string_view, std::string_view, std::string_view)>
        find_builtin_pack;
    // Passes, or fails with the reason the pack cannot be installed.
    std::function<Result<void>(const ModrinthClient&, const Json&)> preflight;
};
void set_quick_start_pack_hooks(QuickStartPackHooks hooks);
std::optional<Json> find_builtin_quick_start_pack(std::string_view minecraft_version, std::string_view loader,
                                                  std::string_view preset_id);

// {"installed": [...], "optimizationSettingsApplied": bool, "skipped": [...]}; for "none" only
// the two lists.
Result<OrderedJson> install_preset(const paths::AppPaths& paths, std::string_view profile_id,
                                   std::string_view preset_id, std::string_view minecraft_version,
                                   std::string_view loader);

// {"compatible": true, "optimizationSettingsApplied", "repaired", "skipped"}; for "none" and for
// presets that do not resolve only {"compatible": true, "repaired": []}.
Result<OrderedJson> repair_preset_compatibility(const paths::AppPaths& paths, std::string_view profile_id,
                                                std::string_view preset_id,
                                                std::string_view minecraft_version, std::string_view loader);

}  // namespace skerryclient_lib::mods

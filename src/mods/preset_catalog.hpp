#pragma once
// The five built-in optimisation presets and the fixed per-mod support table. Constant data.
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::mods {

struct PresetMod {
    std::string_view slug;  // Modrinth project slug
    std::string_view name;  // display name
    bool required;
};

struct Preset {
    std::string_view id;
    std::string_view name;
    std::string_view description;
    std::string_view loader;  // lower case
    bool install_hud;
    std::vector<PresetMod> mods;
};

// The catalogue in its fixed order.
const std::vector<Preset>& presets();

struct ResolvedPreset {
    std::string id;      // after "" and "default" became the loader's default preset
    std::string loader;  // the preset's loader, or "none"
    std::vector<PresetMod> mods;
};

// "Unknown mod preset: {id}" or "{id} requires the {loader} loader"; the loader is compared
// ignoring ASCII case, the id exactly.
Result<ResolvedPreset> resolve_preset(std::string_view preset_id, std::string_view loader);

// The descriptors the page lists: {"description", "id", "install_hud", "loader", "mod_slugs",
// "name", "required_mod_slugs"}.
Json preset_catalog();
Json preset_descriptor_json(std::string_view id, std::string_view name, std::string_view description,
                            std::string_view loader, const std::vector<PresetMod>& mods, bool install_hud);

// Slug -> {"loaders", "name", "required", "slug", "supported_versions"}.
Json mod_compatibility();

}  // namespace skerryclient_lib::mods

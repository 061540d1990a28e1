/*
 * Holds the built-in mod presets as constant tables and turns them into lookups and JSON listings.
 * presets() serves resolve_preset and preset_catalog, while the rows in mod_compatibility tie mods
 * to loaders and game versions. Apart from kNeoPerformanceMods, which feeds both, the two tables
 * are written separately: a mod new to a Fabric preset shows up in mod_compatibility only once its
 * row lists it too. The tables do not change after they are built, and no request is made here.
 */
#include "mods/preset_catalog.hpp"

#include <fmt/format.h>
#include <algorithm>

#include "base/text.hpp"

namespace skerryclient_lib::mods {

namespace {

// The last value is the default "required" flag, used wherever a table names the constant without
// a wrapper. mod_compatibility reads these defaults too, so changing one reaches beyond the
// presets.
constexpr PresetMod kFabricApi{"fabric-api", "Fabric API", true};
constexpr PresetMod kSodium{"sodium", "Sodium", true};
constexpr PresetMod kLithium{"lithium", "Lithium", true};
constexpr PresetMod kVoiceChat{"simple-voice-chat", "Simple Voice Chat", true};
constexpr PresetMod kClothConfig{"cloth-config", "Cloth Config API", true};

constexpr PresetMod optional(PresetMod m) {
    return {m.slug, m.name, false};
}
// Overrides the flag for one preset and leaves the shared constant alone: Mod Menu is required in
// "performance" but stays optional in "fabric-base".
constexpr PresetMod required(PresetMod m) {
    return {m.slug, m.name, true};
}

constexpr PresetMod kModMenu{"modmenu", "Mod Menu", false};
constexpr PresetMod kFerrite{"ferrite-core", "FerriteCore", false};
constexpr PresetMod kImmediatelyFast{"immediatelyfast", "ImmediatelyFast", false};
constexpr PresetMod kEntityCulling{"entityculling", "Entity Culling", false};
constexpr PresetMod kMoreCulling{"moreculling", "More Culling", false};
constexpr PresetMod kModernFix{"modernfix", "ModernFix", false};
constexpr PresetMod kKrypton{"krypton", "Krypton", false};
constexpr PresetMod kDynamicFps{"dynamic-fps", "Dynamic FPS", false};
constexpr PresetMod kIris{"iris", "Iris Shaders", false};
constexpr PresetMod kDynamicLights{"lambdynamiclights", "LambDynamicLights", false};

// Used by both the "neo-performance" preset and the NeoForge row of mod_compatibility, so an edit
// here changes both.
const std::vector<PresetMod> kNeoPerformanceMods{kSodium,          kVoiceChat,     kFerrite,
                                                 kImmediatelyFast, kEntityCulling, kModernFix};

// These lists belong to a loader, not to a mod: mod_compatibility gives each mod of a row the
// row's whole list, in this order.
const std::vector<std::string_view> kFabricVersions{
    "1.14.4", "1.15.2",  "1.16.5",  "1.17.1", "1.18.2", "1.19.2", "1.19.4", "1.20.1",
    "1.20.2", "1.20.4",  "1.20.6",  "1.21",   "1.21.1", "1.21.3", "1.21.4", "1.21.5",
    "1.21.8", "1.21.10", "1.21.11", "26.1",   "26.2",   "26.3",   "26.4"};
const std::vector<std::string_view> kNeoForgeVersions{"1.20.2",  "1.20.4", "1.20.6", "1.21",   "1.21.1",
                                                      "1.21.3",  "1.21.4", "1.21.5", "1.21.8", "1.21.10",
                                                      "1.21.11", "26.1",   "26.2"};

// `versions` only points at its list, which therefore has to outlive the row; the namespace-level
// lists above do. `mods` is the row's own copy.
struct SupportRow {
    std::string_view loader;
    std::vector<PresetMod> mods;
    const std::vector<std::string_view>* versions;
};

}  // namespace

// Built on the first call and shared after that. It copies kNeoPerformanceMods then, so the first
// call must not come from another file's static initialiser, which could run before that vector is
// filled. The order here is the order of preset_catalog.
const std::vector<Preset>& presets() {
    static const std::vector<Preset> list{
        {"performance",
         "Performance Pack",
         "Massive FPS boost with Sodium, Lithium, Simple Voice Chat and stable supporting mods.",
         "fabric",
         true,
         {kFabricApi, required(kModMenu), kSodium, kLithium, kVoiceChat, kFerrite, kImmediatelyFast,
          kEntityCulling}},
        {"performance-plus",
         "Performance+ Pack",
         "Maximum Fabric performance with Simple Voice Chat, memory, culling and idle optimizations.",
         "fabric",
         true,
         {kFabricApi, required(kModMenu), kSodium, kLithium, kVoiceChat, kFerrite, kImmediatelyFast,
          kEntityCulling, kMoreCulling, kClothConfig, kModernFix, kKrypton, kDynamicFps}},
        {"visual",
         "Visual Enhancement",
         "Shader-ready Fabric setup with Iris, Sodium, Simple Voice Chat and visual helpers.",
         "fabric",
         true,
         {kFabricApi, kSodium, required(kIris), kVoiceChat, kDynamicLights, kEntityCulling}},
        {"fabric-base",
         "Fabric Base",
         "Fabric API and Mod Menu for a clean custom setup.",
         "fabric",
         false,
         {kFabricApi, kModMenu}},
        {"neo-performance", "NeoForge Performance",
         "NeoForge-compatible FPS, memory, culling and Simple Voice Chat.", "neoforge", false,
         kNeoPerformanceMods},
    };
    return list;
}

Result<ResolvedPreset> resolve_preset(std::string_view preset_id, std::string_view loader) {
    const std::string lower = text::ascii_lower(loader);
    std::string id(preset_id);
    // An empty loader or one other than NeoForge leads to "performance", which the loader check
    // below then refuses unless it is Fabric. So "default" with "quilt" fails with "performance
    // requires the fabric loader", while an empty id with "NeoForge" gives "neo-performance".
    if (id.empty() || id == "default") id = lower == "neoforge" ? "neo-performance" : "performance";
    // Answered before the table is searched, so "none" works with whatever loader was asked for
    // and has no mods.
    if (id == "none") return ResolvedPreset{id, "none", {}};
    for (const Preset& p : presets()) {
        if (p.id != id) continue;
        // Only the loader is compared without regard to case; preset ids must match exactly.
        if (lower != p.loader) return fail(fmt::format("{} requires the {} loader", id, p.loader));
        return ResolvedPreset{id, std::string(p.loader), p.mods};
    }
    return fail(fmt::format("Unknown mod preset: {}", id));
}

Json preset_descriptor_json(std::string_view id, std::string_view name, std::string_view description,
                            std::string_view loader, const std::vector<PresetMod>& mods, bool install_hud) {
    Json slugs = Json::array();
    Json required_slugs = Json::array();
    for (const auto& m : mods) {
        slugs.push_back(m.slug);
        // Required mods appear in both lists, so "mod_slugs" is always the full set and
        // "required_mod_slugs" a part of it in the same order.
        if (m.required) required_slugs.push_back(m.slug);
    }
    Json out = Json::object();
    out["description"] = description;
    out["id"] = id;
    out["install_hud"] = install_hud;
    out["loader"] = loader;
    out["mod_slugs"] = std::move(slugs);
    out["name"] = name;
    out["required_mod_slugs"] = std::move(required_slugs);
    return out;
}

Json preset_catalog() {
    Json out = Json::array();
    for (const Preset& p : presets())
        out.push_back(preset_descriptor_json(p.id, p.name, p.description, p.loader, p.mods, p.install_hud));
    return out;
}

// Merges the rows into one entry per slug. Sodium is in both rows, so its "loaders" become fabric
// and neoforge, and its versions stay the 23 of Fabric because the NeoForge list adds none. The
// versions are a union: 26.4 appears for Sodium although only the Fabric list has it.
Json mod_compatibility() {
    static const std::vector<SupportRow> rows{
        {"fabric",
         {kFabricApi, kSodium, kLithium, kVoiceChat, kFerrite, kImmediatelyFast, kEntityCulling, kIris,
          kMoreCulling, kClothConfig, kModernFix, kKrypton, kDynamicFps, kDynamicLights, kModMenu},
         &kFabricVersions},
        {"neoforge", kNeoPerformanceMods, &kNeoForgeVersions},
    };
    Json out = Json::object();
    auto push_unique = [](Json& list, std::string_view value) {
        for (const Json& v : list)
            if (v.get_ref<const std::string&>() == value) return;
        list.push_back(value);
    };
    for (const auto& row : rows) {
        for (const auto& mod : row.mods) {
            const std::string slug(mod.slug);
            if (!out.contains(slug)) {
                Json entry = Json::object();
                entry["loaders"] = Json::array();
                entry["name"] = mod.name;
                entry["required"] = mod.required;
                entry["slug"] = slug;
                entry["supported_versions"] = Json::array();
                out[slug] = std::move(entry);
            }
            Json& entry = out[slug];
            for (auto v : *row.versions) push_unique(entry["supported_versions"], v);
            push_unique(entry["loaders"], row.loader);
            // Once a row marks the mod as required it stays so, whatever the order of the rows.
            entry["required"] = entry["required"].get<bool>() || mod.required;
        }
    }
    return out;
}

}  // namespace skerryclient_lib::mods

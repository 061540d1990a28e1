// The built-in quick-start manifest, the pack-mod fields every reader shares, and the checks
// that tell, before anything is installed, whether every mod of a pack has a usable release.
#include <cstdio>
#include <mutex>

#include "base/json.hpp"
#include "base/text.hpp"
#include "loaders/versions.hpp"
#include "mods/preset_catalog.hpp"
#include "mods/preset_install.hpp"
#include "mods/preset_pins.hpp"
#include "mods/quickstart.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::mods {

namespace {

// The packs name a presetId and carry no "mods" array, so their mods come from the preset catalog.
// Each Minecraft version appears once per loader. The text is parsed at run time, so a syntax
// error would not stop the build but would leave the program with an empty pack list.
constexpr std::string_view kManifestText = R"({
  "schemaVersion": 1,
  "packs": [
    {
      "id": "fabric-26.4-performance",
      "minecraftVersion": "26.4",
      "loader": "fabric",
      "presetId": "performance-plus",
      "quickStart": true,
      "skerryClientHud": true,
      "settings": {
        "enableVsync": false,
        "maxFps": 260
      }
    },
    {
      "id": "fabric-26.3-performance",
      "minecraftVersion": "26.3",
      "loader": "fabric",
      "presetId": "performance-plus",
      "quickStart": true,
      "skerryClientHud": true,
      "settings": {
        "enableVsync": false,
        "maxFps": 260
      }
    },
    {
      "id": "fabric-26.2-performance",
      "minecraftVersion": "26.2",
      "loader": "fabric",
      "presetId": "performance-plus",
      "quickStart": true,
      "skerryClientHud": true,
      "settings": {
        "enableVsync": false,
        "maxFps": 260
      }
    },
    {
      "id": "fabric-1.21.11-performance",
      "minecraftVersion": "1.21.11",
      "loader": "fabric",
      "presetId": "performance-plus",
      "quickStart": true,
      "skerryClientHud": true,
      "settings": {
        "enableVsync": false,
        "maxFps": 260
      }
    },
    {
      "id": "fabric-1.21.8-performance",
      "minecraftVersion": "1.21.8",
      "loader": "fabric",
      "presetId": "performance-plus",
      "quickStart": true,
      "skerryClientHud": true,
      "settings": {
        "enableVsync": false,
        "maxFps": 260
      }
    },
    {
      "id": "fabric-1.21.4-performance",
      "minecraftVersion": "1.21.4",
      "loader": "fabric",
      "presetId": "performance-plus",
      "quickStart": true,
      "skerryClientHud": true,
      "settings": {
        "enableVsync": false,
        "maxFps": 260
      }
    },
    {
      "id": "fabric-1.21.1-performance",
      "minecraftVersion": "1.21.1",
      "loader": "fabric",
      "presetId": "performance-plus",
      "quickStart": true,
      "skerryClientHud": true,
      "settings": {
        "enableVsync": false,
        "maxFps": 260
      }
    }
  ]
}
)";

// A hostile dependency chain ends here instead of exhausting the stack.
constexpr int kMaxTreeDepth = 64;

// Shared test for a usable pin. With trim_blank, text of spaces alone counts as unset; without it,
// only empty text does. The text is returned untrimmed either way, so " abc " keeps its spaces.
std::optional<std::string> id_rule(const Json& value, bool trim_blank) {
    if (!value.is_string()) return std::nullopt;
    const auto& s = value.get_ref<const std::string&>();
    if (trim_blank ? text::trim(s).empty() : s.empty()) return std::nullopt;
    return s;
}

// True only when the release gives a non-empty list that lacks the wanted value. A missing, empty
// or non-array field says nothing about support and is not held against the release. The
// comparison is exact, so callers must supply the value in the spelling the release uses.
bool lists_other_values_only(const Json& release, const char* key, std::string_view wanted) {
    auto it = release.find(key);
    if (it == release.end() || !it->is_array() || it->empty()) return false;
    for (const auto& v : *it)
        if (v.is_string() && v.get_ref<const std::string&>() == wanted) return false;
    return true;
}

// Names the release in error messages, with a general phrase when it has no version number.
std::string release_label(const Json& release) {
    const auto* number = text_member(release, "version_number");
    return number ? *number : std::string("Selected Modrinth release");
}

void log_line(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

// Parses the text anew on each call, so a caller may change its result freely. The fallback has
// the same outer shape, which lets readers iterate over "packs" without a special case.
Json builtin_quick_start_manifest() {
    auto parsed = parse_json(kManifestText);
    if (!parsed || !parsed->is_object()) return Json{{"packs", Json::array()}, {"schemaVersion", 1}};
    return std::move(*parsed);
}

// Returns a copy of the first pack that matches. The loader is compared without regard to case,
// the version and preset exactly. Without a preset_id any preset matches; with one, a pack that
// lacks the field is passed over.
std::optional<Json> lookup_builtin_quick_start_pack(std::string_view minecraft_version,
                                                    std::string_view loader,
                                                    std::optional<std::string_view> preset_id) {
    const Json manifest = builtin_quick_start_manifest();
    auto packs = manifest.find("packs");
    if (packs == manifest.end() || !packs->is_array()) return std::nullopt;
    for (const auto& pack : *packs) {
        if (!pack.is_object()) continue;
        const auto* version = text_member(pack, "minecraftVersion");
        const auto* pack_loader = text_member(pack, "loader");
        if (!version || *version != minecraft_version) continue;
        if (!pack_loader || !text::ascii_equals_ignoring_case(*pack_loader, loader)) continue;
        if (preset_id) {
            const auto* preset = text_member(pack, "presetId");
            if (!preset || *preset != *preset_id) continue;
        }
        return pack;
    }
    return std::nullopt;
}

void register_quick_start_hooks() {
    static std::once_flag once;
    // Makes repeated or concurrent calls harmless: the hooks are set once, and other callers wait
    // until that is done.
    std::call_once(once, [] {
        set_quick_start_pack_hooks({
            .find_builtin_pack =
                [](std::string_view version, std::string_view loader, std::string_view preset) {
                    // The preset is always handed on as a present value, so an empty one is
                    // compared as empty text and does not mean "any preset".
                    return lookup_builtin_quick_start_pack(version, loader, preset);
                },
            .preflight = [](const ModrinthClient& client,
                            const Json& pack) { return optimization_pack_preflight(client, pack); },
        });
    });
}

// Trims and lowercases, so " Fabric " becomes "fabric" and can be compared exactly.
std::string quick_start_loader(std::string_view profile_loader) {
    return text::ascii_lower(text::trim(profile_loader));
}

// Empty text stands for a missing or blank slug; the loops over pack mods take it as the signal to
// skip the entry.
std::string quick_start_slug(const Json& mod) {
    const auto* slug = text_member(mod, "slug");
    return slug ? std::string(text::trim(*slug)) : std::string();
}

// The first spelling that exists decides. A "versionId" that is present but unusable gives no id,
// even if "version_id" holds a good one.
std::optional<std::string> quick_start_version_id(const Json& mod, bool trim_blank) {
    if (!mod.is_object()) return std::nullopt;
    if (auto it = mod.find("versionId"); it != mod.end()) return id_rule(*it, trim_blank);
    if (auto it = mod.find("version_id"); it != mod.end()) return id_rule(*it, trim_blank);
    return std::nullopt;
}

std::optional<std::string> quick_start_version_number(const Json& mod, bool trim_blank) {
    if (!mod.is_object()) return std::nullopt;
    auto it = mod.find("version");
    return it == mod.end() ? std::nullopt : id_rule(*it, trim_blank);
}

// "name" is preferred to "slug", but a name that is present and not text gives the general label
// without trying the slug.
std::string quick_start_label(const Json& mod) {
    if (!mod.is_object()) return "Quick Start mod";
    for (const char* key : {"name", "slug"}) {
        auto it = mod.find(key);
        if (it == mod.end()) continue;
        return it->is_string() ? it->get<std::string>() : std::string("Quick Start mod");
    }
    return "Quick Start mod";
}

// Mods are required by default. Only a literal false makes one optional: a missing field, the text
// "false" or an entry that is not an object all count as required.
bool quick_start_required(const Json& mod) {
    if (!mod.is_object()) return true;
    auto it = mod.find("required");
    return !(it != mod.end() && it->is_boolean() && !it->get<bool>());
}

// Resolves a mod from the most exact information it has. An id is fetched directly, without the
// Minecraft version or loader taking part, so whether that release fits has to be checked
// afterwards, as verify_release_tree does. The other two paths pass both values to the lookup.
Result<Json> resolve_quick_start_release(const ModrinthClient& client, const Json& mod, std::string_view slug,
                                         std::string_view minecraft_version, std::string_view loader) {
    if (auto id = quick_start_version_id(mod, true)) return fetch_version(client, *id);
    if (auto number = quick_start_version_number(mod, true))
        return find_pinned_version(client, slug, minecraft_version, loader, *number);
    return select_modrinth_release(client, slug, minecraft_version, loader);
}

// Gives the request path for the mod's release information without sending anything. An error from
// either path builder is reduced to an empty result.
std::optional<std::string> quick_start_release_path(const Json& mod, std::string_view slug,
                                                    std::string_view minecraft_version,
                                                    std::string_view loader) {
    // A pinned number and the release rule both ask for the project's version list.
    const auto id = quick_start_version_id(mod, true);
    auto path = id ? version_path(*id) : project_versions_path(slug, minecraft_version, loader);
    if (!path) return std::nullopt;
    return std::move(*path);
}

Result<Json> primary_release_file(const Json& release) {
    // The end iterator only gives the variable a value for a release that is not an object; the
    // next condition tests for that before files is looked at.
    auto files = release.is_object() ? release.find("files") : release.end();
    if (!release.is_object() || files == release.end() || !files->is_array())
        return fail("Modrinth version has no files");
    if (files->empty()) return fail("Modrinth version has no downloadable file");
    // The first file marked primary wins, and if none is marked the first file in the list is
    // used. That fallback may be something other than an object, so callers still have to check
    // what they get.
    for (const auto& f : *files) {
        if (!f.is_object()) continue;
        auto primary = f.find("primary");
        if (primary != f.end() && primary->is_boolean() && primary->get<bool>()) return f;
    }
    return files->front();
}

// Accepts whole numbers from 0 up, whether stored as signed or unsigned. A value of -1, 5.0 or "5"
// gives nothing, and the caller picks its own default.
std::optional<std::uint64_t> unsigned_value(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

// Identity used to recognise a release seen before. Releases without an id are told apart by
// version number alone, and those with neither share the key "unknown", so only the first of them
// is walked.
std::string release_key(const Json& release) {
    if (const auto* id = text_member(release, "id")) return *id;
    if (const auto* number = text_member(release, "version_number")) return *number;
    return "unknown";
}

// Checks that a release fits the Minecraft version and loader, does the same for its required
// dependencies, and finally asks for a file with a URL. The first failure ends the walk. A release
// that is not an object skips the first steps and fails at the file lookup.
Result<void> verify_release_tree(const ModrinthClient& client, const Json& release,
                                 std::string_view minecraft_version, std::string_view loader,
                                 std::set<std::string>& visited, int depth) {
    if (release.is_object()) {
        if (lists_other_values_only(release, "game_versions", minecraft_version))
            return fail(release_label(release) + " does not support Minecraft " +
                        std::string(minecraft_version));
        if (lists_other_values_only(release, "loaders", loader))
            return fail(release_label(release) + " does not support the " + std::string(loader) + " loader");
        // Marked before its dependencies are walked, so two releases that require each other do
        // not recurse forever.
        if (!visited.insert(release_key(release)).second) return {};
        if (auto deps = release.find("dependencies"); deps != release.end() && deps->is_array()) {
            for (const auto& dep : *deps) {
                if (!dep.is_object()) continue;
                auto type = dep.find("dependency_type");
                // Dependencies of other kinds, and entries without a readable type, do not affect
                // the verdict.
                if (type == dep.end() || !type->is_string() ||
                    type->get_ref<const std::string&>() != "required")
                    continue;
                // A release at depth 64 passes this point only if it has no required dependency.
                if (depth >= kMaxTreeDepth) return fail("Modrinth dependency chain is too deep");
                SKERRY_TRY(dep_release, resolve_required_dependency(client, dep, minecraft_version, loader));
                SKERRY_CHECK(
                    verify_release_tree(client, dep_release, minecraft_version, loader, visited, depth + 1));
            }
        }
    }
    SKERRY_TRY(file, primary_release_file(release));
    // Having a file entry is not enough: without a URL there would be nothing to download.
    const auto* url = text_member(file, "url");
    if (!url || url->empty()) return fail("Modrinth version has no downloadable file URL");
    return {};
}

// Checks a pack that is defined by its preset: the loader must exist for the Minecraft version,
// and each required mod of the preset must have a usable release with a usable dependency tree.
// Nothing is installed. An optional mod that fails is only logged.
Result<void> optimization_pack_preflight(const ModrinthClient& client, const Json& pack) {
    const auto* version = text_member(pack, "minecraftVersion");
    if (!version) return fail("Optimization pack is missing minecraftVersion");
    const auto* loader = text_member(pack, "loader");
    if (!loader) return fail("Optimization pack is missing loader");
    const auto* preset_id = text_member(pack, "presetId");
    if (!preset_id) return fail("Optimization pack is missing presetId");
    // Vanilla has no loader versions to look up, so the availability check is left out for it.
    if (*loader != "vanilla") {
        SKERRY_TRY(list, loaders::versions(*version, *loader));
        if (list.empty()) return fail("No " + *loader + " loader is available for Minecraft " + *version);
    }
    SKERRY_TRY(preset, resolve_preset(*preset_id, *loader));
    for (const auto& mod : preset.mods) {
        // A fresh set for each mod, so every mod's tree is verified in full, independent of the
        // mods before it.
        std::set<std::string> visited;
        Result<void> outcome = [&]() -> Result<void> {
            // A version pinned for this preset, Minecraft version and loader takes precedence over
            // the general release choice.
            const auto pin = pinned_preset_version(*preset_id, *version, *loader, mod.slug);
            SKERRY_TRY(release, pin ? find_pinned_version(client, mod.slug, *version, *loader, *pin)
                                    : select_modrinth_release(client, mod.slug, *version, *loader));
            // The mod's name is put in front because the inner error may speak of a dependency
            // several levels down.
            if (auto checked = verify_release_tree(client, release, *version, *loader, visited); !checked)
                return fail(std::string(mod.name) + " is not fully compatible with Minecraft " + *version,
                            std::move(checked.error()));
            return {};
        }();
        if (outcome) continue;
        if (mod.required) return outcome;
        log_line("[SkerryClient] Optional optimization mod skipped during preflight: " +
                 std::string(mod.name) + ": " + outcome.error().chain());
    }
    return {};
}

// Returns the built-in packs that pass the preflight at this moment. One failing pack is logged
// and left out, so the list may be empty without being an error; only a client that cannot be
// created fails the call.
Result<Json> validated_quick_start_packs() {
    const Json manifest = builtin_quick_start_manifest();
    Json packs =
        manifest.contains("packs") && manifest["packs"].is_array() ? manifest["packs"] : Json::array();
    auto client = modrinth_client();
    if (!client) return fail("Could not create Modrinth client", std::move(client.error()));
    Json out = Json::array();
    for (auto& pack : packs) {
        if (!pack.is_object()) continue;
        auto quick = pack.find("quickStart");
        // A pack must opt in with a literal true before the preflight is spent on it.
        if (quick == pack.end() || !quick->is_boolean() || !quick->get<bool>()) continue;
        if (auto ok = optimization_pack_preflight(*client, pack); !ok) {
            log_line("[SkerryClient] Quick Start pack skipped: " + ok.error().chain());
            continue;
        }
        // Changes only the local copy of the manifest, which is then moved into the result.
        pack["validated"] = true;
        out.push_back(std::move(pack));
    }
    return out;
}

namespace {

// Joins resolving and verifying into one result, so the caller has a single place to decide
// between an error and a warning.
Result<void> verify_quick_start_version(const ModrinthClient& client, const Json& mod, std::string_view slug,
                                        std::string_view minecraft_version, std::string_view loader,
                                        std::set<std::string>& visited, const std::string& name) {
    SKERRY_TRY(release, resolve_quick_start_release(client, mod, slug, minecraft_version, loader));
    if (auto checked = verify_release_tree(client, release, minecraft_version, loader, visited); !checked)
        return fail(name + " is not compatible with Minecraft " + std::string(minecraft_version) + " / " +
                        std::string(loader),
                    std::move(checked.error()));
    return {};
}

}  // namespace

// Checks a pack that lists its own mods. A required mod that fails ends the check with an error;
// an optional one adds a warning, and the pack still counts as compatible. With five mods, of
// which one has a blank slug and one optional mod fails, the result is "checked" 3 and one
// warning.
Result<Json> validate_quick_start_manifest(std::string_view minecraft_version, std::string_view loader_in,
                                           const Json& pack) {
    // Normalised first because the test for "vanilla" and the loader comparison in
    // verify_release_tree are both exact.
    const std::string loader = text::ascii_lower(text::trim(loader_in));
    const Json mods =
        pack.is_object() && pack.contains("mods") && pack["mods"].is_array() ? pack["mods"] : Json::array();
    // Answered without any lookup: mods need a loader, so a list with entries is an error and an
    // empty one is compatible.
    if (loader == "vanilla") {
        if (!mods.empty()) return fail("This Quick Start preset contains mods but uses the Vanilla loader");
        return Json{{"checked", 0}, {"compatible", true}, {"optionalWarnings", Json::array()}};
    }
    SKERRY_TRY(list, loaders::versions(minecraft_version, loader));
    if (list.empty())
        return fail("No " + loader + " loader is available for Minecraft " + std::string(minecraft_version));
    auto client = modrinth_client();
    if (!client) return fail("Could not create Modrinth client", std::move(client.error()));
    // Shared by all mods of the pack, so a dependency that several of them require has its own
    // dependencies walked only once.
    std::set<std::string> visited;
    std::uint64_t checked = 0;
    Json warnings = Json::array();
    for (const auto& mod : mods) {
        // Lets a cancelled check stop between mods.
        SKERRY_CHECK(transfer_control::checkpoint());
        const std::string slug = quick_start_slug(mod);
        if (slug.empty()) continue;
        const auto* stored_name = text_member(mod, "name");
        const std::string name = stored_name ? *stored_name : slug;
        auto ok = verify_quick_start_version(*client, mod, slug, minecraft_version, loader, visited, name);
        if (ok) {
            ++checked;
        } else if (quick_start_required(mod)) {
            // The warnings gathered so far are dropped here; the caller receives only this error.
            return fail("Optimization Pack preflight failed for " + name + ": " + ok.error().chain());
        } else {
            warnings.push_back(name + ": " + ok.error().chain());
        }
    }
    return Json{{"checked", checked}, {"compatible", true}, {"optionalWarnings", std::move(warnings)}};
}

}  // namespace skerryclient_lib::mods

// How many bytes a pack or preset installation would still fetch: the primary files of the
// releases it would choose and of their required dependencies, each release counted once.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "base/json.hpp"
#include "base/text.hpp"
#include "core/storage.hpp"
#include "mods/managed_record.hpp"
#include "mods/managed_validity.hpp"
#include "mods/mod_paths.hpp"
#include "mods/preset_catalog.hpp"
#include "mods/preset_pins.hpp"
#include "mods/quickstart.hpp"

namespace skerryclient_lib::mods {

namespace {

// Depth at which a release may no longer have required dependencies. Without a bound, a long chain
// would recurse until the stack ran out.
constexpr int kMaxTreeDepth = 64;

}  // namespace

// Compares a with max - b because that subtraction cannot wrap, while a + b could. With a = max -
// 1 and b = 2 the limit is max - 2, a exceeds it, and the result stays at max instead of wrapping
// to 0.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// Adds the release's own primary file to the totals of its required dependencies, walked depth
// first. If A requires B and C and both require D, D is counted under B and adds 0 under C. After
// an error visited still holds the keys inserted so far, so callers pass a set they can discard.
Result<std::uint64_t> estimate_release_tree_bytes(const ModrinthClient& client, const Json& release,
                                                  std::string_view minecraft_version, std::string_view loader,
                                                  std::set<std::string>& visited, int depth) {
    // Inserting before the recursion is what ends a dependency cycle: the release that closes the
    // loop finds its own key and adds 0.
    if (!visited.insert(release_key(release)).second) return std::uint64_t{0};
    std::uint64_t total = 0;
    if (release.is_object()) {
        if (auto deps = release.find("dependencies"); deps != release.end() && deps->is_array()) {
            for (const auto& dep : *deps) {
                if (!dep.is_object()) continue;
                const auto* type = text_member(dep, "dependency_type");
                if (!type || *type != "required") continue;
                // Tested only once a required dependency turns up, so a release at depth 64 that
                // has none is still counted.
                if (depth >= kMaxTreeDepth) return fail("Modrinth dependency chain is too deep");
                SKERRY_TRY(dep_release, resolve_required_dependency(client, dep, minecraft_version, loader));
                SKERRY_TRY(bytes, estimate_release_tree_bytes(client, dep_release, minecraft_version, loader,
                                                              visited, depth + 1));
                total = saturating_add(total, bytes);
            }
        }
    }
    SKERRY_TRY(file, primary_release_file(release));
    // A missing or unusable size adds 0 rather than failing the estimate.
    if (file.is_object())
        if (auto size = file.find("size"); size != file.end())
            total = saturating_add(total, unsigned_value(*size).value_or(0));
    return total;
}

Result<std::uint64_t> estimate_preset_download_bytes(const paths::AppPaths& paths,
                                                     std::string_view profile_id,
                                                     std::string_view preset_id_in,
                                                     std::string_view minecraft_version,
                                                     std::string_view loader_in) {
    // A non-empty list ends the estimate at 0 before a preset is resolved or a client is created.
    const Json record = custom_mods(paths, profile_id);
    if (record.is_array() && !record.empty()) return std::uint64_t{0};
    const std::string loader = text::ascii_lower(loader_in);
    if (preset_id_in == "none") return std::uint64_t{0};
    std::string preset_id(preset_id_in);
    // The loader is already lowercase here, so "NeoForge" with "default" gives "neo-performance";
    // other loaders give "performance". An explicit preset id is kept as given.
    if (preset_id.empty() || preset_id == "default")
        preset_id = loader == "neoforge" ? "neo-performance" : "performance";
    SKERRY_TRY(preset, resolve_preset(preset_id, loader));
    auto client = modrinth_client();
    if (!client) return fail("Could not create Modrinth client", std::move(client.error()));
    std::set<std::string> visited;
    std::uint64_t total = 0;
    for (const auto& mod : preset.mods) {
        // The mod marks releases in a copy that replaces visited only on success. If an optional
        // mod reaches dependency D and then fails, D stays unmarked, and a later mod that needs D
        // still counts its bytes.
        auto working = visited;
        // The lambda confines an early error return to this mod, so the code below can decide
        // whether the error ends the whole estimate.
        auto counted = [&]() -> Result<std::uint64_t> {
            SKERRY_TRY(release, preset_mod_release(*client, preset_id, minecraft_version, loader, mod.slug));
            return estimate_release_tree_bytes(*client, release, minecraft_version, loader, working);
        }();
        if (counted) {
            visited = std::move(working);
            total = saturating_add(total, *counted);
            continue;
        }
        if (mod.required)
            return fail("Could not estimate required mod " + std::string(mod.name),
                        std::move(counted.error()));
        std::fprintf(stderr,
                     "[SkerryClient] Optional optimization mod omitted from download estimate: %s: %s\n",
                     std::string(mod.name).c_str(), counted.error().chain().c_str());
    }
    return total;
}

// Unlike the preset estimate, this one looks at each mod on its own, so a partly installed pack is
// charged only for the mods that are not in place.
Result<std::uint64_t> estimate_quick_start_manifest_download_bytes(const paths::AppPaths& paths,
                                                                   std::string_view profile_id,
                                                                   std::string_view minecraft_version,
                                                                   std::string_view loader,
                                                                   const Json& pack) {
    const stdfs::path game = game_dir(paths, profile_id);
    const std::vector<Json> entries = fs::read_json(managed_record_path(game), std::vector<Json>{});
    auto client = modrinth_client();
    if (!client) return fail("Could not create Modrinth client", std::move(client.error()));
    std::set<std::string> visited;
    std::uint64_t total = 0;
    const Json mods =
        pack.is_object() && pack.contains("mods") && pack["mods"].is_array() ? pack["mods"] : Json::array();
    for (const auto& mod : mods) {
        const std::string slug = quick_start_slug(mod);
        if (slug.empty()) continue;
        const auto id = quick_start_version_id(mod, true);
        const auto number = quick_start_version_number(mod, true);
        // The first record entry of the slug decides, as the readiness check does.
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const Json& e) {
            const auto* s = text_member(e, "slug");
            return s && *s == slug;
        });
        // A mod is ready when its recorded file is valid and the record matches the pack's pin. A
        // version id outranks a version number, and without either pin any valid file will do. A
        // ready mod is skipped together with its dependencies, before any release is resolved.
        if (entry != entries.end() && managed_file_valid(game, *entry)) {
            const auto* have_id = text_member(*entry, "version_id");
            const auto* have_number = text_member(*entry, "version");
            const bool ready = id       ? (have_id && *have_id == *id)
                               : number ? (have_number && *have_number == *number)
                                        : true;
            if (ready) continue;
        }
        auto working = visited;
        auto counted = [&]() -> Result<std::uint64_t> {
            SKERRY_TRY(release, resolve_quick_start_release(*client, mod, slug, minecraft_version, loader));
            return estimate_release_tree_bytes(*client, release, minecraft_version, loader, working);
        }();
        if (counted) {
            visited = std::move(working);
            total = saturating_add(total, *counted);
        } else if (quick_start_required(mod)) {
            return fail("Could not estimate required Quick Start mod " + slug, std::move(counted.error()));
        } else {
            std::fprintf(stderr,
                         "[SkerryClient] Optional Quick Start mod omitted from download estimate: %s: %s\n",
                         slug.c_str(), counted.error().chain().c_str());
        }
    }
    return total;
}

}  // namespace skerryclient_lib::mods

/*
 * Installs a preset's mods into a profile, or repairs a profile by reinstalling just the mods
 * whose record entry is missing, whose file is not valid or whose version differs from the pin.
 * Both paths turn an empty or "default" id into a real preset, look up a quick-start pack, drop
 * iris for two presets, walk the mods in catalogue order, reconcile Fabric compatibility and apply
 * the pack's settings last. Only the install vets the preset first, by the pack's preflight or by
 * the compatibility report. The pack hooks are shared by the whole process behind a mutex, and
 * without them no pack matches.
 */
#include "mods/preset_install.hpp"

#include <fmt/format.h>

#include <mutex>
#include <set>
#include <string>

#include "base/json.hpp"
#include "base/text.hpp"
#include "core/profile_options.hpp"
#include "mods/fabric_compat.hpp"
#include "mods/managed_record.hpp"
#include "mods/managed_validity.hpp"
#include "mods/mod_install.hpp"
#include "mods/mod_paths.hpp"
#include "mods/preset_catalog.hpp"
#include "mods/preset_pins.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::mods {

namespace {

// Held only while the hooks are copied or replaced, never while one of them runs.
std::mutex hooks_mutex;
// A function-local static is built on first use, so registration works however early it happens.
// Callers hold `hooks_mutex` while they use the reference.
QuickStartPackHooks& hooks_slot() {
    static QuickStartPackHooks hooks;
    return hooks;
}

// Converts by way of text, as the two JSON types differ. Invalid UTF-8 is replaced while dumping;
// the strict handler would throw on it.
OrderedJson ordered(const Json& value) {
    return OrderedJson::parse(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::set<std::string> optional_slugs(const std::vector<PresetMod>& mods) {
    std::set<std::string> out;
    for (const auto& m : mods)
        if (!m.required) out.insert(std::string(m.slug));
    return out;
}

// With "" or "default", NeoForge gets "neo-performance" and any other loader "performance". Other
// ids pass through unchecked, so `resolve_preset` has to follow.
std::string default_preset(std::string_view preset_id, bool neoforge) {
    if (preset_id.empty() || preset_id == "default") return neoforge ? "neo-performance" : "performance";
    return std::string(preset_id);
}

// False means there was nothing to apply: no pack, or a pack without "settings". A pack that has
// settings but no text "id" is applied under the name "optimization-pack".
Result<bool> apply_pack_settings(const paths::AppPaths& paths, std::string_view profile_id,
                                 const std::optional<Json>& pack) {
    if (!pack || !pack->is_object() || !pack->contains("settings")) return false;
    const auto* id = text_member(*pack, "id");
    return profiles::apply_optimization_pack_settings(
        paths, profile_id, id ? *id : std::string("optimization-pack"), (*pack)["settings"]);
}

// Expects the id after `default_preset`, since "" would match neither name. The result is dropped
// on purpose: a removal that fails must not stop the install or repair.
void remove_iris_for(const paths::AppPaths& paths, std::string_view profile_id, std::string_view preset_id) {
    // Iris does not belong beside the performance presets' own renderer settings.
    if (preset_id == "performance" || preset_id == "performance-plus")
        (void)remove(paths, profile_id, "iris");
}

}  // namespace

// Replaces both hooks together, so one left empty in the argument clears what was registered
// before.
void set_quick_start_pack_hooks(QuickStartPackHooks hooks) {
    std::lock_guard guard(hooks_mutex);
    hooks_slot() = std::move(hooks);
}

std::optional<Json> find_builtin_quick_start_pack(std::string_view minecraft_version, std::string_view loader,
                                                  std::string_view preset_id) {
    // The hook is copied under the lock and called after it is released. A hook that itself
    // registers hooks would otherwise deadlock, because the mutex is not recursive.
    std::function<std::optional<Json>(std::string_view, std::string_view, std::string_view)> find;
    {
        std::lock_guard guard(hooks_mutex);
        find = hooks_slot().find_builtin_pack;
    }
    return find ? find(minecraft_version, loader, preset_id) : std::nullopt;
}

namespace {

// A pack with no preflight registered passes. The copy is taken under the lock and called outside
// it, as in the lookup above.
Result<void> run_preflight(const ModrinthClient& client, const Json& pack) {
    std::function<Result<void>(const ModrinthClient&, const Json&)> preflight;
    {
        std::lock_guard guard(hooks_mutex);
        preflight = hooks_slot().preflight;
    }
    return preflight ? preflight(client, pack) : Result<void>{};
}

}  // namespace

Result<OrderedJson> install_preset(const paths::AppPaths& paths, std::string_view profile_id,
                                   std::string_view preset_id_in, std::string_view minecraft_version,
                                   std::string_view loader_in) {
    // Lowered once here because the comparison with "neoforge" is exact; "NeoForge" would
    // otherwise get the default preset of the other loaders.
    const std::string loader = text::ascii_lower(loader_in);
    // Answered before any request or change to the profile.
    if (preset_id_in == "none") {
        OrderedJson out = OrderedJson::object();
        out["installed"] = OrderedJson::array();
        out["skipped"] = OrderedJson::array();
        return out;
    }
    const std::string preset_id = default_preset(preset_id_in, loader == "neoforge");
    SKERRY_TRY(preset, resolve_preset(preset_id, loader));
    const auto pack = find_builtin_quick_start_pack(minecraft_version, loader, preset_id);

    // One client for the whole run, remembering its answers: the check, the installs and the
    // shared dependencies ask for the same lists, and each is fetched once.
    SKERRY_TRY(plain_client, modrinth_client());
    const ModrinthClient client = plain_client.remembering();
    // Everything that can refuse the preset as a whole comes before the first change to the
    // profile. A preset that the report does not list is let through.
    if (!pack) {
        SKERRY_TRY(report, preset_compatibility_with_client(client, minecraft_version, loader));
        for (const auto& entry : report) {
            if (!entry.contains("id") || entry["id"] != preset_id) continue;
            if (entry.contains("supported") && entry["supported"] == false) {
                if (entry.contains("reason") && entry["reason"].is_string())
                    return fail(entry["reason"].get<std::string>());
                return fail("This optimization pack is not supported on this Minecraft version");
            }
            break;
        }
    } else {
        SKERRY_CHECK(run_preflight(client, *pack));
    }

    // Only after the checks, so a refused preset leaves the profile's iris in place.
    remove_iris_for(paths, profile_id, preset_id);

    OrderedJson installed = OrderedJson::array();
    OrderedJson skipped = OrderedJson::array();
    // Slugs already reported. If two mods bring in the same dependency, the second report's
    // element is left out of "installed".
    std::set<std::string> placed;
    // A required mod that fails does not end the loop; the rest are still tried and the final
    // error names all the failed ones together.
    std::vector<std::string> failed_required;
    // The installs' entries go into the record in one write once every mod was tried; merging
    // them in order gives the record that one write per install would give.
    DeferredRecord deferred;
    // A reference, not a copy, so the checks for emptiness below see what the installs have added
    // by then.
    const std::vector<Json>& entries = deferred.entries;
    for (std::size_t index = 0; index < preset.mods.size(); ++index) {
        const PresetMod& mod = preset.mods[index];
        if (auto go_on = transfer_control::checkpoint(); !go_on) {
            // What was installed before the cancel stays managed.
            if (!entries.empty()) SKERRY_CHECK(record_deferred(game_dir(paths, profile_id), deferred));
            return fail(std::move(go_on.error()));
        }
        // A pin asks for exactly that version; without one the installer chooses the release. Both
        // add to `deferred` instead of writing the record themselves.
        const auto pin = pinned_preset_version(preset_id, minecraft_version, loader, mod.slug);
        auto result =
            pin ? install_pinned_version_with_client(client, paths.profiles_dir, profile_id, mod.slug,
                                                     minecraft_version, loader, *pin, &deferred)
                : install_custom_with_client(client, paths, profile_id, mod.slug, minecraft_version, loader,
                                             true, &deferred);
        if (!result) {
            OrderedJson row = OrderedJson::object();
            row["error"] = result.error().message();
            row["index"] = static_cast<std::uint64_t>(index);
            row["name"] = mod.name;
            row["required"] = mod.required;
            row["slug"] = mod.slug;
            skipped.push_back(std::move(row));
            if (mod.required) failed_required.emplace_back(mod.name);
            continue;
        }
        const Json& list = (*result)["installed"];
        for (const Json& element : list) {
            const auto* s = text_member(element, "slug");
            // An element without a slug counts as the preset mod itself, so several of them in one
            // report are listed once.
            const std::string key = s ? *s : std::string(mod.slug);
            if (!placed.insert(key).second) continue;
            installed.push_back(ordered(element));
        }
    }
    // Written before the failures are judged, so the mods that did go in stay managed even when
    // the call then returns an error.
    if (!entries.empty()) SKERRY_CHECK(record_deferred(game_dir(paths, profile_id), deferred));
    if (!failed_required.empty()) {
        std::string names;
        for (const auto& n : failed_required) names += (names.empty() ? "" : ", ") + n;
        return fail("Optimization Pack could not be completed: " + names);
    }

    // This step is given the profile and not the deferred entries, so the record has to be on disk
    // by now.
    SKERRY_TRY(notes, reconcile_managed_fabric_compatibility(paths, profile_id, loader,
                                                             optional_slugs(preset.mods)));
    for (const Json& note : notes) skipped.push_back(ordered(note));
    // Reached only when no required mod failed; a failed install does not change the game
    // settings.
    SKERRY_TRY(applied, apply_pack_settings(paths, profile_id, pack));

    OrderedJson out = OrderedJson::object();
    out["installed"] = std::move(installed);
    out["optimizationSettingsApplied"] = applied;
    out["skipped"] = std::move(skipped);
    return out;
}

Result<OrderedJson> repair_preset_compatibility(const paths::AppPaths& paths, std::string_view profile_id,
                                                std::string_view preset_id_in,
                                                std::string_view minecraft_version, std::string_view loader) {
    auto nothing = [] {
        OrderedJson out = OrderedJson::object();
        out["compatible"] = true;
        out["repaired"] = OrderedJson::array();
        return out;
    };
    if (preset_id_in == "none") return nothing();
    // Lowered for this comparison only; the later calls get the loader as the caller spelled it.
    const std::string preset_id = default_preset(preset_id_in, text::ascii_lower(loader) == "neoforge");
    auto preset = resolve_preset(preset_id, loader);
    // A preset that is unknown or belongs to another loader is no error here: there is nothing to
    // repair, and the profile stays untouched.
    if (!preset) return nothing();
    // Used only for its settings at the end. Unlike the install, a repair runs no preflight and no
    // compatibility report.
    const auto pack = find_builtin_quick_start_pack(minecraft_version, loader, preset_id);
    remove_iris_for(paths, profile_id, preset_id);
    SKERRY_TRY(plain_client, modrinth_client());
    const ModrinthClient client = plain_client.remembering();

    const stdfs::path game = game_dir(paths, profile_id);
    std::vector<Json> record = read_managed_list(game);
    OrderedJson repaired = OrderedJson::array();
    OrderedJson skipped = OrderedJson::array();
    for (const PresetMod& mod : preset->mods) {
        const auto pin = pinned_preset_version(preset_id, minecraft_version, loader, mod.slug);
        // Points into `record`, so it must not be used after the list is read again at the end of
        // the pass.
        const Json* entry = nullptr;
        for (const Json& e : record)
            if (const auto* s = text_member(e, "slug"); s && *s == mod.slug) {
                entry = &e;
                break;
            }
        // A valid file is enough without a pin. With one the version must match too:
        // performance-plus on Fabric 1.21.4 pins sodium to "mc1.21.4-0.6.13-fabric", so a valid
        // jar recorded under another version is installed again.
        bool in_order = entry && managed_file_valid(game, *entry);
        if (in_order && pin) {
            const auto* v = text_member(*entry, "version");
            in_order = v && *v == *pin;
        }
        if (in_order) continue;

        // No deferred record is passed, as the list is read back from disk after each install.
        auto result = pin ? install_pinned_version_with_client(client, paths.profiles_dir, profile_id,
                                                               mod.slug, minecraft_version, loader, *pin)
                          : install_custom_with_client(client, paths, profile_id, mod.slug, minecraft_version,
                                                       loader, true);
        if (!result) {
            // A cancel ends the repair as it ends every transfer, not as a failed mod.
            if (result.error().message() == "Transfer cancelled") return fail(std::move(result.error()));
            Error error = std::move(result.error())
                              .context(fmt::format("Could not repair {} for Minecraft {}", mod.name,
                                                   minecraft_version));
            // The first required mod that fails ends the repair, whereas `install_preset` tries
            // them all. An optional one only becomes a row in "skipped".
            if (mod.required) return fail(std::move(error));
            OrderedJson row = OrderedJson::object();
            row["error"] = error.message();
            row["name"] = mod.name;
            row["required"] = false;
            row["slug"] = mod.slug;
            skipped.push_back(std::move(row));
            continue;
        }
        OrderedJson row = OrderedJson::object();
        row["report"] = ordered(*result);
        row["slug"] = mod.slug;
        row["version"] = pin ? OrderedJson(*pin) : OrderedJson(nullptr);
        repaired.push_back(std::move(row));
        // One install may bring in a mod that comes later in the preset; with the fresh list that
        // mod is found in order and not installed twice.
        record = read_managed_list(game);
    }

    SKERRY_TRY(notes, reconcile_managed_fabric_compatibility(paths, profile_id, loader,
                                                             optional_slugs(preset->mods)));
    for (const Json& note : notes) skipped.push_back(ordered(note));
    SKERRY_TRY(applied, apply_pack_settings(paths, profile_id, pack));

    OrderedJson out = OrderedJson::object();
    // Getting here means every required mod is in order or was repaired, so this is constant.
    // Optional failures show only in "skipped".
    out["compatible"] = true;
    out["optimizationSettingsApplied"] = applied;
    out["repaired"] = std::move(repaired);
    out["skipped"] = std::move(skipped);
    return out;
}

}  // namespace skerryclient_lib::mods

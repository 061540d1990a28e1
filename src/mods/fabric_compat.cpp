/*
 * Finds relations between a profile's managed Fabric mods that do not hold, and repairs them by
 * removing optional mods. Each pass reads the mods afresh, asks first_problem for one violation,
 * removes one mod and starts again, because a removal can change which relations apply.
 * Separately, fabric_status reports the loader, API and game versions recorded for a profile.
 */
#include "mods/fabric_compat.hpp"

#include <map>
#include <optional>
#include <vector>

#include "base/json.hpp"
#include "base/text.hpp"
#include "core/profiles.hpp"
#include "mods/fabric_metadata.hpp"
#include "mods/managed_record.hpp"
#include "mods/mod_paths.hpp"
#include "mods/version_predicates.hpp"

namespace skerryclient_lib::mods {

namespace {

// The underscore is needed because requires is a keyword in C++20.
enum class ProblemKind { requires_, breaks, conflicts };

// The pointers refer to elements of the vector given to first_problem, so a Problem is valid only
// while that vector is alive and unchanged.
struct Problem {
    ProblemKind kind;
    const FabricInstalledMod* declaring;
    const FabricInstalledMod* other;
    std::string message;
};

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

// Goes through the mods in list order, and for each through depends, breaks and conflicts in that
// order, so the same input reports the same violation.
std::optional<Problem> first_problem(const std::vector<FabricInstalledMod>& mods) {
    std::map<std::string, const FabricInstalledMod*> by_id;
    for (const auto& m : mods) by_id[m.id] = &m;  // a later mod of the same id wins
    auto find = [&](const std::string& id) -> const FabricInstalledMod* {
        auto it = by_id.find(id);
        return it == by_id.end() ? nullptr : it->second;
    };
    for (const auto& mod : mods) {
        for (const auto& [other_id, predicates] : mod.depends) {
            const auto* other = find(other_id);
            // Only the given mods are known here, so a dependency on anything outside them is
            // passed over, not reported as missing.
            if (!other) continue;
            // Predicates are alternatives and one match is enough. fabric_relations drops
            // relations without predicates, so an empty list does not arrive here and read as
            // unsatisfied.
            bool any = false;
            for (const auto& p : predicates) any = any || version_predicate_matches(other->version, p);
            if (!any)
                return Problem{ProblemKind::requires_, &mod, other,
                               mod.id + " " + mod.version + " requires " + other_id + " " +
                                   joined(predicates, " or ") + ", but " + other->version + " is installed"};
        }
        // Here a match is the problem, the reverse of depends. breaks and conflicts are treated
        // alike.
        for (const auto kind : {ProblemKind::breaks, ProblemKind::conflicts}) {
            for (const auto& [other_id, predicates] :
                 kind == ProblemKind::breaks ? mod.breaks : mod.conflicts) {
                const auto* other = find(other_id);
                if (!other) continue;
                bool any = false;
                for (const auto& p : predicates) any = any || version_predicate_matches(other->version, p);
                if (any)
                    return Problem{kind, &mod, other,
                                   mod.id + " " + mod.version + " is incompatible with " + other_id + " " +
                                       other->version + " (" + joined(predicates, " or ") + ")"};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// Succeeds only when a pass finds no violation. On an error the notes are not returned, and
// removals made by earlier passes are not undone.
Result<Json> reconcile_managed_fabric_compatibility(const paths::AppPaths& paths, std::string_view profile_id,
                                                    std::string_view loader,
                                                    const std::set<std::string>& optional_slugs) {
    Json notes = Json::array();
    if (!text::ascii_equals_ignoring_case(loader, "fabric") || loader.size() != 6) return notes;
    const stdfs::path game = game_dir(paths, profile_id);
    for (int pass = 1;; ++pass) {
        std::vector<FabricInstalledMod> mods;
        for (const Json& entry : read_managed_list(game)) {
            const auto* provider = text_member(entry, "provider");
            // Entries from another provider, or without one, take no part in the check.
            if (!provider || *provider != "modrinth") continue;
            // An entry that yields no mod is skipped, but a metadata error ends the whole call.
            SKERRY_TRY(mod, read_fabric_mod(game, entry));
            if (mod) mods.push_back(std::move(*mod));
        }
        if (mods.empty()) return notes;
        auto problem = first_problem(mods);
        if (!problem) return notes;

        std::string slug;
        // The declaring mod is preferred. The other one may go only for breaks or conflicts: if a
        // required A needs B 2 and an optional B 1 is installed, removing B would leave A without
        // the mod it needs, so this case fails.
        if (optional_slugs.contains(problem->declaring->slug)) {
            slug = problem->declaring->slug;
        } else if (problem->kind != ProblemKind::requires_ && optional_slugs.contains(problem->other->slug)) {
            slug = problem->other->slug;
        } else {
            return fail("SkerryClient detected an incompatible required Fabric mod set before launch: " +
                        problem->message);
        }
        // The game cannot start beside it, so its jar goes even where a pack also carries it.
        SKERRY_TRY(removed, remove(paths, profile_id, slug, true));
        if (!removed.preserved.empty()) return fail("Could not remove " + removed.preserved.front());
        Json note = Json::object();
        note["action"] = "removed-incompatible-optional-mod";
        note["reason"] = problem->message;
        note["required"] = false;
        note["slug"] = slug;
        // shared_with appears in the note only when some other owner carries the mod.
        if (!removed.shared_with.empty()) {
            Json packs = Json::array();
            for (const Json& owner : removed.shared_with)
                if (const auto* carrier = text_member(owner, "slug")) packs.push_back(*carrier);
            note["shared_with"] = std::move(packs);
        }
        notes.push_back(std::move(note));
        // Passes count from 1 and this comes after the removal, so the 32nd removal ends in the
        // error without another check; at most 31 can lead to success.
        if (pass == kMaxReconcilePasses)
            return fail(
                "SkerryClient could not stabilize the Fabric optimization pack after repeated compatibility "
                "repairs");
    }
}

// Uses only the stored profile and its mod record. The latest_ fields repeat the current_ values
// and both update flags are constant.
Result<OrderedJson> fabric_status(const paths::AppPaths& paths, std::string_view profile_id) {
    SKERRY_TRY(found, profiles::get(paths, profile_id));
    if (!found) return fail("Profile not found");
    // Stays null when the record is not an array, has no fabric-api entry, or that entry has no
    // version.
    Json api_version = nullptr;
    const Json record = custom_mods(paths, profile_id);
    if (record.is_array()) {
        for (const Json& entry : record) {
            const auto* slug = text_member(entry, "slug");
            if (!slug || *slug != "fabric-api") continue;
            if (auto it = entry.find("version"); it != entry.end()) api_version = *it;
            break;
        }
    }
    // Converts between the two JSON types by way of text. The replace handler substitutes invalid
    // UTF-8, where the default one would throw from dump.
    const OrderedJson api =
        OrderedJson::parse(api_version.dump(-1, ' ', false, Json::error_handler_t::replace));
    const OrderedJson loader =
        found->loader_version ? OrderedJson(*found->loader_version) : OrderedJson(nullptr);
    OrderedJson out = OrderedJson::object();
    out["api_update_available"] = false;
    out["current_api_version"] = api;
    out["current_loader_version"] = loader;
    out["latest_api_version"] = api;
    out["latest_loader_version"] = loader;
    out["loader_update_available"] = false;
    out["minecraft_version"] = found->version;
    return out;
}

}  // namespace skerryclient_lib::mods

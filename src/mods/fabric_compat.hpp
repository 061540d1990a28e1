#pragma once
// After presets and packs install their Fabric mods, the profile's managed jars are checked
// against each other: the first unsatisfied depends/breaks/conflicts relation removes an optional
// mod that causes it, pass after pass, until the set is consistent. A conflict that only required
// mods explain fails the install before the user tries to launch.
#include <set>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::mods {

inline constexpr int kMaxReconcilePasses = 32;

// The removal notes ({"action", "reason", "required": false, "slug"}) in removal order; [] for
// loaders other than Fabric.
Result<Json> reconcile_managed_fabric_compatibility(const paths::AppPaths& paths, std::string_view profile_id,
                                                    std::string_view loader,
                                                    const std::set<std::string>& optional_slugs);

// The profile's Fabric status; "Profile not found" when no profile has the id.
Result<OrderedJson> fabric_status(const paths::AppPaths& paths, std::string_view profile_id);

}  // namespace skerryclient_lib::mods

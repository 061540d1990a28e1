#pragma once
// The "fabric.mod.json" of a managed jar: its id, version and its relations to other mods.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::mods {

namespace stdfs = std::filesystem;

// Jars come from the web: a metadata member that unpacks to more than this is refused.
inline constexpr std::uint64_t kMaxFabricMetadataBytes = 4ull << 20;

// Another mod's id and the predicates (never empty) of one relation.
using FabricRelation = std::pair<std::string, std::vector<std::string>>;

struct FabricInstalledMod {
    std::string slug;     // of the managed entry
    std::string id;       // never empty
    std::string version;  // "0.0.0" when the metadata has no string "version"
    std::vector<FabricRelation> depends;
    std::vector<FabricRelation> breaks;
    std::vector<FabricRelation> conflicts;
};

// The entry's jar in game_dir/mods read as a Fabric mod. Nothing (skipped) for entries without a
// slug or plain file name, jars that cannot be opened or have no "fabric.mod.json" or no id; an
// error when the metadata is not UTF-8 or not JSON ("{jar} has an invalid fabric.mod.json"),
// or larger than kMaxFabricMetadataBytes.
Result<std::optional<FabricInstalledMod>> read_fabric_mod(const stdfs::path& game_dir, const Json& entry);
// Members of a "depends"/"breaks"/"conflicts" object in key order: a string is one predicate,
// an array its strings (dropped when it has none); anything else is dropped.
std::vector<FabricRelation> fabric_relations(const Json* value);

// The member's bytes, nullopt when the archive cannot be opened or has no such member; an error
// when the member cannot be read or unpacks to more than `max_bytes`.
Result<std::optional<std::string>> read_jar_member(const stdfs::path& jar, std::string_view member,
                                                   std::uint64_t max_bytes);

}  // namespace skerryclient_lib::mods

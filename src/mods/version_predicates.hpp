#pragma once
// Fabric's version predicate language as the compatibility check reads it: ">=0.90.0",
// "1.20.x", "~1.2", "^0.4", ">=1.0 <2.0", "1.0 || 2.0", "*". Versions are texts; where numbers
// are needed they become lists of unsigned 64-bit components ("0.15.11+build.7" is 0, 15, 11).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace skerryclient_lib::mods {

enum class VersionOrder { less, equal, greater, not_comparable };

// Leading white space and lower-case "v"s are dropped and "-"/"+" suffixes ignored; each
// "."-part contributes its leading digits, and a wildcard, an empty part or a part that starts
// with another character ends the list. Empty lists and numbers beyond 64 bits fail.
std::optional<std::vector<std::uint64_t>> parse_version_components(std::string_view text);
// Component-wise with zero padding ("1.0" equals "1"); not comparable when either fails to parse.
VersionOrder compare_versions(std::string_view a, std::string_view b);
bool version_predicate_matches(std::string_view version, std::string_view predicate);

}  // namespace skerryclient_lib::mods

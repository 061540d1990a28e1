#pragma once
// The in-game UI companion: the game versions it supports (one target each), where its JAR and
// marker live, and the tests a companion or runtime-component JAR must pass.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::companion {

namespace stdfs = std::filesystem;

struct CompanionTarget {
    std::string id;
    std::string minecraft_version;
    std::string loader;
    std::string filename;
    std::string fabric_api_version;
    std::uint32_t java_version = 0;

    bool operator==(const CompanionTarget&) const = default;
};

// The Fabric mod id of the companion.
inline constexpr std::string_view kCompanionModId = "skerryclient_presence";
// fabric.mod.json is read up to this size.
inline constexpr std::size_t kModJsonLimit = 1 << 20;

// The targets document built into the program.
std::string_view builtin_targets_document();

// Entries that break a rule are dropped; a document that is not one gives no targets.
std::vector<CompanionTarget> parse_targets(std::string_view document);
// The built-in targets; "resources/companion/targets.json" under the resource root only when the
// built-in document yields none.
std::vector<CompanionTarget> runtime_targets(const stdfs::path& resource_root);
// The first target of that version (trimmed, exact) and loader (trimmed, any case).
std::optional<CompanionTarget> find_target(const std::vector<CompanionTarget>& targets, std::string_view minecraft_version,
                                           std::string_view loader);
// From the built-in document alone.
bool has_target(std::string_view minecraft_version, std::string_view loader);

// <components>/companion/<filename>.sha256, and the installed JAR beside it.
stdfs::path target_marker(const paths::AppPaths& paths, const CompanionTarget& target);
stdfs::path installed_jar(const paths::AppPaths& paths, const CompanionTarget& target);
// The marker's trimmed text; nullopt when missing, unreadable or blank.
std::optional<std::string> read_marker(const stdfs::path& marker);
// x.jar -> x.jar.tmp.
stdfs::path temporary_jar(const stdfs::path& jar);

// A JAR whose fabric.mod.json names the companion.
Result<void> validate_companion_jar(const stdfs::path& jar);
// A JAR whose fabric.mod.json names `expected_mod_id` (Fabric API: "fabric-api").
Result<void> validate_runtime_component(const stdfs::path& jar, std::string_view expected_mod_id);
// The companion test over downloaded bytes, with the messages of a published patch.
Result<void> validate_companion_bytes(std::string_view jar_bytes);

}  // namespace skerryclient_lib::companion

#pragma once
// Quick-start packs: the built-in manifest, the pre-install checks against Modrinth, the pack
// receipt that says a profile's pack is installed and intact, the parallel prefetch of a pack's
// files, the download estimate and the pack installation itself.
//
//     SKERRY_TRY(summary, mods::install_quick_start_pack(paths, id, "1.21.4", "fabric", pack,
//                                                        [](const std::string& msg, std::uint8_t p) {}));
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"
#include "mods/modrinth_client.hpp"

namespace skerryclient_lib::http {
class Client;
}

namespace skerryclient_lib::mods {

namespace stdfs = std::filesystem;

inline constexpr std::string_view kPackReceiptName = ".skerryclient-pack-ready.json";
inline constexpr std::string_view kModStampFileName = "mod-checksums-v1.json";

// ---- the manifest and the pack-mod fields every reader shares

// {"schemaVersion": 1, "packs": [...]}, parsed afresh on every call.
Json builtin_quick_start_manifest();
// The first built-in pack for the version (exact), loader (ASCII case ignored) and preset (exact,
// when given).
// (Preset installation reaches it through find_builtin_quick_start_pack once the hooks are set.)
std::optional<Json> lookup_builtin_quick_start_pack(std::string_view minecraft_version,
                                                    std::string_view loader,
                                                    std::optional<std::string_view> preset_id);
// Makes preset installation use the built-in packs and their preflight.
void register_quick_start_hooks();

// A profile's "modLoader" as the pack code compares and records it: trimmed of Unicode white
// space, A-Z lowered. Every command hands the pack functions this form, so that the receipt one
// of them writes is the receipt the others rebuild ("Fabric" and "fabric" are one loader).
std::string quick_start_loader(std::string_view profile_loader);
// The "slug" text trimmed of Unicode white space; "" when missing or the mod is not an object.
std::string quick_start_slug(const Json& mod);
// "versionId" when present (non-blank text, else none), else "version_id" by the same rule.
// With `trim_blank` a text that is blank after trimming counts as none; without, only "" does.
std::optional<std::string> quick_start_version_id(const Json& mod, bool trim_blank);
// "version" when it is text that is not empty (after trimming with `trim_blank`).
std::optional<std::string> quick_start_version_number(const Json& mod, bool trim_blank);
// "name" when present (its text, else "Quick Start mod"), else the untrimmed "slug" by that rule.
std::string quick_start_label(const Json& mod);
bool quick_start_required(const Json& mod);

// The release of one pack mod: by version id, else by pinned "version", else the release rule.
Result<Json> resolve_quick_start_release(const ModrinthClient& client, const Json& mod, std::string_view slug,
                                         std::string_view minecraft_version, std::string_view loader);
// The one API request that look-up makes, for sending it ahead; none when it would fail before
// asking.
std::optional<std::string> quick_start_release_path(const Json& mod, std::string_view slug,
                                                    std::string_view minecraft_version,
                                                    std::string_view loader);

// The picked file of a release: the first object with "primary" true, else the first element.
Result<Json> primary_release_file(const Json& release);
// A whole number of 0 or more, however it was stored; nothing for fractions and negatives.
std::optional<std::uint64_t> unsigned_value(const Json& value);
// A release's "id", else "version_number", else "unknown".
std::string release_key(const Json& release);

// ---- preflight and validation

Result<void> verify_release_tree(const ModrinthClient& client, const Json& release,
                                 std::string_view minecraft_version, std::string_view loader,
                                 std::set<std::string>& visited, int depth = 0);
Result<void> optimization_pack_preflight(const ModrinthClient& client, const Json& pack);
Result<Json> validated_quick_start_packs();
// {"checked", "compatible": true, "optionalWarnings"}.
Result<Json> validate_quick_start_manifest(std::string_view minecraft_version, std::string_view loader,
                                           const Json& pack);

// ---- receipt and readiness

Json pack_receipt(std::string_view minecraft_version, std::string_view loader, const Json& pack,
                  const std::vector<Json>& installed);
bool quick_start_ready(const paths::AppPaths& paths, std::string_view profile_id,
                       std::string_view minecraft_version, std::string_view loader, const Json& pack);
bool quick_start_item_ready(const stdfs::path& game_dir, const std::vector<Json>& entries, const Json& mod);

// ---- prefetch

using QuickStartProgress = std::function<void(const std::string& message, std::uint8_t percentage)>;

struct QuickStartPrefetchEvent {
    enum class Kind { Resolving, Downloading, DownloadProgress, Reused, Prepared, Failed };
    Kind kind;
    std::string label;
    std::string error;  // Failed only
};
using PrefetchSender = std::function<void(QuickStartPrefetchEvent)>;

// Puts one pack mod's primary file, verified, into game_dir/mods: kept when already there,
// copied from another profile holding the same verified file, else downloaded.
Result<void> prefetch_quick_start_file(const ModrinthClient& client, const paths::AppPaths& paths,
                                       const stdfs::path& game_dir, const Json& mod,
                                       std::string_view minecraft_version, std::string_view loader,
                                       const PrefetchSender& send);
// The same through a given HTTP handle (each prefetch worker keeps one, so its connection is
// reused from file to file).
Result<void> prefetch_quick_start_file_with(const ModrinthClient& client, const paths::AppPaths& paths,
                                            const stdfs::path& game_dir, const Json& mod,
                                            std::string_view minecraft_version, std::string_view loader,
                                            const PrefetchSender& send, http::Client* http);
// Up to four workers over `pending`; reports on the calling thread, 8 to 50, never falling.
void run_quick_start_prefetch(const ModrinthClient& client, const paths::AppPaths& paths,
                              const stdfs::path& game_dir, std::string_view minecraft_version,
                              std::string_view loader, const std::vector<Json>& pending,
                              const QuickStartProgress& progress);

// ---- estimate

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);
Result<std::uint64_t> estimate_release_tree_bytes(const ModrinthClient& client, const Json& release,
                                                  std::string_view minecraft_version, std::string_view loader,
                                                  std::set<std::string>& visited, int depth = 0);
Result<std::uint64_t> estimate_preset_download_bytes(const paths::AppPaths& paths,
                                                     std::string_view profile_id, std::string_view preset_id,
                                                     std::string_view minecraft_version,
                                                     std::string_view loader);
Result<std::uint64_t> estimate_quick_start_manifest_download_bytes(const paths::AppPaths& paths,
                                                                   std::string_view profile_id,
                                                                   std::string_view minecraft_version,
                                                                   std::string_view loader, const Json& pack);

// ---- installation

// {"installed", "optimizationSettingsApplied", "skipped"}.
Result<Json> install_quick_start_pack(const paths::AppPaths& paths, std::string_view profile_id,
                                      std::string_view minecraft_version, std::string_view loader,
                                      const Json& pack, const QuickStartProgress& progress);

}  // namespace skerryclient_lib::mods

#pragma once
// Installs a Modrinth release into a profile's mods folder with the releases of its required
// dependencies (depth first, each release once), and records every installed file as a managed
// mod in one write at the end. Every entry point answers {"error": null, "installed": [...],
// "success": true}, dependencies listed before the mods that need them.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"
#include "mods/modrinth_client.hpp"
#include "mods/profile_files.hpp"

namespace skerryclient_lib::mods {

namespace stdfs = std::filesystem;

// A dependency chain deeper than this is refused rather than followed.
inline constexpr int kMaxDependencyDepth = 64;

struct InstallRun {
    std::set<std::string> visited = {};  // visit keys of the releases taken
    std::vector<Json> installed = {};    // managed entries, in the order their files were placed
    int depth = 0;
    // Entries an enclosing caller placed earlier and will record later; their files count as
    // recorded when a new release of the same project replaces them.
    const std::vector<Json>* unrecorded = nullptr;
    // The jars this run keeps as its own until its lines are written; a jar it wrote itself goes
    // with its claim if the run records nothing.
    std::vector<FileClaim> claims = {};
    // Claims of an enclosing caller's earlier installs, which count as this run's own.
    const std::vector<FileClaim>* earlier_claims = nullptr;
    // Earlier jars of the projects installed, replaced by another file name: they go once the
    // record no longer names them.
    std::vector<std::string> replaced = {};
};

// For a caller that installs many mods in a row and writes the record once (each write is synced
// to disk): the installs' entries wait here, and so do the claims on their jars and the jars they
// replace.
struct DeferredRecord {
    std::vector<Json> entries;
    std::vector<FileClaim> claims;
    std::vector<std::string> replaced;
};

// Writes the managed lines of installed mods under the records lock, once each of their jars
// still holds the bytes that were placed; a jar gone or changed meanwhile (a removal while the
// install was at work) fails it with nothing recorded. The earlier jars in `replaced` go after
// the record stops naming them. `own`: the installs' claims.
Result<void> record_installed(const stdfs::path& game_dir, const std::vector<Json>& lines,
                              const std::vector<std::string>& replaced, std::vector<const FileClaim*> own);
// The same for what a caller deferred; its claims end once the lines are written.
Result<void> record_deferred(const stdfs::path& game_dir, DeferredRecord& deferred);

// "version:{id}", else "project:{project_id}", else "version:{version_number}" or "version:unknown".
std::string visit_key(const Json& version);

// Places `version`'s file (and, with dependencies, those of its required dependencies first)
// into `mods_dir` and adds their entries to `run`; the record is not written here.
Result<void> install_modrinth_version_files(const ModrinthClient& client, const stdfs::path& mods_dir,
                                            const Json& version, std::string_view minecraft_version,
                                            std::string_view loader, bool with_dependencies, InstallRun& run);

Result<Json> install_selected_release(const ModrinthClient& client, const stdfs::path& profiles_dir,
                                      std::string_view profile_id, std::string_view project_ref,
                                      std::string_view name, std::string_view minecraft_version,
                                      std::string_view loader, const Json& version, bool with_dependencies,
                                      DeferredRecord* deferred = nullptr);

// The release chosen by the release rule for `project`. With `deferred` the entries wait there
// instead of being merged into the record.
Result<Json> install_custom_with_client(const ModrinthClient& client, const paths::AppPaths& paths,
                                        std::string_view profile_id, std::string_view project,
                                        std::string_view minecraft_version, std::string_view loader,
                                        bool with_dependencies,
                                        DeferredRecord* deferred = nullptr);
Result<Json> install_custom(const paths::AppPaths& paths, std::string_view profile_id,
                            std::string_view project, std::string_view minecraft_version,
                            std::string_view loader, bool with_dependencies);

// A release given by its Modrinth version id; `project_ref` and `name` only go into messages.
Result<Json> install_version_with_client(const ModrinthClient& client, const paths::AppPaths& paths,
                                         std::string_view profile_id, std::string_view project_ref,
                                         std::string_view name, std::string_view minecraft_version,
                                         std::string_view loader, std::string_view version_id,
                                         bool with_dependencies);

// The release whose "version_number" is `pinned`, without dependencies.
Result<Json> install_pinned_version(const stdfs::path& profiles_dir, std::string_view profile_id,
                                    std::string_view project, std::string_view minecraft_version,
                                    std::string_view loader, std::string_view pinned);
Result<Json> install_pinned_version_with_client(const ModrinthClient& client, const stdfs::path& profiles_dir,
                                                std::string_view profile_id, std::string_view project,
                                                std::string_view minecraft_version, std::string_view loader,
                                                std::string_view pinned,
                                                DeferredRecord* deferred = nullptr);

}  // namespace skerryclient_lib::mods

#pragma once
// The launcher's own directories and files, resolved once at start-up.
#include <filesystem>

#include "base/result.hpp"

namespace skerryclient_lib::paths {

namespace stdfs = std::filesystem;

// R is the launcher root, D = R/".skerryclient" the data directory (also the default game directory).
struct AppPaths {
    stdfs::path root;                   // R
    stdfs::path data_dir;               // D
    stdfs::path settings_file;          // R/settings.json
    stdfs::path accounts_file;          // R/accounts.json
    stdfs::path profiles_file;          // R/profiles.json
    stdfs::path profiles_dir;           // D/profiles
    stdfs::path modrinth_cache_file;    // R/modrinth_cache.json
    stdfs::path selected_profile_file;  // D/cache/selected-profile.txt
    stdfs::path default_game_dir;       // D
    stdfs::path runtimes_dir;           // D/runtimes
    stdfs::path renderers_dir;          // D/cache/renderers
    stdfs::path cache_dir;              // D/cache
    stdfs::path hud_cache_dir;          // D/hud-cache
    stdfs::path offline_skins_dir;      // R/offline-skins
    stdfs::path skin_library_file;      // R/skin-library.json
    stdfs::path components_dir;         // R/components
    stdfs::path logs_dir;               // R/logs
    stdfs::path temp_dir;               // D/cache/temp

    // The record for a given root, built by plain joining; nothing is touched on disk.
    static AppPaths for_root(const stdfs::path& root);

    // Resolves the root below the application-data directory, migrates older layouts into
    // place and creates the tree.
    static Result<AppPaths> discover();

    // Creates every directory and the seed files that are missing; existing files are never touched.
    Result<void> ensure() const;

    AppPaths clone() const { return *this; }

    bool operator==(const AppPaths&) const = default;
};

// Moves a directory tree, falling back to a merging copy when a rename is not possible.
Result<void> move_dir_or_copy(const stdfs::path& source, const stdfs::path& target);

// Copies a tree; an existing file is replaced only by a strictly newer one.
Result<void> copy_dir_recursive(const stdfs::path& source, const stdfs::path& target);

}  // namespace skerryclient_lib::paths

/*
 * Derives the launcher's paths from one root, moves older layouts into place and creates the tree.
 * AppPaths::discover drives it: it creates the root and data directories, empties the migration
 * folders, moves the old root folders and the selected profile, and only then calls ensure. That
 * order matters because directories and seed files made earlier would occupy the places old data
 * should take. Failures stop the sequence and are returned, except that failing to delete an
 * already handled source is ignored.
 */
#include "core/paths.hpp"

#include <string>
#include <system_error>

#include "core/path_compare.hpp"
#include "platform/app_dirs.hpp"

namespace skerryclient_lib::paths {

namespace {

constexpr std::string_view kDataDirName = ".skerryclient";

Result<void> create_dirs(const stdfs::path& dir) {
    std::error_code ec;
    stdfs::create_directories(dir, ec);
    if (ec) return fail(Error::os(ec));
    return {};
}

// Looks at the entry itself, so a dangling symbolic link counts as existing and its place is not
// taken. A failed status query yields false.
bool exists_no_follow(const stdfs::path& p) {
    std::error_code ec;
    return stdfs::symlink_status(p, ec).type() != stdfs::file_type::not_found && !ec;
}

Result<void> create_parent(const stdfs::path& p) {
    // A bare file name has no parent, and there is nothing to create for it.
    if (!p.has_parent_path()) return {};
    return create_dirs(p.parent_path());
}

std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Where one entry of a migration folder belongs.
stdfs::path migration_target(const stdfs::path& root, const stdfs::path& data, const stdfs::path& name) {
    // Only the comparison ignores case; the entry keeps its own spelling in the target, so
    // "Settings.JSON" goes to R/Settings.JSON. Both Java folder names map to D/runtimes instead.
    const std::string key = ascii_lower(name.string());
    if (key == "java" || key == "runtimes") return data / "runtimes";
    for (std::string_view d : {"cache", "assets", "profiles", "versions", "hud-cache", "libraries"})
        if (key == d) return data / name;
    for (std::string_view f : {"accounts.json", "profiles.json", "settings.json", "modrinth_cache.json"})
        if (key == f) return root / name;
    // Unknown entries are kept aside rather than dropped, since the migration folder is deleted
    // afterwards: "notes.txt" lands in D/cache/migration-recovery/notes.txt.
    return data / "cache" / "migration-recovery" / name;
}

// A non-directory entry is copied only to a free place; the old one goes either way, so a
// stale duplicate never shadows the newer file already in place.
Result<void> migrate_file(const stdfs::path& entry, const stdfs::path& target) {
    SKERRY_CHECK(create_parent(target));
    std::error_code ec;
    if (!exists_no_follow(target)) {
        // Copies a symbolic link as a link instead of the file it points to. A failure returns
        // before the removal below, so the old entry survives.
        stdfs::copy(entry, target, stdfs::copy_options::copy_symlinks, ec);
        if (ec) return fail(Error::os(ec));
    }
    stdfs::remove(entry, ec);
    return {};
}

Result<void> migrate_folder(const stdfs::path& folder, const stdfs::path& root, const stdfs::path& data) {
    std::error_code ec;
    // A missing folder is the normal case after the first migration and counts as success.
    if (!stdfs::is_directory(folder, ec)) return {};
    stdfs::directory_iterator it(folder, ec);
    if (ec) return fail(Error::os(ec));
    for (const stdfs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return fail(Error::os(ec));
        const stdfs::path entry = it->path();
        const stdfs::path target = migration_target(root, data, entry.filename());
        // The status of the entry itself is used, so a link to a directory goes to migrate_file
        // and its contents are not walked.
        const auto type = it->symlink_status(ec).type();
        if (ec) return fail(Error::os(ec));
        if (type == stdfs::file_type::directory) {
            SKERRY_CHECK(move_dir_or_copy(entry, target));
        } else {
            SKERRY_CHECK(migrate_file(entry, target));
        }
    }
    // A failed increment turns the iterator into the end iterator and leaves the loop, so its
    // error has to be caught here, before the folder is deleted.
    if (ec) return fail(Error::os(ec));
    // Reached only once each entry has been handled; an earlier error leaves the folder for the
    // next start.
    stdfs::remove_all(folder, ec);
    return {};
}

Result<void> migrate_old_root_layout(const stdfs::path& root, const stdfs::path& data) {
    // Several sources share a target: "java" and "runtimes" both go to D/runtimes, where the later
    // one merges with what the earlier one left. "minecraft" goes to D itself, which discover has
    // already created, so it is merged by copying rather than renamed.
    const std::pair<const char*, stdfs::path> moves[] = {
        {"profiles", data / "profiles"},   {"assets", data / "assets"},
        {"libraries", data / "libraries"}, {"versions", data / "versions"},
        {"hud-cache", data / "hud-cache"}, {"minecraft", data},
        {"java", data / "runtimes"},       {"runtimes", data / "runtimes"},
        {"renderers", data / "cache" / "renderers"},
        {"cache", data / "cache"},         {"temp", data / "cache" / "temp"},
        {"secure-tokens", data / "cache" / "secure-tokens"},
    };
    for (const auto& [name, target] : moves) SKERRY_CHECK(move_dir_or_copy(root / name, target));
    return {};
}

Result<void> migrate_selected_profile(const stdfs::path& root, const stdfs::path& data) {
    const stdfs::path old_file = root / "selected-profile.txt";
    const stdfs::path target = data / "cache" / "selected-profile.txt";
    std::error_code ec;
    // A selection already in the new place wins, and the old file is then left where it is.
    if (!stdfs::is_regular_file(old_file, ec) || exists_no_follow(target)) return {};
    SKERRY_CHECK(create_parent(target));
    stdfs::rename(old_file, target, ec);
    if (!ec) return {};
    // A rename can fail, for instance across file systems; the copy then replaces it, and the old
    // file is removed only after the copy succeeded.
    ec.clear();
    stdfs::copy_file(old_file, target, ec);
    if (ec) return fail(Error::os(ec));
    stdfs::remove(old_file, ec);
    return {};
}

Result<void> write_seed(const stdfs::path& file, std::string_view bytes);

}  // namespace

AppPaths AppPaths::for_root(const stdfs::path& root) {
    const stdfs::path data = root / kDataDirName;
    const stdfs::path cache = data / "cache";
    return AppPaths{
        .root = root,
        .data_dir = data,
        .settings_file = root / "settings.json",
        .accounts_file = root / "accounts.json",
        .profiles_file = root / "profiles.json",
        .profiles_dir = data / "profiles",
        .modrinth_cache_file = root / "modrinth_cache.json",
        .selected_profile_file = cache / "selected-profile.txt",
        .default_game_dir = data,
        .runtimes_dir = data / "runtimes",
        .renderers_dir = cache / "renderers",
        .cache_dir = cache,
        .hud_cache_dir = data / "hud-cache",
        .offline_skins_dir = root / "offline-skins",
        .skin_library_file = root / "skin-library.json",
        .components_dir = root / "components",
        .logs_dir = root / "logs",
        .temp_dir = cache / "temp",
    };
}

Result<AppPaths> AppPaths::discover() {
    const auto app_data = app_dirs::data_home();
    if (!app_data) return fail("Could not resolve the application data directory");
    const stdfs::path root = *app_data / "SkerryClient";
    if (auto r = create_dirs(root); !r)
        return fail("Could not create SkerryClient root " + root.string(), std::move(r.error()));
    const stdfs::path data = root / kDataDirName;
    // D must exist before the migrations, which rename folders into it.
    SKERRY_CHECK(create_dirs(data));

    for (const char* folder : {"skerryclient-migrations", ".skerryclient-migrations"})
        SKERRY_CHECK(migrate_folder(root / folder, root, data));
    SKERRY_CHECK(migrate_old_root_layout(root, data));
    SKERRY_CHECK(migrate_selected_profile(root, data));

    AppPaths paths = for_root(root);
    // Has to stay last: a seeded "[]" in profiles.json would make migrate_file treat the place as
    // taken and delete the old profiles.
    SKERRY_CHECK(paths.ensure());
    return paths;
}

Result<void> AppPaths::ensure() const {
    const stdfs::path dirs[] = {
        root,           data_dir,          data_dir / "assets", data_dir / "libraries",
        data_dir / "versions", profiles_dir, cache_dir,         hud_cache_dir,
        offline_skins_dir, components_dir, runtimes_dir,        runtimes_dir / "Eclipse-Temurin-Bundle",
        renderers_dir,  logs_dir,          temp_dir,
    };
    // An existing directory is no error, so repeated calls are harmless. The failing path is put
    // in front of the system error.
    for (const auto& dir : dirs)
        if (auto r = create_dirs(dir); !r) return fail("Could not create " + dir.string(), std::move(r.error()));

    SKERRY_CHECK(write_seed(profiles_file, "[]"));
    SKERRY_CHECK(write_seed(modrinth_cache_file, "{}"));
    SKERRY_CHECK(write_seed(skin_library_file, "{\n  \"accounts\": {}\n}"));
    return {};
}

namespace {

Result<void> write_seed(const stdfs::path& file, std::string_view bytes) {
    if (exists_no_follow(file)) return {};
    // The "x" mode refuses to open an existing file, so one that appears after the check above is
    // not truncated.
    std::FILE* f = std::fopen(file.c_str(), "wbx");
    if (!f) return fail(Error::os(errno));
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Saved before fclose, which may overwrite errno. Closing is checked too, because buffered
    // bytes may fail to reach the file only then.
    const int write_errno = errno;
    if (std::fclose(f) != 0 || !ok) return fail(Error::os(ok ? errno : write_errno));
    return {};
}

}  // namespace

Result<void> move_dir_or_copy(const stdfs::path& source, const stdfs::path& target) {
    std::error_code ec;
    // A missing source is success, which lets the migrations list each old folder without checking
    // for it.
    if (!stdfs::is_directory(source, ec)) return {};
    // Without this check a directory would be merged onto itself and then deleted as the source.
    if (same_components(source, target)) return {};
    // Renaming is tried only for a free target. An existing target, or a failed rename, leads to
    // the merging copy below, and the source is removed only if that copy succeeds.
    if (!exists_no_follow(target)) {
        SKERRY_CHECK(create_parent(target));
        stdfs::rename(source, target, ec);
        if (!ec) return {};
    }
    SKERRY_CHECK(copy_dir_recursive(source, target));
    stdfs::remove_all(source, ec);
    return {};
}

Result<void> copy_dir_recursive(const stdfs::path& source, const stdfs::path& target) {
    std::error_code ec;
    if (!exists_no_follow(source)) return {};
    // Done before the entries are read, so empty directories are carried over as well.
    SKERRY_CHECK(create_dirs(target));
    stdfs::directory_iterator it(source, ec);
    if (ec) return fail(Error::os(ec));
    for (const stdfs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return fail(Error::os(ec));
        const stdfs::path child = target / it->path().filename();
        const auto type = it->symlink_status(ec).type();
        if (ec) return fail(Error::os(ec));
        if (type == stdfs::file_type::directory) {
            SKERRY_CHECK(copy_dir_recursive(it->path(), child));
            continue;
        }
        bool copy = !exists_no_follow(child);
        if (!copy) {
            std::error_code e1, e2;
            const auto src_time = stdfs::last_write_time(it->path(), e1);
            const auto dst_time = stdfs::last_write_time(child, e2);
            // Equal times keep the existing file, and so does a time that cannot be read. A source
            // from 10:00 replaces a target from 09:00, but not one from 10:00.
            copy = !e1 && !e2 && src_time > dst_time;
        }
        if (!copy) continue;
        const auto opts = stdfs::copy_options::overwrite_existing | stdfs::copy_options::copy_symlinks;
        stdfs::copy(it->path(), child, opts, ec);
        if (ec) return fail(Error::os(ec));
    }
    if (ec) return fail(Error::os(ec));
    return {};
}

}  // namespace skerryclient_lib::paths

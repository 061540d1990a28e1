/*
 * Stores each profile as a profile.json in its own folder and derives everything else from those
 * records. list() is the centre: it scans the folders, migrates and sorts the records and rewrites
 * the index, and get(), select(), selected(), create() and update() all go through it. The index
 * file is therefore output that can be rebuilt, while the selected-profile file holds just an id.
 * Changes write the record first and refresh the index afterwards, because the refresh reads the
 * records back from disk.
 */
#include "core/profiles.hpp"

#include <algorithm>
#include <system_error>

#include "base/file_read.hpp"
#include "base/text.hpp"
#include "base/time.hpp"
#include "base/uuid.hpp"
#include "core/profile_options.hpp"
#include "core/slugify.hpp"
#include "core/sort_orders.hpp"
#include "core/storage.hpp"
#include "base/logging.hpp"

namespace skerryclient_lib::profiles {

namespace {

constexpr std::string_view kLogTarget = "skerryclient_lib::profiles";
// Inclusive limits for a profile's memory; settings.cpp uses the same two numbers for the
// launcher-wide value.
constexpr std::uint32_t kMinMemory = 1024;
constexpr std::uint32_t kMaxMemory = 262144;
constexpr const char* kGameSubdirs[] = {"mods", "config", "saves", "resourcepacks", "shaderpacks", "screenshots"};
// Files in the game folder that move_mods copies along with the mods.
constexpr const char* kProfileFeatureRecords[] = {".skerryclient-managed-mods.json", ".skerryclient-content.json"};

Error os_error(const std::error_code& ec) { return Error::os(ec); }

// Ids become folder names only through slugify, so no id reaches outside the profiles folder.
stdfs::path profile_dir(const paths::AppPaths& paths, std::string_view id) {
    return paths.profiles_dir / slugify(id);
}

// Out-of-range values are corrected, not refused: the 0 that a NewProfile starts with becomes
// 1024.
std::uint32_t clamp_memory(std::uint32_t memory) { return std::clamp(memory, kMinMemory, kMaxMemory); }

// Gives loader names one spelling, so update() can compare with "vanilla" directly: " Fabric "
// becomes "fabric" and blank text becomes "vanilla".
std::string loader_id(std::string_view given) {
    std::string loader = text::ascii_lower(text::trim(given));
    return loader.empty() ? "vanilla" : loader;
}

bool same_name(std::string_view a, std::string_view b) { return text::ascii_lower(a) == text::ascii_lower(b); }

// Empty text stands for no selection. Trimming makes a line feed at the end of the file harmless.
std::string read_selected_id(const paths::AppPaths& paths) {
    // A read failure (missing, a folder, an I/O error) counts as empty text.
    const auto content = read_whole_file(paths.selected_profile_file);
    if (!content) return {};
    return std::string(text::trim(*content));
}

// Each failure gives nullopt, so one damaged folder cannot make list() fail for all the others.
std::optional<Profile> read_entry(const stdfs::path& dir) {
    const stdfs::path file = dir / "profile.json";
    std::error_code ec;
    if (!stdfs::is_regular_file(file, ec)) return std::nullopt;
    const auto content = fs::read_utf8_file(file);
    if (!content) return std::nullopt;
    auto stored = parse_json(*content);
    if (!stored) return std::nullopt;
    auto profile = Profile::from_json(*stored);
    if (!profile) return std::nullopt;
    // When migrate reports a change, the parsed document is written back, not profile.to_json(). A
    // failed write is only logged, as the migrated profile in memory is still usable.
    if (models::migrate(*profile, *stored)) {
        if (auto written = fs::write_json_atomic(file, *stored); !written)
            logging::warn(kLogTarget, "Could not persist profile migration: " + written.error().message());
    }
    return std::move(*profile);
}

// list() already tries to write the index but ignores a failure. The second write_index is there
// to report it, and does no further write when the first one succeeded.
Result<void> refresh_index(const paths::AppPaths& paths) {
    SKERRY_TRY(all, list(paths));
    return write_index(paths.profiles_file, all);
}

Result<void> create_dirs(const stdfs::path& dir) {
    std::error_code ec;
    stdfs::create_directories(dir, ec);
    if (ec) return fail(os_error(ec));
    return {};
}

}  // namespace

Result<std::string> stored_text(const Profile& profile) { return to_pretty_json(profile.to_json()); }

namespace {

OrderedJson index_json(const std::vector<Profile>& profiles) {
    OrderedJson array = OrderedJson::array();
    for (const auto& p : profiles) array.push_back(p.to_json());
    return array;
}

}  // namespace

Result<std::string> index_text(const std::vector<Profile>& profiles) { return to_pretty_json(index_json(profiles)); }

// Creates the profiles folder when needed, so a first start gives an empty list and not an error.
// The index is brought up to date on the way; a failure there is ignored because the profiles
// themselves were read.
Result<std::vector<Profile>> list(const paths::AppPaths& paths) {
    SKERRY_CHECK(create_dirs(paths.profiles_dir));
    std::error_code ec;
    stdfs::directory_iterator it(paths.profiles_dir, ec);
    if (ec) return fail(os_error(ec));
    std::vector<Profile> profiles;
    for (const stdfs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return fail(os_error(ec));
        // symlink_status looks at the entry itself, so a link to a folder is not taken for a
        // profile.
        const auto type = it->symlink_status(ec).type();
        if (ec) return fail(os_error(ec));
        if (type != stdfs::file_type::directory) continue;
        if (auto profile = read_entry(it->path())) profiles.push_back(std::move(*profile));
    }
    // A failed increment can end the loop before the check inside it runs, so the error is looked
    // at once more. Without this a half-read folder would pass as the complete list.
    if (ec) return fail(os_error(ec));
    sort_orders::sort_profiles(profiles, [](const Profile& p) {
        return sort_orders::ProfileKey{p.last_played, p.name};
    });
    (void)write_index(paths.profiles_file, profiles);
    return profiles;
}

Result<void> write_index(const stdfs::path& index_file, const std::vector<Profile>& profiles) {
    SKERRY_TRY(rendered, index_text(profiles));
    // The comparison is on exact text, so index_text has to render just as write_json_atomic does,
    // or the file would be rewritten on each call. An index that cannot be read counts as
    // different.
    if (const auto current = fs::read_utf8_file(index_file); current && *current == rendered) return {};
    // A bare file name has an empty parent, which create_directories would report as an error.
    if (index_file.has_parent_path()) SKERRY_CHECK(create_dirs(index_file.parent_path()));
    return fs::write_json_atomic(index_file, index_json(profiles));
}

// Matches the id stored in the record exactly, not the folder name. An unknown id is a success
// holding an empty optional; an error means that the list could not be read.
Result<std::optional<Profile>> get(const paths::AppPaths& paths, std::string_view id) {
    SKERRY_TRY(all, list(paths));
    for (auto& p : all)
        if (p.id == id) return std::optional<Profile>(std::move(p));
    return std::optional<Profile>();
}

Result<void> save(const paths::AppPaths& paths, const Profile& profile) {
    SKERRY_CHECK(fs::write_json_atomic(profile_dir(paths, profile.id) / "profile.json", profile.to_json()));
    return refresh_index(paths);
}

// Checks the whole request before making the profile's folder, so a refused one leaves no folder
// behind. The new profile ends up selected.
Result<Profile> create(const paths::AppPaths& paths, const NewProfile& request) {
    const std::string name(text::trim(request.name));
    if (name.empty()) return fail("Please enter a profile name.");
    if (name.size() >= 2 && name.ends_with("..")) return fail("Profile name cannot end with ..");
    SKERRY_TRY(existing, list(paths));
    for (const auto& p : existing)
        if (same_name(p.name, name)) return fail("A profile with that name already exists");
    const std::string version(text::trim(request.version));
    if (version.empty()) return fail("Choose a Minecraft version");

    Profile p;
    p.id = uuid::Uuid::new_v4().hyphenated();
    p.name = name;
    p.version = version;
    p.java_path = request.java_path;
    p.memory = clamp_memory(request.memory);
    p.memory_auto = request.memory_auto.value_or(true);
    p.mod_loader = loader_id(request.mod_loader.value_or("vanilla"));
    p.mod_preset = request.mod_preset;
    p.loader_version = request.loader_version;
    p.modpack_name = request.modpack_name;
    p.quick_start = request.quick_start;
    p.created_at = timeutil::now_rfc3339_utc();

    // Other functions reach this folder through slugify(id), so the id must be text that slugify
    // leaves unchanged.
    const stdfs::path dir = paths.profiles_dir / p.id;
    const stdfs::path game = dir / "game";
    SKERRY_CHECK(create_dirs(game));
    for (const char* sub : kGameSubdirs) SKERRY_CHECK(create_dirs(game / sub));
    SKERRY_CHECK(add_default_options(game));
    // Written after the folders and default options: if an earlier step fails, the folder has no
    // profile.json and list() passes over it.
    SKERRY_CHECK(fs::write_json_atomic(dir / "profile.json", p.to_json()));
    SKERRY_CHECK(refresh_index(paths));
    // Has to follow the record's write, because select() looks the id up on disk and refuses an
    // unknown one.
    SKERRY_CHECK(select(paths, p.id));
    return p;
}

// Works on a copy of the stored profile and saves it at the end, so a refused change leaves the
// disk record as it was. An absent memory_auto or mod_loader keeps the old value, but an absent
// mod_preset or loader_version clears it.
Result<Profile> update(const paths::AppPaths& paths, std::string_view id, const ProfileChanges& changes) {
    SKERRY_TRY(found, get(paths, id));
    if (!found) return fail("Profile not found");
    Profile p = std::move(*found);
    const std::string name(text::trim(changes.name));
    if (name.empty()) return fail("Please enter a profile name.");
    SKERRY_TRY(existing, list(paths));
    // The profile itself is left out by id, so changing just the case of its name, "Test" to
    // "test", is allowed.
    for (const auto& other : existing)
        if (other.id != p.id && same_name(other.name, name)) return fail("A profile with that name already exists");
    const std::string version(text::trim(changes.version));
    if (version.empty()) return fail("Choose a Minecraft version");
    const std::string loader = loader_id(changes.mod_loader.value_or(p.mod_loader));

    p.name = name;
    p.memory = clamp_memory(changes.memory);
    if (changes.memory_auto) p.memory_auto = *changes.memory_auto;
    p.version = version;
    p.account_id.reset();
    p.mod_loader = loader;
    // A preset or loader version has no meaning without a mod loader, so both are cleared even if
    // the request holds them.
    if (loader == "vanilla") {
        p.mod_preset.reset();
        p.loader_version.reset();
    } else {
        p.mod_preset = changes.mod_preset;
        p.loader_version = changes.loader_version;
    }
    // Quick-start data stays only while it describes the same setup. With "minecraftVersion"
    // "1.20.1" and "loader" "Fabric" it survives an update to version 1.20.1 and loader "fabric".
    // Version 1.20.4 drops it together with the modpack name, as do missing or non-string fields.
    if (p.quick_start) {
        const Json& qs = *p.quick_start;
        const auto mc = qs.is_object() ? qs.find("minecraftVersion") : qs.end();
        const auto ld = qs.is_object() ? qs.find("loader") : qs.end();
        const bool still_fits = qs.is_object() && mc != qs.end() && mc->is_string() &&
                                mc->get_ref<const std::string&>() == version && ld != qs.end() &&
                                ld->is_string() && same_name(ld->get_ref<const std::string&>(), loader);
        if (!still_fits) {
            p.quick_start.reset();
            p.modpack_name.reset();
        }
    }
    SKERRY_CHECK(save(paths, p));
    return p;
}

// A folder that is already gone is not an error; the selection and the index are still tidied up.
Result<void> delete_profile(const paths::AppPaths& paths, std::string_view id) {
    const stdfs::path dir = profile_dir(paths, id);
    std::error_code ec;
    const auto status = stdfs::symlink_status(dir, ec);
    if (!ec && status.type() != stdfs::file_type::not_found) {
        // For a link, remove_all removes the link and leaves its target alone.
        stdfs::remove_all(dir, ec);
        if (ec) return fail("Could not delete profile " + std::string(id), os_error(ec));
    }
    // The folder is gone: the index is refreshed whatever fails from here on, so it never
    // keeps naming a deleted profile.
    Result<void> reselected;
    if (read_selected_id(paths) == id) {
        // Removed before a successor is looked for, so the old id does not stay selected when the
        // list is empty or cannot be read.
        stdfs::remove(paths.selected_profile_file, ec);
        auto rest = list(paths);
        if (!rest)
            reselected = fail(std::move(rest.error()));
        else if (!rest->empty())
            reselected = select(paths, rest->front().id);
    }
    auto refreshed = refresh_index(paths);
    // A failed reselection is reported ahead of a failed refresh, though the refresh has run by
    // then.
    if (!reselected) return reselected;
    return refreshed;
}

Result<void> select(const paths::AppPaths& paths, std::string_view id) {
    SKERRY_TRY(found, get(paths, id));
    if (!found) return fail("Profile not found");
    // read_selected_id trims too, so the stored text and later comparisons agree.
    const std::string_view trimmed = text::trim(id);
    std::FILE* f = std::fopen(paths.selected_profile_file.c_str(), "wb");
    if (!f) return fail(Error::os(errno));
    const bool ok = std::fwrite(trimmed.data(), 1, trimmed.size(), f) == trimmed.size();
    // fclose may change errno, so the write error is kept. If both writing and closing fail, the
    // write error is the one returned.
    const int write_errno = errno;
    if (std::fclose(f) != 0 && ok) return fail(Error::os(errno));
    if (!ok) return fail(Error::os(write_errno));
    return {};
}

Result<std::optional<Profile>> selected(const paths::AppPaths& paths) {
    const std::string id = read_selected_id(paths);
    SKERRY_TRY(found, get(paths, id));
    if (found) return found;
    // Reached when nothing is selected or the selected profile no longer exists. The result of
    // select() is ignored, so the first profile is returned even if the choice cannot be stored.
    SKERRY_TRY(all, list(paths));
    if (all.empty()) return std::optional<Profile>();
    (void)select(paths, all.front().id);
    return std::optional<Profile>(std::move(all.front()));
}

// Deletes the whole profiles folder, makes it again empty, drops the selection and writes an index
// with no entries.
Result<void> clear_all(const paths::AppPaths& paths) {
    std::error_code ec;
    if (stdfs::is_directory(paths.profiles_dir, ec)) {
        stdfs::remove_all(paths.profiles_dir, ec);
        if (ec) return fail(os_error(ec));
    }
    SKERRY_CHECK(create_dirs(paths.profiles_dir));
    stdfs::remove(paths.selected_profile_file, ec);
    return write_index(paths.profiles_file, {});
}

// Unlike list(), this does not create the profiles folder, so a missing one is an error. The first
// failed removal ends the call; folders removed before it stay removed.
Result<std::uint64_t> clean_temporary(const paths::AppPaths& paths) {
    std::error_code ec;
    stdfs::directory_iterator it(paths.profiles_dir, ec);
    if (ec) return fail(os_error(ec));
    std::uint64_t removed = 0;
    for (const stdfs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return fail(os_error(ec));
        const auto type = it->symlink_status(ec).type();
        if (ec) return fail(os_error(ec));
        const std::string name = text::from_utf8_lossy(it->path().filename().string());
        if (type != stdfs::file_type::directory || !name.starts_with("temp-")) continue;
        stdfs::remove_all(it->path(), ec);
        if (ec) return fail(os_error(ec));
        ++removed;
    }
    if (ec) return fail(os_error(ec));
    return removed;
}

stdfs::path game_dir(const paths::AppPaths& paths, std::string_view id) { return profile_dir(paths, id) / "game"; }

// Mods of the same name in the target are replaced by the rename. A source folder that cannot be
// opened counts as having no mods, and the records are still copied.
Result<std::uint64_t> move_mods(const paths::AppPaths& paths, std::string_view from_id, std::string_view to_id) {
    const stdfs::path from = game_dir(paths, from_id) / "mods";
    const stdfs::path to = game_dir(paths, to_id) / "mods";
    SKERRY_CHECK(create_dirs(to));
    // Collected first: the folder is not changed while it is being read.
    std::vector<stdfs::path> files;
    std::error_code ec;
    stdfs::directory_iterator it(from, ec);
    for (const stdfs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        // Its own error code, because the loop stops on ec: one entry with an unreadable status is
        // passed over and the rest are still collected.
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() == stdfs::file_type::regular && !type_ec) files.push_back(it->path());
    }
    std::uint64_t moved = 0;
    for (const auto& file : files) {
        const stdfs::path target = to / file.filename();
        std::error_code rename_ec;
        stdfs::rename(file, target, rename_ec);
        // A rename cannot cross file systems, so a failed one is followed by a move through
        // copying. The rename error is handed over with it.
        if (rename_ec) SKERRY_CHECK(fs::move_file_by_copy(file, target, Error::os(rename_ec)));
        ++moved;
    }
    // The records are copied, not moved, so the source profile keeps its own; the target's are
    // overwritten. A record the source does not have is skipped.
    for (const char* record : kProfileFeatureRecords) {
        const stdfs::path source = game_dir(paths, from_id) / record;
        std::error_code rec_ec;
        if (!stdfs::is_regular_file(source, rec_ec)) continue;
        stdfs::copy_file(source, game_dir(paths, to_id) / record, stdfs::copy_options::overwrite_existing, rec_ec);
        if (rec_ec) return fail(os_error(rec_ec));
    }
    return moved;
}

}  // namespace skerryclient_lib::profiles

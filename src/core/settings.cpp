/*
 * Builds the launcher's settings by laying the stored JSON over a full set of defaults and then
 * correcting what does not fit. load() is the path for reading them, and it may also write the
 * file: when it is missing, when a migration is due or when an old game folder is replaced.
 * game_directory() and change_game_directory() both start from load(), so they see corrected
 * values. Callers get a plain JSON object and nothing is kept between calls.
 */
#include "core/settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>

#include "base/text.hpp"
#include "core/path_compare.hpp"
#include "core/storage.hpp"

namespace skerryclient_lib::settings {

namespace stdfs = std::filesystem;

namespace {

// Lowest and highest memory values in MiB.
constexpr std::uint64_t kMinMemoryMiB = 1024;
constexpr std::uint64_t kMaxMemoryMiB = 262144;

double installed_mib(const hardware::HardwareInfo& hw) { return hw.total_memory_gb * 1024.0; }

// Rounding comes before the limits, so a machine reporting slightly over 4 GB stays in the lowest
// step: 4.0003 GB is 4096.3 MiB, rounds to 4096 and gives 1024. 8 GB gives 2048 and 16 GB gives
// 3072. NaN is handled apart because std::clamp would pass it through; it counts as 0.
std::uint64_t default_memory_mib(const hardware::HardwareInfo& hw) {
    const double rounded = std::round(installed_mib(hw));
    const double mib = std::isnan(rounded) ? 0.0 : std::clamp(rounded, 0.0, 4294967295.0);
    if (mib <= 4096) return 1024;
    if (mib <= 8192) return 2048;
    return 3072;
}

std::uint64_t max_memory_mib(const hardware::HardwareInfo& hw) {
    const double mib = installed_mib(hw);
    // Converting NaN, a negative or a huge double to an unsigned integer is undefined, so those
    // are caught first; 1e18 still fits 64 bits. The result then goes into the range 2048 to
    // 262144: 1 GB gives 2048, 16 GB gives 16384.
    const double whole = (std::isnan(mib) || mib < 0) ? 0.0 : std::trunc(std::min(mib, 1e18));
    return std::clamp(static_cast<std::uint64_t>(whole), std::uint64_t{2048}, kMaxMemoryMiB);
}

std::optional<std::uint64_t> non_negative_integer(const Json& s, const char* key) {
    const auto it = s.find(key);
    if (it == s.end()) return std::nullopt;
    // The JSON library keeps a parsed non-negative number as unsigned, but one assigned from a C++
    // int as signed, so both forms are accepted. A fraction such as 2048.0 is not an integer here
    // and gives nullopt.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return std::nullopt;
}

// JSON text must be valid UTF-8, which a path need not be.
std::string path_text(const stdfs::path& p) { return text::from_utf8_lossy(p.string()); }

bool file_is_regular(const stdfs::path& p) {
    std::error_code ec;
    return stdfs::is_regular_file(p, ec);
}

// exists() follows links and is false for a dangling one, so the link itself is tested too. load()
// then treats such a settings file as present and does not write over it.
bool path_exists(const stdfs::path& p) {
    std::error_code ec;
    return stdfs::exists(p, ec) || stdfs::is_symlink(p, ec);
}

// Failure is ignored because load() can still return usable settings when the file cannot be
// written.
void write_back(const paths::AppPaths& paths, const Json& s) { (void)fs::write_json_atomic(paths.settings_file, s); }

// Changes just "defaultMemory". With a maximum of 4096, a stored 8192 becomes 4096; with a maximum
// of 512 the result is 1024.
void correct_memory(Json& s, const hardware::HardwareInfo& hw) {
    const std::uint64_t upper = non_negative_integer(s, "maxMemory").value_or(kMaxMemoryMiB);
    const std::uint64_t wanted = non_negative_integer(s, "defaultMemory").value_or(default_memory_mib(hw));
    // A stored maximum below the minimum leaves no valid range; the minimum wins then.
    s["defaultMemory"] = std::max(kMinMemoryMiB, std::min(wanted, upper));
}

// canonical() needs the path to exist; if it fails, the path is used as given.
stdfs::path resolved(const stdfs::path& p) {
    std::error_code ec;
    auto canonical = stdfs::canonical(p, ec);
    return ec ? p : canonical;
}

// Copies folders and regular files and overwrites files of the same name. Links are neither
// followed nor copied, and the source is left in place.
Result<void> copy_tree(const stdfs::path& from, const stdfs::path& to) {
    std::error_code ec;
    stdfs::recursive_directory_iterator it(from, stdfs::directory_options::none, ec);
    if (ec) return fail(Error::os(ec));
    for (const stdfs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return fail(Error::os(ec));
        // The path below the source is kept: with a source of /a/game, the file /a/game/mods/x.jar
        // lands in mods/x.jar under the target.
        const stdfs::path relative = it->path().lexically_relative(from);
        const stdfs::path target = to / relative;
        const auto type = it->symlink_status(ec).type();
        if (ec) return fail(Error::os(ec));
        if (type == stdfs::file_type::directory) {
            stdfs::create_directories(target, ec);
            if (ec) return fail(Error::os(ec));
        } else if (type == stdfs::file_type::regular) {
            stdfs::create_directories(target.parent_path(), ec);
            if (ec) return fail(Error::os(ec));
            stdfs::copy_file(it->path(), target, stdfs::copy_options::overwrite_existing, ec);
            if (ec) return fail("Could not migrate " + path_text(relative), Error::os(ec));
        }
    }
    if (ec) return fail(Error::os(ec));
    return {};
}

}  // namespace

// The overlay wins, and nested objects are merged key by key. {"a": {"x": 1, "y": 2}} with {"a":
// {"y": 3}} gives {"a": {"x": 1, "y": 3}}. Arrays are replaced whole, a null overwrites, and keys
// unknown to the target are added. An overlay that is no object changes nothing.
void merge_json(Json& target, const Json& overlay) {
    if (!overlay.is_object() || !target.is_object()) return;
    for (const auto& [key, value] : overlay.items()) {
        auto it = target.find(key);
        if (it != target.end() && it->is_object() && value.is_object())
            merge_json(*it, value);
        else
            target[key] = value;
    }
}

// The migration flags are already true here, as a fresh set has nothing to migrate. load() must
// therefore look for its flag in the stored document and not in the merged one.
Json defaults(const paths::AppPaths& paths, const hardware::HardwareInfo& hw) {
    return Json{
        {"language", "en"},
        {"javaPath", "auto"},
        {"javaSetupComplete", false},
        {"useSystemJava", false},
        {"defaultMemory", default_memory_mib(hw)},
        {"maxMemory", max_memory_mib(hw)},
        {"gameDirectory", path_text(paths.default_game_dir)},
        {"downloadConcurrency", 8},
        {"downloadRetries", 3},
        {"autoRepair", true},
        {"autoUpdate", true},
        {"ignoredLauncherBuild", ""},
        {"showSnapshots", false},
        {"closeOnLaunch", false},
        {"disableCreateNoWindow", false},
        {"discordRichPresence", true},
        {"useLocalSkinOnMultiplayer", false},
        {"localSkinMultiplayerPolicyV2Migrated", true},
        {"skinsEnabled", true},
        {"skinsEnabledMigrated", true},
        {"extraJavaArgs", ""},
        {"hide3dViewer", false},
        {"autoOpenConsole", false},
        {"rendererMode", "mojo"},
        {"rendererUserVisible", true},
    };
}

Json load(const paths::AppPaths& paths, const hardware::HardwareInfo& hw) {
    // Taken before any write, since the migration below can create the file. A first start then
    // still gets the second write, which includes the corrected memory.
    const bool existed = file_is_regular(paths.settings_file);
    Json s = defaults(paths, hw);
    const Json stored = fs::read_json(paths.settings_file, Json());
    // A file that is there but does not read as an object is left alone: writing the
    // corrections over it would replace the user's settings with defaults.
    const bool may_write = !path_exists(paths.settings_file) || stored.is_object();

    const auto marker = stored.is_object() ? stored.find("localSkinMultiplayerPolicyV2Migrated") : stored.end();
    const bool migrated = stored.is_object() && marker != stored.end() && marker->is_boolean() && marker->get<bool>();
    merge_json(s, stored);

    // Switches the option off once. After the flag has been stored, later loads leave the user's
    // choice alone.
    if (!migrated) {
        s["useLocalSkinOnMultiplayer"] = false;
        s["localSkinMultiplayerPolicyV2Migrated"] = true;
        if (may_write) write_back(paths, s);
    }
    // For a file that already exists, this correction is not written by itself; it reaches the
    // disk with the next write of these settings.
    correct_memory(s, hw);
    if (!existed && may_write) write_back(paths, s);

    // The folder "minecraft" below the launcher root is replaced by the current default, and this
    // change is stored.
    const auto dir = s.find("gameDirectory");
    if (dir != s.end() && dir->is_string() &&
        paths::same_components(stdfs::path(dir->get<std::string>()), paths.root / "minecraft")) {
        s["gameDirectory"] = path_text(paths.default_game_dir);
        if (may_write) write_back(paths, s);
    } else if (dir != s.end() && dir->is_string() && !text::trim(dir->get_ref<const std::string&>()).empty() &&
               !stdfs::path(dir->get<std::string>()).is_absolute()) {
        // A relative folder counts as not set (see game_directory); the file keeps what it holds.
        s["gameDirectory"] = path_text(paths.default_game_dir);
    }
    return s;
}

// Gives an absolute stored folder or the default one. Because it calls load(), asking for the
// folder can write the settings file.
stdfs::path game_directory(const paths::AppPaths& paths, const hardware::HardwareInfo& hw) {
    const Json s = load(paths, hw);
    const auto dir = s.find("gameDirectory");
    if (dir != s.end() && dir->is_string()) {
        // A relative path would name a different folder for every working folder the launcher is
        // started from, so it counts as not set.
        const auto& stored = dir->get_ref<const std::string&>();
        if (!text::trim(stored).empty() && stdfs::path(stored).is_absolute()) return stdfs::path(stored);
    }
    return paths.default_game_dir;
}

Result<std::string> change_game_directory(const paths::AppPaths& paths, const hardware::HardwareInfo& hw,
                                          std::string_view new_dir) {
    const std::string wanted = text::from_utf8_lossy(text::trim(new_dir));
    if (wanted.empty()) return fail("Choose a game directory first");
    const stdfs::path target(wanted);
    // Checked before anything is created: a relative path would resolve against whatever folder
    // the launcher happened to start in.
    if (!target.is_absolute()) return fail("The game directory must be an absolute path");
    std::error_code ec;
    // Must come before resolved(), which can only follow links in a path that exists.
    stdfs::create_directories(target, ec);
    if (ec) return fail("Could not create " + wanted, Error::os(ec));

    const stdfs::path current = game_directory(paths, hw);
    const stdfs::path current_real = resolved(current);
    const stdfs::path target_real = resolved(target);
    if (paths::same_components(current_real, target_real))
        return fail("The selected directory is the same as the current one.");
    // Copying into a subfolder of the source would make the walk meet its own output, as with /g
    // copied to /g/new. Resolved paths are compared so that a link cannot hide this.
    if (paths::starts_with_components(target_real, current_real))
        return fail("Choose a directory outside the current game directory.");

    if (stdfs::is_directory(current, ec) && !paths::same_components(current, target))
        SKERRY_CHECK(copy_tree(current, target));

    // The new folder is stored only after the copy succeeded, so a failed copy leaves the old one
    // in use. A failed write is returned here, as the change would otherwise be lost without
    // notice.
    Json s = load(paths, hw);
    s["gameDirectory"] = wanted;
    SKERRY_CHECK(fs::write_json_atomic(paths.settings_file, s));
    return wanted;
}

// Integers are limited to 1 through 64: 0 and -3 give 1, 500 gives 64. A missing key, a fraction
// or a string gives 8.
std::size_t download_concurrency(const Json& settings) {
    constexpr std::size_t kDefault = 8;
    if (!settings.is_object()) return kDefault;
    auto it = settings.find("downloadConcurrency");
    if (it == settings.end() || !it->is_number_integer()) return kDefault;
    // Unsigned values are limited as unsigned: read as signed, one above the 64-bit signed maximum
    // would turn negative and give 1 instead of 64.
    if (it->is_number_unsigned()) return static_cast<std::size_t>(std::clamp<std::uint64_t>(it->get<std::uint64_t>(), 1, 64));
    return static_cast<std::size_t>(std::clamp<std::int64_t>(it->get<std::int64_t>(), 1, 64));
}

}  // namespace skerryclient_lib::settings

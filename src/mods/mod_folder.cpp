/*
 * Lists, removes and adds jars in a profile's mods folder by file name. Removal and installation
 * first refuse names that the records would read as another location, then change the folder
 * through ProfileFiles, which knows the files' owners. Removal goes on to note the name in the
 * profile, and it does so after the jar is gone, so a failed deletion leaves the profile unmarked.
 * Installation hands ProfileFiles two callbacks, one to recognise a jar already in place and one
 * to copy it.
 */
#include "mods/mod_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "base/digest.hpp"
#include "base/text.hpp"
#include "base/time.hpp"
#include "core/profiles.hpp"
#include "mods/mod_paths.hpp"
#include "mods/profile_files.hpp"

namespace skerryclient_lib::mods {

namespace stdfs = std::filesystem;

bool names_itself(std::string_view name) {
    // Bytes that are not UTF-8 are replaced before the test, so they do not make a name fail by
    // themselves.
    return has_one_spelling(text::from_utf8_lossy(name));
}

std::string not_acted_on(std::string_view verb, std::string_view relative) {
    return "Could not " + std::string(verb) + " " + std::string(relative) +
           ": the launcher does not act on a file whose name holds a backslash or a control character "
           "(rename it, then try again)";
}

Json profile_mod_files(const paths::AppPaths& paths, std::string_view profile_id) {
    Json out = Json::array();
    std::error_code ec;
    stdfs::directory_iterator it(mods_dir_of(game_dir(paths, profile_id)), ec);
    if (ec) return out;
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code entry_ec;
        // The type test follows links, so links need the second test to be left out. Errors on one
        // entry go to their own code and do not end the listing.
        if (!it->is_regular_file(entry_ec) || it->is_symlink(entry_ec)) continue;
        const std::string name = text::from_utf8_lossy(it->path().filename().string());
        if (name.ends_with(".jar") || name.ends_with(".jar.disabled")) out.push_back(name);
    }
    return out;
}

Result<Json> remove_file(const paths::AppPaths& paths, std::string_view profile_id,
                         std::string_view filename) {
    auto name = last_plain_component(filename);
    if (!name) return fail("Invalid mod filename");
    // The keeper would read it as another file (x\y.jar as mods/x/y.jar) and take that one.
    if (!names_itself(*name)) return fail(not_acted_on("remove", "mods/" + *name));
    SKERRY_TRY(found, profiles::get(paths, profile_id));
    if (!found) return fail("Profile not found");
    models::Profile profile = std::move(*found);
    const stdfs::path game = game_dir(paths, profile_id);
    {
        // The player asked for this jar to go: it goes whoever carries it, and no record goes on
        // naming it.
        auto files = ProfileFiles::open(game);
        std::error_code ec;
        // A jar that is already missing is no error: the commit still runs and the name is still
        // noted in the profile.
        const bool present = stdfs::is_regular_file(stdfs::status(mods_dir_of(game) / *name, ec));
        // Checked here and again after the commit: an empty list here stops before anything is
        // committed, and one there stops before the profile is marked.
        if (present && files.take_away({"mods/" + *name}).removed.empty())
            return fail("Could not remove mods/" + *name);
        SKERRY_TRY(taken, files.commit());
        if (present && taken.removed.empty()) return fail("Could not remove mods/" + *name);
    }
    // The caller's spelling is compared and stored, not the last component. When it is already
    // listed, the profile is not saved and its modification time stays.
    const std::string given(filename);
    if (std::find(profile.removed_core_mods.begin(), profile.removed_core_mods.end(), given) ==
        profile.removed_core_mods.end()) {
        profile.removed_core_mods.push_back(given);
        profile.modified = true;
        profile.support_state.core_mods_removed = true;
        profile.support_state.modified_at = timeutil::now_rfc3339_utc();
        SKERRY_CHECK(profiles::save(paths, profile));
    }
    // Written out and parsed again because the parsed type keeps its keys sorted, which the
    // profile's own JSON need not do.
    SKERRY_TRY(text, to_compact_json(profile.to_json()));
    SKERRY_TRY(sorted, parse_json(text));
    return sorted;
}

namespace {

bool same_file(const stdfs::path& a, const stdfs::path& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    // Inode numbers repeat between file systems, so the device must match as well. stat follows
    // links, so a link and its target count as the same file.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

Result<OrderedJson> install_manual(const paths::AppPaths& paths, std::string_view profile_id,
                                   std::string_view source_path) {
    const stdfs::path source{std::string(source_path)};
    std::error_code ec;
    const std::string raw_name = source.filename().string();
    const auto dot = raw_name.rfind('.');
    // The last dot decides and case matters: "a.jar" passes, while ".jar" (dot at 0), "a.JAR" and
    // "a.jar.disabled" are refused.
    const bool jar = stdfs::is_regular_file(stdfs::status(source, ec)) &&
                     last_plain_component(source.string()) && dot != std::string::npos && dot != 0 &&
                     raw_name.substr(dot + 1) == "jar";
    if (!jar) return fail("Choose a valid .jar mod file");
    // Decided against another file's location, it would be written over this one.
    if (!names_itself(raw_name)) return fail(not_acted_on("install", "mods/" + raw_name));

    const stdfs::path game = game_dir(paths, profile_id);
    const stdfs::path mods = mods_dir_of(game);
    if (!create_folder(mods, ec)) return fail(Error::os(ec));
    const stdfs::path dest = mods / raw_name;

    // A jar picked from this very folder is already in place (copying it onto itself would
    // truncate it), and so is one with the same bytes; any other file of that name is the player's
    // or an installed item's, and stays.
    const auto holds_ours = [&] {
        if (same_file(source, dest)) return true;
        std::error_code status_ec;
        // A link at the destination that does not lead to the source is not taken for our jar,
        // even if its target has the same bytes.
        if (!stdfs::is_regular_file(stdfs::symlink_status(dest, status_ec))) return false;
        auto theirs = digest::sha256_file(dest);
        auto ours = digest::sha256_file(source);
        // A digest that could not be computed counts as a difference.
        return theirs && ours && *theirs == *ours;
    };
    const auto copy_in = [&]() -> Result<void> {
        // Copied beside the destination and renamed over it, so a link standing at the
        // destination is replaced rather than written through.
        std::random_device rd;
        // Being in the same folder keeps the rename within one file system. The random number
        // keeps two copies of one jar apart, and the ".part" ending keeps a leftover out of
        // profile_mod_files.
        const stdfs::path temp = mods / (raw_name + "." + std::to_string(rd()) + ".skerryclient.part");
        std::error_code copy_ec;
        stdfs::copy_file(source, temp, stdfs::copy_options::overwrite_existing, copy_ec);
        if (!copy_ec) stdfs::rename(temp, dest, copy_ec);
        if (copy_ec) {
            // A separate code, so that the clean-up does not overwrite the error being reported.
            std::error_code ignored;
            stdfs::remove(temp, ignored);
            return fail(Error::os(copy_ec));
        }
        return {};
    };
    {
        auto files = ProfileFiles::open(game);
        SKERRY_CHECK(files.place("mods/" + raw_name, {}, holds_ours, copy_in));
    }
    const auto size = stdfs::file_size(dest, ec);
    if (ec) return fail(Error::os(ec));

    const std::string stem_bytes = raw_name.substr(0, dot);
    // JSON text must be UTF-8. A file name with other bytes is shown with replacements, while the
    // name and slug fall back to fixed words. "mod.1.2.jar" has the stem "mod.1.2".
    const bool stem_ok = text::is_valid_utf8(stem_bytes);
    OrderedJson out = OrderedJson::object();
    out["file_size"] = static_cast<std::uint64_t>(size);
    out["filename"] = text::from_utf8_lossy(raw_name);
    out["name"] = stem_ok ? stem_bytes : std::string("Manual mod");
    out["slug"] = stem_ok ? stem_bytes : std::string("manual-mod");
    out["source"] = "manual";
    return out;
}

}  // namespace skerryclient_lib::mods

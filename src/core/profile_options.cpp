/*
 * Seeds and adjusts the game's options.txt and related files inside one profile's game folder. The
 * two functions that edit options.txt read it as text, split it into lines, match settings by
 * their "key:" prefix and write the whole file back. They differ in who wins: a pack's settings
 * replace the values already there, while the new-profile defaults only fill gaps. A marker file
 * beside options.txt records that a pack was applied, so it has to be written after the options
 * themselves.
 */
#include "core/profile_options.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "base/json_decode.hpp"
#include "base/file_read.hpp"
#include "base/text.hpp"
#include "core/profiles.hpp"

namespace skerryclient_lib::profiles {

namespace stdfs = std::filesystem;

namespace {

constexpr const char* kVanillaFiles[] = {"options.txt", "servers.dat", "optionsof.txt", "servers.dat_old"};

struct ReadText {
    bool missing = false;
    std::string text;
};

// An absent file is a success with empty text, so callers can treat it like an empty options file.
// symlink_status does not follow links, so a dangling link does not count as absent and goes on to
// the read, whose failure is returned.
Result<ReadText> read_text(const stdfs::path& file) {
    std::error_code ec;
    const auto type = stdfs::symlink_status(file, ec).type();
    if (type == stdfs::file_type::not_found) return ReadText{true, {}};
    auto content = read_whole_file(file);
    if (!content) return fail(std::move(content.error()));
    return ReadText{false, std::move(*content)};
}

// Replaces the file's whole content; opening with "wb" truncates it first and keeps "\n" from
// being translated.
Result<void> write_text(const stdfs::path& file, std::string_view content) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return fail(Error::os(errno));
    const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // Saved before fclose, which may overwrite errno. The close is checked as well because
    // buffered bytes may only reach the disk there, so a full disk can show up that late.
    const int write_errno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!ok) return fail(Error::os(write_errno));
    if (!closed) return fail(Error::os(errno));
    return {};
}

Result<void> create_dirs(const stdfs::path& dir) {
    std::error_code ec;
    stdfs::create_directories(dir, ec);
    if (ec) return fail(Error::os(ec));
    return {};
}

// Lines split at "\n" with a "\r" before it dropped; a final line feed makes no empty line.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Only a "\r" that belongs to a "\r\n" pair goes: "a\r\nb\r" gives "a" and "b\r".
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// The fallback covers settings that are no object, a missing key and a value that json_decode::u64
// refuses, so a badly typed setting never fails the caller.
std::uint64_t non_negative_or(const Json& settings, const char* key, std::uint64_t fallback) {
    if (!settings.is_object()) return fallback;
    const auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    auto value = json_decode::u64(*it);
    return value ? *value : fallback;
}

// Only a real JSON boolean counts; the string "true" or the number 1 gives the fallback.
bool flag_or(const Json& settings, const char* key, bool fallback) {
    if (!settings.is_object()) return fallback;
    const auto it = settings.find(key);
    return it != settings.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace

Result<OrderedJson> copy_vanilla_settings(const paths::AppPaths& paths, std::string_view profile_id) {
    const char* appdata = std::getenv("APPDATA");
    if (!appdata) return fail("The Windows Minecraft directory could not be found");
    const stdfs::path source = stdfs::path(appdata) / ".minecraft";
    const stdfs::path target = game_dir(paths, profile_id);
    // Needed before the loop, since copy_file does not create the folder it copies into.
    SKERRY_CHECK(create_dirs(target));
    OrderedJson copied = OrderedJson::array();
    OrderedJson skipped = OrderedJson::array();
    for (const char* name : kVanillaFiles) {
        std::error_code ec;
        if (stdfs::is_regular_file(source / name, ec)) {
            // Replaces the profile's own file of that name. An error here puts the name into
            // "skipped" and the loop goes on, so one locked file does not stop the others.
            stdfs::copy_file(source / name, target / name, stdfs::copy_options::overwrite_existing, ec);
            (ec ? skipped : copied).push_back(name);
        } else {
            skipped.push_back(name);
        }
    }
    OrderedJson result = OrderedJson::object();
    result["copied"] = std::move(copied);
    result["skipped"] = std::move(skipped);
    return result;
}

// Keeps ASCII letters, digits and "-" and turns each other character into one "_", so the key
// cannot add a path separator. The key "my pack/é" ends the name with "my_pack__".
std::string optimization_marker_name(std::string_view pack_key) {
    std::string name = ".skerryclient-optimization-settings-v1-";
    std::size_t i = 0;
    while (i < pack_key.size()) {
        // Unsigned, because plain char may be signed and the c >= 0x80 test below would then never
        // be true.
        const auto c = static_cast<unsigned char>(pack_key[i]);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        name.push_back(keep ? static_cast<char>(c) : '_');
        // A multi-byte character counts once: skip its continuation bytes.
        ++i;
        // For "é", bytes C3 A9, C3 has already written the "_"; A9 & C0 is 80, so A9 is skipped.
        if (c >= 0x80)
            while (i < pack_key.size() && (static_cast<unsigned char>(pack_key[i]) & 0xC0) == 0x80) ++i;
    }
    return name;
}

Result<bool> apply_optimization_pack_settings(const paths::AppPaths& paths, std::string_view profile_id,
                                              std::string_view pack_key, const Json& settings) {
    const stdfs::path game = game_dir(paths, profile_id);
    SKERRY_CHECK(create_dirs(game));
    const stdfs::path marker = game / optimization_marker_name(pack_key);
    std::error_code ec;
    // Returning before anything is read or written keeps values the user changed after the pack
    // was first applied.
    if (stdfs::is_regular_file(marker, ec)) return false;

    // With settings of {"maxFps": 120} the lines become "enableVsync:false", "maxFps:120" and
    // "guiScale:2".
    const std::pair<const char*, std::string> wanted[] = {
        {"enableVsync", flag_or(settings, "enableVsync", false) ? "true" : "false"},
        {"maxFps", std::to_string(non_negative_or(settings, "maxFps", 260))},
        {"guiScale", std::to_string(non_negative_or(settings, "guiScale", 2))},
    };
    const stdfs::path options = game / "options.txt";
    const auto current = read_text(options);
    std::vector<std::string> lines = split_lines(current ? current->text : std::string());
    // The colon is part of the prefix, so a longer key that starts with the same letters does not
    // match. The first matching line is replaced in place, and a key without a line goes to the
    // end.
    for (const auto& [key, value] : wanted) {
        const std::string prefix = std::string(key) + ":";
        const std::string line = prefix + value;
        auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
        if (it != lines.end())
            *it = line;
        else
            lines.push_back(line);
    }
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    if (auto written = write_text(options, text); !written)
        return fail("Could not write " + options.string(), std::move(written.error()));
    // Last on purpose: if writing the options fails there is no marker, and the next call tries
    // again.
    SKERRY_CHECK(write_text(marker, std::string(pack_key) + "\n"));
    return true;
}

Result<void> add_default_options(const stdfs::path& game) {
    const stdfs::path options = game / "options.txt";
    // A read failure ends the call here, so a file that exists but cannot be read is not
    // overwritten with defaults.
    SKERRY_TRY(current, read_text(options));
    const std::vector<std::string> lines = split_lines(current.text);
    std::string additions;
    for (const auto& [key, value] : {std::pair{"enableVsync", "false"}, std::pair{"maxFps", "260"}}) {
        const std::string prefix = std::string(key) + ":";
        // Leading white space is ignored, so an indented "maxFps:60" still counts as set and keeps
        // its value.
        const bool present = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return text::trim_start(l).starts_with(prefix);
        });
        if (!present) additions += prefix + value + "\n";
    }
    if (additions.empty()) return {};
    std::string text = current.text;
    // Without this the first addition would join an unfinished last line: "maxFps:60" would become
    // "maxFps:60enableVsync:false".
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    text += additions;
    SKERRY_CHECK(create_dirs(game));
    if (auto written = write_text(options, text); !written)
        return fail("Could not write " + options.string(), std::move(written.error()));
    return {};
}

}  // namespace skerryclient_lib::profiles

/*
 * Decides which Java major version a Minecraft version and mod loader need, and finds the Java
 * runtimes on the machine. Managed runtimes come from a fixed table and live under the launcher's
 * own folder, while system ones come from the places gathered in JavaLocations. Both are
 * identified by running them with "-version" and reading the quoted version from the output. Paths
 * are resolved through links before comparison, so one runtime reached by several paths is listed
 * once. Nothing is cached: each listing looks at the disk and starts the programs again.
 */
#include "runtimes/java.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "base/process.hpp"
#include "base/text.hpp"

namespace skerryclient_lib::java {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal number as an unsigned 32-bit value (an optional leading "+" accepted).
std::optional<std::uint32_t> parse_u32(std::string_view s) {
    // A lone "+" leaves an empty string, which the next check turns away.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        if (!is_ascii_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so the 64-bit value is at most ten times the 32-bit limit plus
        // nine and cannot wrap, however long the input.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Keeps empty pieces: "1..2" gives "1", "" and "2", and an empty input gives one empty piece. The
// pieces are views into the input, which has to outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

// Moves pos past one whitespace code point, which may take several bytes, and leaves pos alone
// when there is none.
bool is_space_at(std::string_view s, std::size_t& pos) {
    std::size_t at = pos;
    auto cp = text::next_code_point(s, at);
    if (!cp || !text::is_unicode_whitespace(*cp)) return false;
    pos = at;
    return true;
}

void skip_spaces(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && is_space_at(s, pos)) {
    }
}

// pos must not exceed the size of s, because the subtraction is unsigned and would wrap.
bool starts_with_ci(std::string_view s, std::size_t pos, std::string_view word) {
    return s.size() - pos >= word.size() && text::ascii_equals_ignoring_case(s.substr(pos, word.size()), word);
}

// "24w14a": two digits, "w", two digits, one letter (any case).
std::optional<std::pair<unsigned, unsigned>> snapshot_id(std::string_view id) {
    if (id.size() != 6) return std::nullopt;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!is_ascii_digit(id[0]) || !is_ascii_digit(id[1]) || (id[2] != 'w' && id[2] != 'W') ||
        !is_ascii_digit(id[3]) || !is_ascii_digit(id[4]) || !letter(id[5]))
        return std::nullopt;
    // Gives year and week as numbers, so "24w14a" becomes 24 and 14. The closing letter is
    // required but not returned.
    return std::pair<unsigned, unsigned>((id[0] - '0') * 10u + (id[1] - '0'), (id[3] - '0') * 10u + (id[4] - '0'));
}

// "1.18" then any run of "-" and blanks, "pre" or "pre-release" (any case), blanks, "1".
bool is_118_pre_release_1(std::string_view id) {
    if (id.substr(0, 4) != "1.18") return false;
    std::size_t pos = 4;
    while (pos < id.size()) {
        if (id[pos] == '-') {
            ++pos;
        } else if (!is_space_at(id, pos)) {
            break;
        }
    }
    if (!starts_with_ci(id, pos, "pre")) return false;
    auto ends_in_one = [&](std::size_t at) {
        skip_spaces(id, at);
        return id.substr(at) == "1";
    };
    // The short word is tried first. For "1.18 Pre-Release 1" it leaves "-Release 1", which is not
    // "1", so the eleven letters of "pre-release" are then skipped as a whole, and the remaining "
    // 1" matches.
    if (ends_in_one(pos + 3)) return true;
    return starts_with_ci(id, pos, "pre-release") && ends_in_one(pos + 11);
}

// Uses only the part before the first hyphen, so "1.20.5-rc1" is judged as 1.20.5. An id without a
// dot gets 8, and so does one whose first number cannot be read, since that counts as 0.
std::uint32_t numeric_rule(std::string_view id) {
    const std::string_view head = id.substr(0, id.find('-'));
    const auto pieces = split(head, '.');
    if (pieces.size() < 2) return 8;
    const std::uint32_t m = parse_u32(pieces[0]).value_or(0);
    const std::uint32_t n = parse_u32(pieces[1]).value_or(0);
    // A missing third number and an unreadable one both stay below the limit of 5, so "1.20" needs
    // 17 just as "1.20.4" does, while "1.20.5" needs 21.
    const std::optional<std::uint32_t> p =
        pieces.size() > 2 ? std::optional<std::uint32_t>(parse_u32(pieces[2]).value_or(0)) : std::nullopt;
    // Ids that start with the year instead of 1: "26.1" needs 25, and a first number from 2 to 25
    // falls through to 21 at the end.
    if (m > 25) return 25;
    if (m == 0) return 8;
    if (m == 1) {
        if (n > 20) return 21;
        if (n == 20 && p && *p >= 5) return 21;
        if (n >= 17) return 17;
        return 8;
    }
    return 21;
}

std::string path_text(const stdfs::path& p) { return text::from_utf8_lossy(p.string()); }

// Entries of a folder sorted by name (a stable answer where several would do); empty when it
// cannot be listed.
std::vector<stdfs::directory_entry> sorted_entries(const stdfs::path& dir, bool& listed) {
    std::vector<stdfs::directory_entry> entries;
    std::error_code ec;
    stdfs::directory_iterator it(dir, ec);
    listed = !ec;
    if (ec) return entries;
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return entries;
}

process::Options quiet_child() {
    process::Options options;
    // The child reads end of file at once instead of waiting on the launcher's input.
    options.stdin_ = process::Stdio::null();
    return options;
}

// A path that cannot be resolved is returned unchanged, so it can still be compared and tried.
stdfs::path canonical_or_same(const stdfs::path& p) {
    std::error_code ec;
    auto canon = stdfs::canonical(p, ec);
    return ec ? p : canon;
}

std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string first_non_blank_line(std::string_view text_in) {
    for (auto line : split(text::trim(text_in), '\n')) {
        auto trimmed = text::trim(line);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return {};
}

}  // namespace

std::optional<ManagedRuntime> managed_runtime(std::uint32_t major) {
    for (const auto& row : MANAGED_RUNTIMES)
        if (row.major == major) return row;
    return std::nullopt;
}

std::uint32_t required_major(std::string_view version_id, std::string_view mod_loader) {
    const std::string_view trimmed = text::trim(version_id);
    std::uint32_t result;
    if (auto snap = snapshot_id(trimmed)) {
        const auto [y, w] = *snap;
        // The order matters, as each branch relies on the earlier ones having failed. The steps
        // within a year fall at 21w19 (8 before, 17 from there) and 24w14 (17 before, 21 from
        // there).
        if (y > 25) result = 25;
        else if (y == 25) result = 21;
        else if (y == 24 && w > 13) result = 21;
        else if (y > 21) result = 17;
        else if (y == 21 && w >= 19) result = 17;
        else result = 8;
    } else if (is_118_pre_release_1(trimmed)) {
        // numeric_rule would cut "1.18 Pre-Release 1" at the hyphen, fail to read "18 Pre" as a
        // number and answer 8, so this spelling needs a case of its own.
        result = 17;
    } else {
        result = numeric_rule(version_id);
    }
    // NeoForge raises 8 or 17 to 21 and leaves 25 as it is.
    if (mod_loader.size() == 8 && text::ascii_equals_ignoring_case(mod_loader, "neoforge") && result < 22) result = 21;
    return result;
}

OrderedJson JavaInstallation::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["majorVersion"] = major_version;
    out["name"] = name;
    out["version"] = version;
    out["imageType"] = image_type;
    out["installed"] = installed;
    // The key is present even without an executable, with null as its value.
    out["path"] = path ? OrderedJson(*path) : OrderedJson(nullptr);
    out["source"] = source;
    return out;
}

stdfs::path runtime_directory(const paths::AppPaths& paths, std::uint32_t major) {
    return paths.runtimes_dir / "Eclipse-Temurin-Bundle" / ("java-" + std::to_string(major));
}

stdfs::path bundled_executable(const paths::AppPaths& paths, std::uint32_t major) {
    return runtime_directory(paths, major) / "bin" / "java";
}

bool is_plain_file(const stdfs::path& path) {
    std::error_code ec;
    return stdfs::is_regular_file(path, ec);
}

// Moves a runtime from the old "major-imagetype" folder name to the current one. Failures are not
// reported; the runtime then simply counts as not installed.
void migrate_legacy_runtime(const paths::AppPaths& paths, std::uint32_t major, std::string_view image_type) {
    std::error_code ec;
    const auto target = runtime_directory(paths, major);
    // An existing target folder ends the migration, so an old runtime does not overwrite a current
    // one.
    if (stdfs::is_directory(target, ec)) return;
    const auto old = paths.runtimes_dir / (std::to_string(major) + "-" + std::string(image_type));
    if (!stdfs::is_directory(old, ec)) return;
    stdfs::create_directories(target.parent_path(), ec);
    if (ec) return;
    stdfs::rename(old, target, ec);
    if (!ec) return;
    if (move_directory(old, target)) {
        // The old folder is deleted only after the move has reported success.
        stdfs::remove_all(old, ec);
    } else {
        // A half-filled target has to go, because the next call would take its mere presence as a
        // finished migration.
        stdfs::remove_all(target, ec);
    }
}

// Tries a rename and otherwise copies the tree. After a copy the source folder itself is still
// there, and removing it is left to the caller.
Result<void> move_directory(const stdfs::path& source, const stdfs::path& destination) {
    std::error_code ec;
    stdfs::rename(source, destination, ec);
    if (!ec) return {};
    stdfs::create_directories(destination, ec);
    if (ec) return fail(Error::os(ec).context("Could not create " + destination.string()));
    stdfs::directory_iterator it(source, ec);
    if (ec) return fail(Error::os(ec).context("Could not list " + source.string()));
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(Error::os(ec).context("Could not list " + source.string()));
        const auto& entry = *it;
        const auto target = destination / entry.path().filename();
        // The entry's own status is used, so a link to a folder is copied as a link and not walked
        // into.
        const auto status = entry.symlink_status(ec);
        if (ec) return fail(Error::os(ec).context("Could not read " + entry.path().string()));
        if (stdfs::is_directory(status)) {
            // Each subfolder starts with a rename attempt of its own before its contents are
            // copied.
            SKERRY_CHECK(move_directory(entry.path(), target));
            continue;
        }
        // Links are copied as links: a runtime's own relative links keep pointing inside it.
        stdfs::copy(entry.path(), target, stdfs::copy_options::overwrite_existing | stdfs::copy_options::copy_symlinks,
                    ec);
        if (ec) return fail(Error::os(ec).context("Could not copy " + entry.path().string()));
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop, so the
    // error has to be looked at here.
    if (ec) return fail(Error::os(ec).context("Could not list " + source.string()));
    return {};
}

// Searches depth first, testing a folder before its subfolders. For an unpacked
// "jdk/Contents/Home/bin/java" the answer is "jdk/Contents/Home".
std::optional<stdfs::path> find_java_home(const stdfs::path& dir) {
    if (is_plain_file(dir / "bin" / "java")) return dir;
    if (is_plain_file(dir / "bin" / "javaw.exe")) return dir;
    bool listed = false;
    for (const auto& entry : sorted_entries(dir, listed)) {
        std::error_code ec;
        const auto status = entry.symlink_status(ec);
        if (ec) return std::nullopt;
        // Links to folders are not followed, so a link that points back up the tree cannot make
        // the recursion endless.
        if (!stdfs::is_directory(status)) continue;
        if (auto home = find_java_home(entry.path())) return home;
    }
    return std::nullopt;
}

// Finds the first "version" that is followed by whitespace and a non-empty quoted text: openjdk
// version "17.0.9" gives 17.0.9. Other uses of the word are passed over, and the search goes on
// behind them.
std::optional<std::string> parse_version_banner(std::string_view banner) {
    constexpr std::string_view word = "version";
    for (std::size_t pos = banner.find(word); pos != std::string_view::npos; pos = banner.find(word, pos + 1)) {
        std::size_t at = pos + word.size();
        if (!is_space_at(banner, at)) continue;
        skip_spaces(banner, at);
        if (at >= banner.size() || banner[at] != '"') continue;
        const auto close = banner.find('"', at + 1);
        if (close == std::string_view::npos || close == at + 1) continue;
        return std::string(banner.substr(at + 1, close - at - 1));
    }
    return std::nullopt;
}

std::optional<std::string> probe_version(const stdfs::path& executable) {
    auto output = process::run(executable.string(), {"-version"}, quiet_child(), kProbeTimeLimit);
    if (!output) return std::nullopt;
    // Java prints this banner on stderr, so that comes first. The newline keeps the two streams
    // from running together into one word.
    const std::string banner =
        text::from_utf8_lossy(output->stderr_text) + "\n" + text::from_utf8_lossy(output->stdout_text);
    return parse_version_banner(banner);
}

// Old versions begin with 1 and carry the major number second: "1.8.0_392" gives 8, while "17.0.9"
// gives 17 and "21-ea" gives 21. Text that is not a number gives 0.
std::uint32_t major_of_version(std::string_view version) {
    const std::string_view first = version.substr(0, version.find_first_of(".-"));
    const std::uint32_t n = parse_u32(first).value_or(0);
    if (n != 1) return n;
    const auto pieces = split(version, '.');
    return pieces.size() > 1 ? parse_u32(pieces[1]).value_or(0) : 0;
}

// Returns one record per table row, installed or not, and as a side effect migrates old folders
// and starts each installed runtime.
std::vector<JavaInstallation> list_bundled(const paths::AppPaths& paths) {
    std::vector<JavaInstallation> out;
    for (const auto& row : MANAGED_RUNTIMES) {
        migrate_legacy_runtime(paths, row.major, row.image_type);
        JavaInstallation record;
        record.major_version = row.major;
        record.name = "Java " + std::to_string(row.major);
        record.image_type = std::string(row.image_type);
        record.version = std::to_string(row.major);
        const auto exe = bundled_executable(paths, row.major);
        if (is_plain_file(exe)) {
            // The file's presence decides this. If the program does not answer the probe, the
            // record stays installed and shows the bare major number as its version.
            record.installed = true;
            record.path = path_text(exe);
            if (auto v = probe_version(exe)) record.version = *v;
        }
        out.push_back(std::move(record));
    }
    return out;
}

// Builds the full list first, so the other managed runtimes are migrated and probed too.
JavaInstallation check_default(const paths::AppPaths& paths) {
    for (auto& record : list_bundled(paths))
        if (record.major_version == 25) return record;
    return {};  // the table always holds 25
}

JavaLocations JavaLocations::system() {
    JavaLocations where;
    where.bundle_roots.emplace_back("/Library/Java/JavaVirtualMachines");
    if (auto home = env_value("HOME")) where.bundle_roots.push_back(stdfs::path(*home) / "Library/Java/JavaVirtualMachines");
    // This machine's own JVM folder (the stand-in for the macOS places above).
    where.jvm_roots.emplace_back("/usr/lib/jvm");
    where.fixed_executables = {"/opt/homebrew/opt/openjdk/bin/java", "/usr/local/opt/openjdk/bin/java"};
    // On POSIX an empty PATH entry stands for the current folder; such entries are left out here.
    if (auto path = env_value("PATH"))
        for (auto dir : split(*path, ':'))
            if (!dir.empty()) where.search_path.emplace_back(std::string(dir));
    where.java_home = env_value("JAVA_HOME");
    where.jdk_home = env_value("JDK_HOME");
    return where;
}

// The order is also the preference, since test starts the first path returned.
std::vector<stdfs::path> macos_candidates(const JavaLocations& where) {
    std::vector<stdfs::path> out;
    auto walk = [&](const std::vector<stdfs::path>& roots, const stdfs::path& inside) {
        for (const auto& root : roots) {
            bool listed = false;
            for (const auto& entry : sorted_entries(root, listed)) {
                auto exe = entry.path() / inside;
                if (is_plain_file(exe)) out.push_back(std::move(exe));
            }
        }
    };
    walk(where.bundle_roots, stdfs::path("Contents/Home/bin/java"));
    walk(where.jvm_roots, stdfs::path("bin/java"));
    for (const auto& exe : where.fixed_executables)
        if (is_plain_file(exe)) out.push_back(exe);
    // Only the first match counts, as it is the one a shell would run for "java".
    for (const auto& dir : where.search_path) {
        if (is_plain_file(dir / "java")) {
            out.push_back(dir / "java");
            break;
        }
    }
    return out;
}

// The paths built from JAVA_HOME and JDK_HOME are added without a look at the disk, so a caller
// has to expect some that do not exist; probing weeds those out.
std::vector<stdfs::path> system_candidates(const JavaLocations& where) {
    auto out = macos_candidates(where);
    if (where.java_home) out.push_back(stdfs::path(*where.java_home) / "bin" / "java");
    if (where.jdk_home) out.push_back(stdfs::path(*where.jdk_home) / "bin" / "java");
    return out;
}

bool check_system(const JavaLocations& where) {
    for (const auto& candidate : system_candidates(where))
        if (probe_version(candidate)) return true;
    return false;
}

Json detect_installations(const paths::AppPaths& paths, const JavaLocations& where) {
    std::vector<stdfs::path> managed;
    // Managed runtimes are resolved first, so that one also reachable through PATH or JAVA_HOME is
    // not listed as a system Java.
    for (const auto& record : list_bundled(paths))
        if (record.installed) managed.push_back(canonical_or_same(bundled_executable(paths, record.major_version)));
    std::vector<stdfs::path> seen;
    Json out = Json::array();
    for (const auto& candidate : system_candidates(where)) {
        const auto canon = canonical_or_same(candidate);
        if (std::find(managed.begin(), managed.end(), canon) != managed.end()) continue;
        if (std::find(seen.begin(), seen.end(), canon) != seen.end()) continue;
        // Noted before the probe, so a program that gives no version is not started again when
        // another path leads to it.
        seen.push_back(canon);
        auto version = probe_version(canon);
        if (!version) continue;
        const std::uint32_t major = major_of_version(*version);
        out.push_back(Json{{"path", path_text(canon)},
                           {"version", *version},
                           {"majorVersion", major},
                           {"vendor", "System Java"},
                           {"displayName", "System Java " + std::to_string(major)}});
    }
    return out;
}

// A missing or blank path, or exactly "auto", picks the first standard candidate, and the bare
// name "java" when there is none.
Json test(const std::optional<std::string>& java_path, const JavaLocations& where) {
    std::string exe;
    if (java_path && !text::trim(*java_path).empty() && *java_path != "auto") {
        exe = *java_path;
    } else {
        const auto standard = macos_candidates(where);
        exe = standard.empty() ? std::string("java") : path_text(standard.front());
    }
    Json out{{"javaPath", exe}, {"usedCreateNoWindow", false}};
    // Fills in the same keys as a completed run, except that there is no "version".
    auto not_started = [&](const std::string& why) {
        out["spawnError"] = why;
        out["success"] = false;
        out["exitCode"] = nullptr;
        out["stderr"] = "";
        out["stdout"] = "";
        return out;
    };
    // The path comes from the page or the settings: only a Java is started, never any other
    // program that happens to be named. A path that does not resolve is left to fail as it starts.
    std::error_code ec;
    // The resolved name is what counts: a link called "java" that leads to another program is
    // refused, while a differently named link to a real "java" is accepted.
    if (const auto real = stdfs::canonical(exe, ec); !ec && (real.filename() != "java" || !is_plain_file(real)))
        return not_started("Not a Java executable: " + exe);
    auto output = process::run(exe, {"-version"}, quiet_child(), kProbeTimeLimit);
    if (!output) {
        // A program that cannot be started reports the system's reason; one that hangs past the
        // limit was killed and reports that.
        const Error& e = output.error();
        return not_started(e.cause() ? e.cause()->message() : e.message());
    }
    const std::string err = std::string(text::trim(text::from_utf8_lossy(output->stderr_text)));
    const std::string std_out = std::string(text::trim(text::from_utf8_lossy(output->stdout_text)));
    // This is the whole first line of output, not just the quoted number that probe_version
    // extracts. stdout is used only when stderr is blank.
    std::string version = first_non_blank_line(err);
    if (version.empty()) version = first_non_blank_line(std_out);
    out["success"] = output->status.success();
    // The exit code is null when the process ended without one.
    out["exitCode"] = output->status.code ? Json(*output->status.code) : Json(nullptr);
    out["stderr"] = err;
    out["stdout"] = std_out;
    out["spawnError"] = nullptr;
    out["version"] = version;
    return out;
}

}  // namespace skerryclient_lib::java

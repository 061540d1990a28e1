/*
 * Turns a targets document into checked CompanionTarget values, derives the JAR and marker paths
 * from a target, and tests whether a JAR carries an expected Fabric mod id. The built-in document
 * and the fallback file pass through the same parse_targets filter, so later code can join a
 * parsed filename to a folder without testing it again. The two file validators share
 * check_jar_file, and they and the in-memory one end in check_mod_json, each with its own
 * messages. Nothing is cached: the built-in document is parsed anew on each call that needs it.
 */
#include "runtimes/companion.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/archive.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "core/storage.hpp"

namespace skerryclient_lib::companion {

namespace {

// These entries get no special treatment: one that breaks a rule of parse_targets, say a
// javaVersion below 21 or a filename without ".jar", is dropped without an error. Their order
// matters too, since find_target takes the first match.
constexpr std::string_view kBuiltinTargets = R"({
  "protocol": 1,
  "targets": [
    {"id": "fabric-1.21", "minecraftVersion": "1.21", "loader": "fabric", "filename": "skerryclient-companion-fabric-1.21.jar", "fabricApiVersion": "0.100.8+1.21", "javaVersion": 21},
    {"id": "fabric-1.21.1", "minecraftVersion": "1.21.1", "loader": "fabric", "filename": "skerryclient-companion-fabric-1.21.1.jar", "fabricApiVersion": "0.116.7+1.21.1", "javaVersion": 21},
    {"id": "fabric-1.21.4", "minecraftVersion": "1.21.4", "loader": "fabric", "filename": "skerryclient-companion-fabric-1.21.4.jar", "fabricApiVersion": "0.119.4+1.21.4", "javaVersion": 21},
    {"id": "fabric-1.21.11", "minecraftVersion": "1.21.11", "loader": "fabric", "filename": "skerryclient-companion-fabric-1.21.11.jar", "fabricApiVersion": "0.141.6+1.21.11", "javaVersion": 21},
    {"id": "fabric-26.2", "minecraftVersion": "26.2", "loader": "fabric", "filename": "skerryclient-companion-fabric-26.2.jar", "fabricApiVersion": "0.160.0+26.2", "javaVersion": 25},
    {"id": "fabric-26.3", "minecraftVersion": "26.3", "loader": "fabric", "filename": "skerryclient-companion-fabric-26.3.jar", "fabricApiVersion": "0.166.0+26.3", "javaVersion": 25},
    {"id": "fabric-26.4", "minecraftVersion": "26.4", "loader": "fabric", "filename": "skerryclient-companion-fabric-26.4.jar", "fabricApiVersion": "0.169.3+26.4", "javaVersion": 25}
  ]
})";

// An absent member and one of another type both give the empty string, which parse_targets then
// rejects for the members it requires.
std::string text_member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return std::string(text::trim(it->get_ref<const std::string&>()));
}

std::uint32_t java_member(const Json& object) {
    auto it = object.find("javaVersion");
    if (it == object.end()) return 0;
    if (it->is_number_unsigned()) return static_cast<std::uint32_t>(it->get<std::uint64_t>());
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint32_t>(it->get<std::int64_t>());
    return 0;
}

// The name is joined to the companion folder, so the character set leaves out both slashes and
// keeps it a single path component. The limit of 160 includes the ".jar" ending, which must be
// lower case.
bool valid_filename(std::string_view name) {
    if (name.size() < 4 || name.size() > 160 || !name.ends_with(".jar")) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The game version names a folder ("game-ui/<version>"), so it must be one plain path component.
bool is_one_path_component(std::string_view s) {
    // The explicit length 3 is needed because the last character searched for is a NUL; built from
    // the bare literal, the view would stop before it.
    return !s.empty() && s != "." && s != ".." && s.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The messages of one of the three JAR tests.
struct JarMessages {
    std::string not_a_jar;
    std::string missing_mod_json;
    // May be empty, in which case the underlying parse or read error is returned without a
    // heading.
    std::string invalid_mod_json;
    std::string wrong_id;
};

// The entry has three outcomes, tested in this order: an error means the archive could not be
// read, an empty optional means it has no such entry, and a string is the entry's content.
// Dereferencing twice is valid only after both tests.
Result<void> check_mod_json(const Result<std::optional<std::string>>& entry, std::string_view expected_id,
                            const JarMessages& says) {
    if (!entry) return fail(says.not_a_jar, entry.error());
    if (!*entry) return fail(says.missing_mod_json);
    const std::string& bytes = **entry;
    if (!text::is_valid_utf8(bytes)) return fail("stream did not contain valid UTF-8");
    auto parsed = parse_json(bytes);
    if (!parsed) {
        if (says.invalid_mod_json.empty()) return fail(parsed.error());
        return fail(says.invalid_mod_json, parsed.error());
    }
    if (!parsed->is_object()) return fail(says.wrong_id);
    auto id = parsed->find("id");
    // The id is compared exactly, with no trimming or case folding. A missing id and an id that is
    // not a string get the same message as a different one.
    if (id == parsed->end() || !id->is_string() || id->get_ref<const std::string&>() != expected_id)
        return fail(says.wrong_id);
    return {};
}

Result<void> check_jar_file(const stdfs::path& jar, std::string_view expected_id, const std::string& open_message,
                            const JarMessages& says) {
    // This open is only a probe. It lets a missing or unreadable file be reported with
    // open_message and the errno text, instead of ending up as "not a valid JAR". The archive code
    // opens the path again by itself.
    const int fd = ::open(jar.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(open_message, Error::os(errno));
    ::close(fd);
    // The branch below tells an unreadable entry from an unreadable archive by the start of the
    // error text, "Archive entry". If the archive code words that error differently, the failure
    // falls through to the listing step and gets another message.
    auto entry = archive::read_zip_entry(jar, "fabric.mod.json", kModJsonLimit);
    // An entry that is present but cannot be read counts as missing, as a JAR reader would see it.
    if (!entry && entry.error().message().starts_with("Archive entry")) {
        if (says.invalid_mod_json.empty()) return fail(entry.error());
        return fail(says.invalid_mod_json, entry.error());
    }
    // For the remaining errors the listing decides the message: if the archive can be listed and
    // names fabric.mod.json, the entry is reported as missing; otherwise the error goes on to
    // check_mod_json, which reports an invalid JAR.
    if (!entry) {
        auto listing = archive::list_zip(jar);
        if (listing) {
            for (const auto& e : *listing)
                if (e.name == "fabric.mod.json") return fail(says.missing_mod_json, entry.error());
        }
    }
    return check_mod_json(entry, expected_id, says);
}

}  // namespace

std::string_view builtin_targets_document() { return kBuiltinTargets; }

// Order is kept and duplicates are not removed. A loader of " Fabric " is trimmed and lowered to
// "fabric" and so accepted, while an entry with javaVersion 17 is skipped and the rest still load.
std::vector<CompanionTarget> parse_targets(std::string_view document) {
    std::vector<CompanionTarget> out;
    auto parsed = parse_json(document);
    if (!parsed || !parsed->is_object()) return out;
    auto list = parsed->find("targets");
    if (list == parsed->end() || !list->is_array()) return out;
    for (const auto& element : *list) {
        if (!element.is_object()) continue;
        CompanionTarget t;
        t.id = text_member(element, "id");
        t.minecraft_version = text_member(element, "minecraftVersion");
        t.loader = text::ascii_lower(text_member(element, "loader"));
        t.filename = text_member(element, "filename");
        t.fabric_api_version = text_member(element, "fabricApiVersion");
        t.java_version = java_member(element);
        if (t.id.empty() || !is_one_path_component(t.minecraft_version) || t.loader != "fabric" || t.java_version < 21 ||
            t.fabric_api_version.empty() || !valid_filename(t.filename))
            continue;
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<CompanionTarget> runtime_targets(const stdfs::path& resource_root) {
    auto builtin = parse_targets(kBuiltinTargets);
    if (!builtin.empty()) return builtin;
    auto text = fs::read_utf8_file(resource_root / "resources" / "companion" / "targets.json");
    if (!text) return {};
    return parse_targets(*text);
}

// Returns a copy, so the result stays valid after the vector is gone; has_target depends on this,
// as it passes a temporary one.
std::optional<CompanionTarget> find_target(const std::vector<CompanionTarget>& targets, std::string_view minecraft_version,
                                           std::string_view loader) {
    const auto version = text::trim(minecraft_version);
    const auto wanted_loader = text::trim(loader);
    for (const auto& t : targets)
        if (t.minecraft_version == version && text::ascii_equals_ignoring_case(t.loader, wanted_loader)) return t;
    return std::nullopt;
}

bool has_target(std::string_view minecraft_version, std::string_view loader) {
    return find_target(parse_targets(kBuiltinTargets), minecraft_version, text::ascii_lower(loader)).has_value();
}

// The filename is joined as it stands; its check took place in parse_targets, and a target filled
// in by hand has not been through it.
stdfs::path installed_jar(const paths::AppPaths& paths, const CompanionTarget& target) {
    return paths.components_dir / "companion" / target.filename;
}

stdfs::path target_marker(const paths::AppPaths& paths, const CompanionTarget& target) {
    return paths.components_dir / "companion" / (target.filename + ".sha256");
}

std::optional<std::string> read_marker(const stdfs::path& marker) {
    auto bytes = fs::read_file_bytes(marker);
    if (!bytes) return std::nullopt;
    const std::string text = text::from_utf8_lossy(*bytes);
    const auto trimmed = text::trim(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Only the last extension is replaced, so the dots of a game version survive: "fabric-1.21.1.jar"
// becomes "fabric-1.21.1.jar.tmp". The file stays in the folder of the JAR it will replace.
// ensure_fabric_api uses this for its own destination too.
stdfs::path temporary_jar(const stdfs::path& jar) {
    stdfs::path tmp = jar;
    tmp.replace_extension("jar.tmp");
    return tmp;
}

Result<void> validate_companion_jar(const stdfs::path& jar) {
    const std::string shown = jar.string();
    return check_jar_file(jar, kCompanionModId, "Could not open bundled companion " + shown,
                          {"Bundled companion is not a valid JAR: " + shown, "Bundled companion is missing fabric.mod.json",
                           "Bundled companion fabric.mod.json is invalid", "Bundled companion has the wrong Fabric mod id"});
}

// The empty third message makes check_jar_file and check_mod_json pass on the parser's or
// archive's own error when fabric.mod.json cannot be read or parsed.
Result<void> validate_runtime_component(const stdfs::path& jar, std::string_view expected_mod_id) {
    const std::string shown = jar.string();
    return check_jar_file(jar, expected_mod_id, "Could not open runtime component " + shown,
                          {"Runtime component is not a valid JAR: " + shown,
                           "Runtime component " + shown + " is missing fabric.mod.json",
                           "",
                           "Runtime component " + shown + " has unexpected mod id"});
}

// Works on the bytes in memory, so a download can be refused before anything reaches the disk.
Result<void> validate_companion_bytes(std::string_view jar_bytes) {
    auto entry = archive::read_zip_entry_in_memory(jar_bytes, "fabric.mod.json", kModJsonLimit);
    const JarMessages says{"SkerryClient patch is not a valid JAR", "SkerryClient patch is missing fabric.mod.json",
                           "SkerryClient patch fabric.mod.json is invalid", "Published patch is not a SkerryUI release"};
    // The same prefix rule as in check_jar_file, but without the listing step: other read errors
    // are reported as an invalid JAR.
    if (!entry && entry.error().message().starts_with("Archive entry")) return fail(says.invalid_mod_json, entry.error());
    return check_mod_json(entry, kCompanionModId, says);
}

}  // namespace skerryclient_lib::companion

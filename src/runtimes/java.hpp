#pragma once
// Which Java a game version needs, the launcher's own Temurin runtimes under
// <runtimes>/Eclipse-Temurin-Bundle/java-<major>, and the Java installations found on the system.
// Nothing here reports an error except move_directory: what cannot be read or started counts as
// absent. Every probe runs `java -version` as a child with a time limit.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::java {

namespace stdfs = std::filesystem;

struct ManagedRuntime {
    std::uint32_t major;
    std::string_view image_type;  // "jre" or "jdk"
};

// The four runtimes the launcher installs itself, in the order every walk uses.
inline constexpr std::array<ManagedRuntime, 4> MANAGED_RUNTIMES{{{8, "jre"}, {17, "jre"}, {21, "jre"}, {25, "jdk"}}};

// The managed runtime of that major, if it is one.
std::optional<ManagedRuntime> managed_runtime(std::uint32_t major);

// The Java major a game version needs; NeoForge never runs below 21.
std::uint32_t required_major(std::string_view version_id, std::string_view mod_loader);

// A probed or tested Java that does not answer in this time is killed and counts as not answering.
inline constexpr std::chrono::seconds kProbeTimeLimit{20};

// One managed runtime as the page lists it; keys in declared order.
struct JavaInstallation {
    std::uint32_t major_version = 0;
    std::string name;
    std::string version;
    std::string image_type;
    bool installed = false;
    std::optional<std::string> path;
    std::string source = "Eclipse Temurin Bundle";

    OrderedJson to_json() const;
};

stdfs::path runtime_directory(const paths::AppPaths& paths, std::uint32_t major);
stdfs::path bundled_executable(const paths::AppPaths& paths, std::uint32_t major);
// A regular file, or a link to one.
bool is_plain_file(const stdfs::path& path);

// Moves <runtimes>/<major>-<imageType> (the older layout) to runtime_directory(major) once.
// Never fails; a failed copy removes the partial new folder so the next call tries again.
void migrate_legacy_runtime(const paths::AppPaths& paths, std::uint32_t major, std::string_view image_type);

// Renames, else copies the tree (links are copied as links). The source is left for the caller.
Result<void> move_directory(const stdfs::path& source, const stdfs::path& destination);

// The folder below `dir` whose bin/java (or bin/javaw.exe) is a regular file. Directory links are
// not followed.
std::optional<stdfs::path> find_java_home(const stdfs::path& dir);

// The quoted version of `<exe> -version`, e.g. "25.0.1".
std::optional<std::string> probe_version(const stdfs::path& executable);
// The version in a -version banner (error output, a line feed, standard output).
std::optional<std::string> parse_version_banner(std::string_view banner);
// 17.0.9 -> 17, 1.8.0_392 -> 8, 25-ea -> 25; 0 when unreadable.
std::uint32_t major_of_version(std::string_view version);

std::vector<JavaInstallation> list_bundled(const paths::AppPaths& paths);
JavaInstallation check_default(const paths::AppPaths& paths);

// Where system Java installations are looked for. The macOS places stay (they are simply absent
// here); this machine's own JVM folder stands beside them. Tests inject their own.
struct JavaLocations {
    // Each entry E of these folders offers E/Contents/Home/bin/java.
    std::vector<stdfs::path> bundle_roots;
    // Each entry E of these folders offers E/bin/java (Debian's /usr/lib/jvm).
    std::vector<stdfs::path> jvm_roots;
    // Offered when they are regular files.
    std::vector<stdfs::path> fixed_executables;
    // The folders of PATH: the first that holds a "java" file offers it.
    std::vector<stdfs::path> search_path;
    std::optional<std::string> java_home;
    std::optional<std::string> jdk_home;

    // The places of this machine and the process's PATH, JAVA_HOME, JDK_HOME and HOME.
    static JavaLocations system();
};

// Standard places only (no environment variables), in order.
std::vector<stdfs::path> macos_candidates(const JavaLocations& where = JavaLocations::system());
// Standard places, then JAVA_HOME/bin/java and JDK_HOME/bin/java (not tested for existence).
std::vector<stdfs::path> system_candidates(const JavaLocations& where = JavaLocations::system());

// Whether any candidate answers -version with a version (stops at the first).
bool check_system(const JavaLocations& where = JavaLocations::system());

// The system Javas, one per canonical path, without the launcher's own runtimes.
Json detect_installations(const paths::AppPaths& paths, const JavaLocations& where = JavaLocations::system());

// Runs a Java with -version and reports how it went; a blank or "auto" path tests the default
// (the first standard candidate, else "java" from PATH).
Json test(const std::optional<std::string>& java_path, const JavaLocations& where = JavaLocations::system());

}  // namespace skerryclient_lib::java

#pragma once
// Running a Forge or NeoForge installer JAR: arguments as a list, standard input closed, both
// output streams captured, ended by a cancel of the transfer or by the time limit.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/process.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::loaders {

namespace stdfs = std::filesystem;

// Real installers fetch and patch hundreds of megabytes on slow links; a hung one must still
// end some time.
inline constexpr std::chrono::minutes kInstallerTimeLimit{30};

struct InstallerOutput {
    process::ExitStatus status;
    std::string stdout_text;
    std::string stderr_text;
};

// Fails with "Could not start the {loader} installer" (the cause attached) when it cannot start,
// "Transfer cancelled" once the transfer is cancelled, and "The {loader} installer did not finish
// within N minutes" at the limit; the child is killed and reaped in the last two cases.
Result<InstallerOutput> run_installer(const stdfs::path& java, const std::vector<std::string>& args,
                                      std::string_view loader, std::chrono::milliseconds time_limit);

// `configured` (the settings' Java path) when it is an executable file, else JAVA_HOME's
// bin/java, else the first java on PATH.
Result<stdfs::path> java_from_environment(const std::optional<stdfs::path>& configured = std::nullopt);

}  // namespace skerryclient_lib::loaders

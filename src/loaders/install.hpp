#pragma once
// Making a mod loader ready to launch: settle the loader version, leave versions/ID/ID.json in
// the game directory (Fabric: the service's profile as served; Forge and NeoForge: what their
// installer JAR writes), and record the installation under cache/loaders.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/paths.hpp"
#include "loaders/installer_process.hpp"

namespace skerryclient_lib::loaders {

namespace stdfs = std::filesystem;

// Chooses the Java that runs a Forge or NeoForge installer for a Minecraft version and loader.
using InstallerJava =
    std::function<Result<stdfs::path>(std::string_view minecraft_version, std::string_view loader)>;

struct InstallOptions {
    // Empty: java_from_environment().
    InstallerJava java;
    std::chrono::milliseconds installer_time_limit{kInstallerTimeLimit};
    // Files the vanilla base fetches at once ("downloadConcurrency").
    std::size_t download_concurrency = 8;
};

// Returns the installed loader version. An absent, blank or "latest" version is the first of
// versions(); versions that are not one safe folder name are refused before anything is fetched.
Result<std::string> install(const paths::AppPaths& paths, const stdfs::path& game_dir,
                            std::string_view minecraft_version, std::string_view loader,
                            const std::optional<std::string>& loader_version,
                            const InstallOptions& options = {});

// Vanilla base, launcher_profiles.json while it runs, the installer checked against its
// published ".sha1", then run with --installClient.
Result<void> install_forge_like(const paths::AppPaths& paths, const stdfs::path& game_dir,
                                std::string_view minecraft_version, std::string_view loader,
                                std::string_view loader_version, const InstallOptions& options = {});

// cache/loaders/LOADER/MC/VERSION.json: {"installedAt", "loader", "loaderVersion", "minecraftVersion"}.
Result<void> write_install_record(const stdfs::path& game_dir, std::string_view minecraft_version,
                                  std::string_view loader, std::string_view loader_version);

}  // namespace skerryclient_lib::loaders

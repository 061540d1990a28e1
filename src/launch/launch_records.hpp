#pragma once
// What one launch attempt carries from the launch sequence to the command line and the watch.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/profile.hpp"

namespace skerryclient_lib::launch {

namespace stdfs = std::filesystem;

// The game's sign-in identity.
struct LaunchIdentity {
    std::string username;
    std::string uuid;
    std::string access_token;
    std::string user_type;  // "msa" or "legacy"
};

// One renderer route to try: its name for messages, JVM options and environment.
struct RendererAttempt {
    std::string id;            // "NATIVE", "MESA_D3D12", "MESA_ZINK", "MESA_LLVM_PIPE"
    std::string display_name;  // "Native OpenGL", ...
    std::vector<std::string> jvm_args;
    std::map<std::string, std::string> env;

    static RendererAttempt native();
};

// The display name a renderer id is shown with.
std::string renderer_display_name(const std::string& id);

struct LaunchRequest {
    stdfs::path game_dir;     // launcher-wide: versions, libraries, assets
    stdfs::path profile_dir;  // profiles/<slug>
    models::Profile profile;  // with this launch's version, loader and memory
    LaunchIdentity identity;
    std::string java_path;
    std::uint32_t memory_mb = 0;
    std::string extra_jvm_args;
    std::optional<std::string> server_address;
    std::optional<std::uint16_t> server_port;
    RendererAttempt renderer;
    std::vector<stdfs::path> extra_mod_jars;
    stdfs::path log_file;
    std::optional<stdfs::path> webosr_runtime_dir;
    std::optional<stdfs::path> panorama_dir;
    std::optional<std::string> bridge_env;
    std::optional<std::string> cache_key;
    bool companion = false;
    // Files fetched at once while the version is prepared ("downloadConcurrency").
    std::size_t download_concurrency = 8;
};

}  // namespace skerryclient_lib::launch

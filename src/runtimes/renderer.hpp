#pragma once
// Which OpenGL renderers a launch tries, in order: the system's own, or a Mesa build (a 64-bit
// Windows opengl32.dll under <renderers>/mesa, so never ready on this build's machines). The
// renderer that last started is remembered per machine and game version.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/hardware.hpp"

namespace skerryclient_lib::renderer {

namespace stdfs = std::filesystem;

enum class RendererId : std::uint8_t { NATIVE = 0, MESA_D3D12 = 1, MESA_ZINK = 2, MESA_LLVM_PIPE = 3 };

std::string_view json_name(RendererId id);     // "NATIVE", "MESA_D3D12", ...
std::string_view display_name(RendererId id);  // "Native OpenGL", "Mesa D3D12", ...

struct RendererCandidate {
    std::vector<std::string> jvm_args;
    std::map<std::string, std::string> environment;
    RendererId renderer = RendererId::NATIVE;
};

// The candidates for a renderer mode ("native", "mesa-llvmpipe", ...; anything else is automatic).
std::vector<RendererCandidate> automatic_selection(const stdfs::path& renderers_dir, std::string_view mode,
                                                   const hardware::HardwareInfo& hardware,
                                                   std::string_view minecraft_version);
// The automatic decision, from the GPU class, Mesa, the game's age and the remembered choice.
std::vector<RendererCandidate> read_automatic_selection(const stdfs::path& renderers_dir,
                                                        const hardware::HardwareInfo& hardware,
                                                        std::string_view minecraft_version);
// Remembers the renderer that started; errors are ignored.
void write_automatic_selection(const stdfs::path& renderers_dir, std::string_view minecraft_version,
                               const hardware::HardwareInfo& hardware, RendererId renderer);

// The diagnosis of a graphics start-up failure in the last 2 MiB of a game log.
std::optional<std::string> graphics_failure_in_log(RendererId renderer, const stdfs::path& log_file);

RendererCandidate mesa_environment(const stdfs::path& renderers_dir, RendererId renderer);
// The folder at or below `folder` holding an accepted opengl32.dll. Each real folder is visited
// once, so directory links cannot lead it round in circles.
std::optional<stdfs::path> find_mesa_dir(const stdfs::path& folder);
bool is_x64_pe(const stdfs::path& file);

// Copies the shipped renderer files that are not yet present; the number copied.
Result<std::uint64_t> provision_bundled(const stdfs::path& source, const stdfs::path& destination);

std::string hardware_fingerprint(const hardware::HardwareInfo& hardware);
std::uint64_t unix_now_secs();

}  // namespace skerryclient_lib::renderer

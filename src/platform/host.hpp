#pragma once
// The machine the launcher presents itself as. It behaves as its macOS x86_64 edition whatever it
// runs on: game rules, native archives and fixed answers are judged for this host. Change here only.
#include <string_view>

namespace skerryclient_lib::host {

// Rule "os.name" and "os.arch" values that match this machine.
inline constexpr std::string_view kRuleOsName = "osx";
inline constexpr std::string_view kRuleArch = "x86_64";
// The "natives" map key of this machine and the value "${arch}" stands for in its classifier.
inline constexpr std::string_view kNativesOs = "osx";
inline constexpr std::string_view kNativesArch = "64";

// The edition's platform words in answers and records ("os" of the hardware overview, the renderer
// cache's machine fingerprint).
inline constexpr std::string_view kPlatformName = "macos";
inline constexpr std::string_view kPlatformArch = "x86_64";
// The Adoptium archive of this edition: macOS x64 Temurin builds.
inline constexpr std::string_view kAdoptiumOs = "mac";
inline constexpr std::string_view kAdoptiumArch = "x64";
// The in-game web runtime's resource folder and the kit's library file suffix.
inline constexpr std::string_view kWebRuntimeFolder = "macos-x64";
inline constexpr std::string_view kSharedLibrarySuffix = ".dylib";

}  // namespace skerryclient_lib::host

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

}  // namespace skerryclient_lib::host

#pragma once
// Which libraries and argument entries apply to this machine. The launcher behaves as its macOS
// x86_64 edition whatever it runs on, so rules are judged for that machine with no feature on.
#include <string_view>
#include <vector>

#include "minecraft/version_json.hpp"

namespace skerryclient_lib::minecraft {

inline constexpr std::string_view kRuleOsName = "osx";
inline constexpr std::string_view kRuleArch = "x86_64";
// The "natives" map key of this machine and the value "${arch}" stands for in its classifier.
inline constexpr std::string_view kNativesOs = "osx";
inline constexpr std::string_view kNativesArch = "64";

// True when the entry that carries the rules applies here: no rules allow; otherwise the last
// rule that applies decides, and when none applies the answer is no.
bool rules_allow(const std::vector<Rule>& rules);

bool library_allowed(const Library& library);

}  // namespace skerryclient_lib::minecraft

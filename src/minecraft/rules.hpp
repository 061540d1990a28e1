#pragma once
// Which libraries and argument entries apply to this machine. The launcher behaves as its macOS
// x86_64 edition whatever it runs on, so rules are judged for that machine with no feature on.
#include <string_view>
#include <vector>

#include "minecraft/version_json.hpp"
#include "platform/host.hpp"

namespace skerryclient_lib::minecraft {

using host::kNativesArch;
using host::kNativesOs;
using host::kRuleArch;
using host::kRuleOsName;

// True when the entry that carries the rules applies here: no rules allow; otherwise the last
// rule that applies decides, and when none applies the answer is no.
bool rules_allow(const std::vector<Rule>& rules);

bool library_allowed(const Library& library);

}  // namespace skerryclient_lib::minecraft

#include "minecraft/rules.hpp"

namespace skerryclient_lib::minecraft {

namespace {

bool rule_applies(const Rule& rule) {
    for (const auto& [feature, wanted] : rule.features)
        if (wanted) return false;  // every feature is off here
    if (!rule.os) return true;
    const bool name_ok = rule.os->name.empty() || rule.os->name == kRuleOsName;
    const bool arch_ok = rule.os->arch.empty() || rule.os->arch == kRuleArch;
    return name_ok && arch_ok;
}

}  // namespace

bool rules_allow(const std::vector<Rule>& rules) {
    if (rules.empty()) return true;
    bool allowed = false;
    for (const Rule& rule : rules)
        if (rule_applies(rule)) allowed = rule.action == "allow";
    return allowed;
}

bool library_allowed(const Library& library) { return rules_allow(library.rules); }

}  // namespace skerryclient_lib::minecraft

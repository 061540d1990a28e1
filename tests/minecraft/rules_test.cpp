/*
 * Checks how allow and disallow rules decide whether a library applies, first on short JSON lists
 * and then on full Mojang version documents. Expected values are those of an x86_64 macOS host, so
 * another system or processor gives different answers. In the second part each document is parsed,
 * its libraries are filtered by their rules, and the native JARs of those that remain are
 * collected and compared.
 */
#include "minecraft/rules.hpp"

#include <gtest/gtest.h>

#include <set>

#include "fixture_files.hpp"
#include "minecraft/library_paths.hpp"

namespace mc = skerryclient_lib::minecraft;
using skerry_test::minecraft::read_fixture;

namespace {

// Reads each element through rule_from_json, so the cases test the reader along with the
// judgement. The order of the list is kept because it affects the outcome.
std::vector<mc::Rule> rules(const char* json) {
    std::vector<mc::Rule> out;
    for (const auto& r : skerryclient_lib::Json::parse(json)) {
        auto rule = mc::rule_from_json(r);
        EXPECT_TRUE(rule) << rule.error().message();
        out.push_back(*rule);
    }
    return out;
}

// The name is also used as the gtest case name, so it must be unique and contain only letters,
// digits and underscores.
struct RuleCase {
    const char* name;
    const char* rules;
    bool allowed;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class RulesAllow : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RulesAllow, JudgedForThisMachine) { EXPECT_EQ(mc::rules_allow(rules(GetParam().rules)), GetParam().allowed); }

// An empty list allows. Otherwise the start is a refusal and the last matching rule decides: allow
// then disallow for osx gives false, disallow then allow gives true. Features count as off, so
// requiring is_demo_user false is met and requiring true is not. The os version is not compared,
// an empty os matches, and "Allow" with a capital does not allow. A rule may also be an array,
// with the action first and the os second.
INSTANTIATE_TEST_SUITE_P(
    Cases, RulesAllow,
    ::testing::Values(RuleCase{"NoRules", "[]", true}, RuleCase{"PlainAllow", R"([{"action":"allow"}])", true},
                      RuleCase{"AllowThenDisallowOsx",
                               R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", false},
                      RuleCase{"OnlyOtherOs", R"([{"action":"allow","os":{"name":"windows"}}])", false},
                      RuleCase{"DisallowThenAllow", R"([{"action":"disallow"},{"action":"allow"}])", true},
                      RuleCase{"FeatureOn", R"([{"action":"allow","features":{"is_demo_user":true}}])", false},
                      RuleCase{"FeatureOffIsMet", R"([{"action":"allow","features":{"is_demo_user":false}}])", true},
                      RuleCase{"OtherArch", R"([{"action":"allow","os":{"arch":"x86"}}])", false},
                      RuleCase{"OurArchOnly", R"([{"action":"allow","os":{"arch":"x86_64"}}])", true},
                      RuleCase{"OsVersionIgnored", R"([{"action":"allow","os":{"name":"osx","version":"^10\\."}}])", true},
                      RuleCase{"EmptyOs", R"([{"action":"allow","os":{}}])", true},
                      RuleCase{"CaseSensitive", R"([{"action":"Allow"}])", false},
                      RuleCase{"PositionalRule", R"([["allow",{"name":"osx"}]])", true}),
    [](const auto& info) { return info.param.name; });

TEST(RuleReader, ActionIsRequired) {
    EXPECT_FALSE(mc::rule_from_json(skerryclient_lib::Json::parse(R"({"os":{"name":"osx"}})")));
    // A feature value has to be a boolean; the string "yes" makes the whole rule fail to read.
    EXPECT_FALSE(mc::rule_from_json(skerryclient_lib::Json::parse(R"({"action":"allow","features":{"a":"yes"}})")));
}

struct RealVersion {
    const char* file;
    // The number of library entries whose rules admit them, not the number of distinct names.
    std::size_t allowed;
    std::set<std::string> native_jars;  // this machine's native JARs
};

void PrintTo(const RealVersion& v, std::ostream* os) { *os << v.file; }

class RealVersionRules : public ::testing::TestWithParam<RealVersion> {};

TEST_P(RealVersionRules, LibrariesAndNativesForThisMachine) {
    auto v = mc::parse_version_json(read_fixture(GetParam().file));
    ASSERT_TRUE(v) << v.error().message();
    std::size_t allowed = 0;
    std::set<std::string> natives;
    std::set<std::string> names;
    for (const auto& lib : v->libraries) {
        // Filtering comes first, so entries for other systems add neither to the count nor to the
        // names and natives checked below.
        if (!mc::library_allowed(lib)) continue;
        ++allowed;
        names.insert(lib.name);
        auto native = mc::native_artifact_for_library(lib);
        ASSERT_TRUE(native) << native.error().message();
        // A library without a native for this host gives an empty inner value and is passed over.
        // Being a set, natives holds a path once even if several entries lead to it, whereas
        // allowed counts each entry.
        if (*native) natives.insert((*native)->relative_path);
    }
    EXPECT_EQ(allowed, GetParam().allowed);
    EXPECT_EQ(natives, GetParam().native_jars);
    // The macOS build of LWJGL 2 replaces the generic one; Linux- and Windows-only entries never apply.
    for (const auto& name : names) {
        EXPECT_EQ(name.find("natives-linux"), std::string::npos) << name;
        EXPECT_EQ(name.find("natives-windows"), std::string::npos) << name;
        EXPECT_EQ(name.find("2.9.4-nightly"), std::string::npos) << name;
    }
}

// The empty set for 1.21.1 means that no admitted library there may yield a native artifact.
INSTANTIATE_TEST_SUITE_P(
    Real, RealVersionRules,
    ::testing::Values(
        RealVersion{"mojang/1.8.9.json",
                    33,
                    {"org/lwjgl/lwjgl/lwjgl-platform/2.9.2-nightly-20140822/lwjgl-platform-2.9.2-nightly-20140822-natives-osx.jar",
                     "net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-osx.jar",
                     "tv/twitch/twitch-platform/6.5/twitch-platform-6.5-natives-osx.jar"}},
        RealVersion{"mojang/1.12.2.json",
                    36,
                    {"org/lwjgl/lwjgl/lwjgl-platform/2.9.2-nightly-20140822/lwjgl-platform-2.9.2-nightly-20140822-natives-osx.jar",
                     "net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-osx.jar",
                     "ca/weblite/java-objc-bridge/1.0.0/java-objc-bridge-1.0.0-natives-osx.jar"}},
        RealVersion{"mojang/1.21.1.json", 63, {}}),
    [](const auto& info) {
        std::string n = info.param.file;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

}  // namespace

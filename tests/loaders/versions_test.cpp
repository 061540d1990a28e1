// The pure rules behind the loader lists: NeoForge prefixes, the Maven version scanner, ids.
#include <gtest/gtest.h>

#include "loaders/loader_names.hpp"
#include "loaders/versions.hpp"

namespace {

using namespace skerryclient_lib::loaders;

struct PrefixCase {
    const char* minecraft;
    const char* prefix;  // nullptr: none
};

class NeoForgePrefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(NeoForgePrefix, MapsTheMinecraftVersion) {
    auto got = neoforge_prefix(GetParam().minecraft);
    if (!GetParam().prefix) {
        // The message reads the optional only when the check fails, which is exactly when it holds
        // a value.
        EXPECT_FALSE(got) << *got;
    } else {
        // This has to stop the test on an empty result, because the next line dereferences it.
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, GetParam().prefix);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NeoForgePrefix,
                         testing::Values(PrefixCase{"1.20.4", "20.4."}, PrefixCase{"1.21", "21.0."},
                                         PrefixCase{"v1.20.4", "20.4."}, PrefixCase{"vv1.20.1", "20.1."},
                                         PrefixCase{" 1.20.1\n", "20.1."}, PrefixCase{"26.1", "26.1."},
                                         PrefixCase{"26.1.2", "26.1."}, PrefixCase{"1.20.x", "20.0."},
                                         PrefixCase{"01.020.03", "20.3."}, PrefixCase{"snapshot", nullptr},
                                         PrefixCase{"1", nullptr}, PrefixCase{"26", nullptr},
                                         PrefixCase{"1.x", nullptr}, PrefixCase{"", nullptr},
                                         PrefixCase{"-1.20", nullptr}, PrefixCase{"4294967296.1", nullptr}));

TEST(MavenVersions, FindsEveryVersionElementInDocumentOrder) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<metadata><groupId>net.neoforged</groupId><versioning><latest>21.1.2</latest>
<versions><version>20.2.3-beta</version><version></version><version>21.1.1</version>
<version>broken<b></version><version>21.1.2</version></versions></versioning></metadata>)";
    // The empty element and the one with a tag inside are skipped and the scan goes on after them.
    // <latest> is not a version element, so 21.1.2 appears once.
    EXPECT_EQ(maven_versions(xml), (std::vector<std::string>{"20.2.3-beta", "21.1.1", "21.1.2"}));
    EXPECT_TRUE(maven_versions("<version>never closed").empty());
}

TEST(LoaderNames, VersionIdsFollowEachInstallersNaming) {
    EXPECT_EQ(version_id("1.20.1", "forge", "47.2.0"), "1.20.1-forge-47.2.0");
    EXPECT_EQ(version_id("1.20.4", "neoforge", "20.4.237"), "neoforge-20.4.237");
    EXPECT_EQ(version_id("1.20.1", "fabric", "0.15.7"), "fabric-loader-0.15.7-1.20.1");
    // Fabric ids are slugified; Forge ones keep the version as given.
    EXPECT_EQ(version_id("1.20.1", "fabric", " 0.15.7"), "fabric-loader-0.15.7-1.20.1");
    EXPECT_EQ(version_id("1.20.1", "forge", " 47.2.0"), "1.20.1-forge- 47.2.0");
    // The loader name must already be in lower case; normalise_name does that for names as users
    // type them.
    EXPECT_FALSE(version_id("1.20.1", "Forge", "47.2.0"));
    EXPECT_FALSE(version_id("1.20.1", "quilt", "1"));
}

TEST(LoaderNames, LatestAndBlankVersionsAreSettledFromTheList) {
    EXPECT_EQ(default_loader_version(), "latest");
    EXPECT_TRUE(needs_settling(std::nullopt));
    EXPECT_TRUE(needs_settling(std::string("")));
    EXPECT_TRUE(needs_settling(std::string(" \t")));
    EXPECT_TRUE(needs_settling(std::string("LATEST")));
    // Blank text counts as unsettled, but "latest" with a space before it does not: it is compared
    // without regard to case, yet not trimmed.
    EXPECT_FALSE(needs_settling(std::string(" latest")));
    EXPECT_FALSE(needs_settling(std::string("0.15.7")));
    EXPECT_EQ(normalise_name(" FaBric\n"), "fabric");
}

}  // namespace

// Which Java a game version needs, and how versions are read from a -version banner.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "runtimes/java.hpp"

namespace java = skerryclient_lib::java;

namespace {

// Pins the rules that map a game version and loader to a Java major, and the reading of versions
// from a Java banner. One parameterised test runs the whole table of cases, each row being an id,
// a loader and the expected major. Plain tests cover the banner, the major derived from it, and
// the key order of the installation record.
struct MajorCase {
    const char* id;
    const char* loader;
    unsigned expected;
};

class RequiredMajor : public ::testing::TestWithParam<MajorCase> {};

TEST_P(RequiredMajor, FollowsTheTable) {
    const auto& c = GetParam();
    EXPECT_EQ(java::required_major(c.id, c.loader), c.expected) << c.id << " / " << c.loader;
}

// Neighbouring rows mark the limits: snapshot 24w14a needs 21 but 24w13a needs 17, and release
// 1.20.5 needs 21 but 1.20.4 needs 17. Ids that cannot be read as a version fall back to 8. So
// does 1.99999999999, whose second part is too large for 32 bits, although it would otherwise rank
// above 1.21.
INSTANTIATE_TEST_SUITE_P(
    Versions, RequiredMajor,
    ::testing::Values(
        // Snapshots by year and week.
        MajorCase{"24w14a", "vanilla", 21}, MajorCase{"24w13a", "vanilla", 17}, MajorCase{"21w19a", "vanilla", 17},
        MajorCase{"21w18a", "vanilla", 8}, MajorCase{"25w02a", "vanilla", 21}, MajorCase{"26w01a", "vanilla", 25},
        MajorCase{"22W43A", "vanilla", 17}, MajorCase{" 24w14a ", "vanilla", 21},
        // Releases.
        MajorCase{"1.20.5", "vanilla", 21}, MajorCase{"1.20.4", "vanilla", 17}, MajorCase{"1.20", "vanilla", 17},
        MajorCase{"1.21", "vanilla", 21}, MajorCase{"1.21.11", "vanilla", 21}, MajorCase{"1.17", "vanilla", 17},
        MajorCase{"1.16.5", "vanilla", 8}, MajorCase{"1.12.2", "vanilla", 8}, MajorCase{"26.1", "vanilla", 25},
        MajorCase{"26", "vanilla", 8}, MajorCase{"", "vanilla", 8}, MajorCase{"1.20.5-rc1", "vanilla", 21},
        MajorCase{"0.30", "vanilla", 8}, MajorCase{"2.0", "vanilla", 21}, MajorCase{"+1.+18", "vanilla", 17},
        MajorCase{"1.99999999999", "vanilla", 8},
        // Pre-release spellings of 1.18.
        MajorCase{"1.18 Pre-release 1", "vanilla", 17}, MajorCase{"1.18-pre1", "vanilla", 17},
        MajorCase{"1.21 Pre-Release 1", "vanilla", 8}, MajorCase{"1.18-pre2", "vanilla", 17},
        // NeoForge never runs below 21; the loader word must be exact apart from case.
        MajorCase{"1.20.1", "NeoForge", 21}, MajorCase{"1.20.1", "neoforge", 21}, MajorCase{"26.1", "neoforge", 25},
        MajorCase{"1.20.1", "neoforge ", 17}, MajorCase{"1.12.2", "forge", 8}),
    [](const ::testing::TestParamInfo<MajorCase>& info) {
        // GoogleTest needs unique names of letters, digits and underscores. The index keeps rows
        // apart that look alike after the replacement below; the first row becomes
        // 0_24w14a_vanilla.
        std::string name = std::to_string(info.index) + "_" + info.param.id + "_" + info.param.loader;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(JavaBanner, ReadsTheQuotedVersion) {
    EXPECT_EQ(java::parse_version_banner("openjdk version \"25.0.1\" 2025-10-21\nOpenJDK Runtime"), "25.0.1");
    EXPECT_EQ(java::parse_version_banner("java version\t\"1.8.0_392\"\n"), "1.8.0_392");
    // The first "version" has no blank before its quote and is skipped, and the search goes on to
    // the next one.
    EXPECT_EQ(java::parse_version_banner("Picked up _JAVA_OPTIONS\nversion\"x\" then version \"17.0.9\""), "17.0.9");
    // Empty quotes give no version at all, not an empty string.
    EXPECT_EQ(java::parse_version_banner("version \"\""), std::nullopt);
    EXPECT_EQ(java::parse_version_banner("no banner here"), std::nullopt);
}

TEST(JavaBanner, DerivesTheMajor) {
    EXPECT_EQ(java::major_of_version("1.8.0_392"), 8u);
    EXPECT_EQ(java::major_of_version("17.0.9"), 17u);
    EXPECT_EQ(java::major_of_version("25-ea"), 25u);
    // A leading 1 means the old numbering, where the second part is the major. Here that part is
    // missing, so the answer is 0, as for text without a number.
    EXPECT_EQ(java::major_of_version("1"), 0u);
    EXPECT_EQ(java::major_of_version("abc"), 0u);
}

TEST(JavaRecord, KeepsItsDeclaredKeyOrder) {
    java::JavaInstallation record{25, "Java 25", "25", "jdk", false, std::nullopt};
    // Comparing the dumped text also catches reordered keys.
    EXPECT_EQ(record.to_json().dump(),
              R"({"majorVersion":25,"name":"Java 25","version":"25","imageType":"jdk","installed":false,"path":null,)"
              R"("source":"Eclipse Temurin Bundle"})");
}

}  // namespace

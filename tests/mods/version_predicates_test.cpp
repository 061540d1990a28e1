// The Fabric version predicate language and the version comparison beneath it, as tables.
#include <gtest/gtest.h>

#include "mods/version_predicates.hpp"

namespace {

using namespace skerryclient_lib::mods;

// One row of the parse table. An empty want means the whole text is refused, which differs from a
// text that yields an empty list.
struct Parse {
    const char* text;
    std::optional<std::vector<std::uint64_t>> want;
};

// Outer blanks and leading lowercase v's are dropped, and the text is cut at the first + or -.
// Each dotted part then gives its leading digits, so 2rc3 counts as 2, and the first part without
// any, such as x or the gap in 1..2, ends the list. No number at all, or one past 64 bits, gives
// nullopt.
TEST(VersionComponents, ParseTable) {
    const Parse cases[] = {
        {"0.15.11+build.7", std::vector<std::uint64_t>{0, 15, 11}},
        {"1.2rc3.4", std::vector<std::uint64_t>{1, 2, 4}},
        {"1.20.x", std::vector<std::uint64_t>{1, 20}},
        {"vv1.2", std::vector<std::uint64_t>{1, 2}},
        {"  1.0-beta.1 ", std::vector<std::uint64_t>{1, 0}},
        {"1..2", std::vector<std::uint64_t>{1}},
        {"18446744073709551615", std::vector<std::uint64_t>{18446744073709551615ull}},
        {"18446744073709551616", std::nullopt},
        {"beta", std::nullopt},
        {"", std::nullopt},
        {"V1.0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version_components(c.text), c.want) << c.text;
}

// Parts compare as numbers, so 1.10 is above 1.9, and a missing part counts as zero. Text without
// a number has no order.
TEST(VersionComponents, CompareTable) {
    EXPECT_EQ(compare_versions("1.0", "1"), VersionOrder::equal);
    EXPECT_EQ(compare_versions("1.0.0-beta.1", "1.0.0"), VersionOrder::equal);
    EXPECT_EQ(compare_versions("1.10", "1.9"), VersionOrder::greater);
    EXPECT_EQ(compare_versions("0.85.0", "0.90.0"), VersionOrder::less);
    EXPECT_EQ(compare_versions("abc", "1"), VersionOrder::not_comparable);
}

struct Match {
    const char* version;
    const char* predicate;
    bool want;
};

class Predicates : public ::testing::TestWithParam<Match> {};

TEST_P(Predicates, Match) {
    const auto& c = GetParam();
    EXPECT_EQ(version_predicate_matches(c.version, c.predicate), c.want)
        << c.version << " against " << c.predicate;
}

// Blanks and commas join terms that must all hold, || separates alternatives, and an empty
// alternative accepts everything, so 0.1 passes ">=2 ||". A tilde caps at the next minor, or the
// next major when one part is given. A caret caps by its leftmost nonzero part: ^0.2.3 ends below
// 0.3.0.
INSTANTIATE_TEST_SUITE_P(
    Table, Predicates,
    ::testing::Values(
        Match{"9.9", "", true}, Match{"9.9", "*", true}, Match{"1.5", ">=1.0 <2.0", true},
        Match{"2.0", ">=1.0 <2.0", false}, Match{"1.5", ">=1.0,<2.0", true},
        Match{"2.0", ">=1.0,<2.0", false}, Match{"1.5", ">= 1.0", false}, Match{"2.0.0", "1.0 || 2.0", true},
        Match{"3.0", "1.0 || 2.0", false}, Match{"0.1", ">=2 ||", true}, Match{"1.0.0", "=1.0", true},
        Match{"1", "=1.0", true}, Match{"1.0.0-beta.1", "1.0.0", true}, Match{"ABC", "=abc", true},
        Match{"ABCD", "=abc", false}, Match{"a", "<abc", false}, Match{"1.3.0", "~1.2", false},
        Match{"1.2.9", "~1.2", true}, Match{"1.9.9", "~1", true}, Match{"1.2.2", "~1.2.3", false},
        Match{"0.5.0", "^0.4", false}, Match{"0.4.9", "^0.4", true}, Match{"1.9.0", "^1.2.3", true},
        Match{"2.0.0", "^1.2.3", false}, Match{"0.2.9", "^0.2.3", true}, Match{"0.3.0", "^0.2.3", false},
        Match{"0.0.3.1", "^0.0.3", true}, Match{"0.0.4", "^0.0.3", false}, Match{"1.20.4", "1.20.x", true},
        Match{"1.20", "1.20.x", true}, Match{"1.2", "1.20.x", false}, Match{"1.21", "1.20.x", false},
        Match{"1.20.4+build", "1.x", true}, Match{"1.2", "1.2*", false}, Match{"1.2*", "1.2*", true},
        Match{"anything", ">=*", true}, Match{"0.90.0", ">=0.90.0", true}, Match{"0.85.0", ">=0.90.0", false},
        Match{"1.0", ">1.0", false}, Match{"1.1", ">1.0", true}, Match{"1.0", "<=1.0", true},
        Match{"1.0.1", "<=1.0", false}, Match{"0.9", "<1.0", true}, Match{"1.0", ",", false}));

}  // namespace

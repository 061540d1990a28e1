#include "core/slugify.hpp"

#include <gtest/gtest.h>

using skerryclient_lib::slugify;

namespace {

TEST(Slugify, Cases) {
    const std::pair<std::string, std::string> cases[] = {
        {"My World", "My-World"},
        {" a  b ", "a-b"},
        {"a - b", "a--b"},               // the explicit "-" is kept; the space after it adds nothing
        {"a\t\n\xC2\xA0\xE3\x80\x80" "b", "a-b"},  // one "-" for a run of any Unicode white space
        {"Caf\xC3\xA9 Cr\xC3\xA8me", "Caf-Crme"},  // letters outside ASCII vanish
        {"v1.20_final", "v1.20_final"},
        {"..hidden..", "hidden"},
        {"-_.x._-", "x"},
        {"...", "item"},
        {"", "item"},
        {"\xE2\x9C\xA8", "item"},
        {"a/b\\c:d", "abcd"},            // separators never survive
        {"../../etc", "etc"},
        {"\xFF" "ok", "ok"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(slugify(input), expected) << input;
}

TEST(Slugify, KeepsCaseAndLength) {
    const std::string long_name(300, 'A');
    EXPECT_EQ(slugify(long_name), long_name);
}

}  // namespace

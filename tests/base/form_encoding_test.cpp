/*
 * Checks form encoding as a round trip, then decoding alone on broken escapes, then the splitting
 * of a query into a map of names and values.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "base/http.hpp"

namespace http = skerryclient_lib::http;

namespace {

TEST(FormEncoding, DecodingGivesBackWhatEncodingWrote) {
    // The explicit length 8 keeps the bytes after the NUL, which a plain literal would lose.
    for (const std::string& text : std::initializer_list<std::string>{"", "plain", "a b+c", "100%", "ünïcode ✓", "x=1&y=2", std::string("nul\0byte", 8)})
        EXPECT_EQ(http::form_decode(http::form_encode(text)), text) << text;
}

TEST(FormEncoding, DecodingKeepsWhatIsNotAnEscape) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"a+b", "a b"}, {"%41%62", "Ab"}, {"%4", "%4"}, {"%zz1", "%zz1"}, {"50%", "50%"}, {"%2B", "+"}};
    for (const auto& c : cases) EXPECT_EQ(http::form_decode(c.in), c.out) << c.in;
}

TEST(FormEncoding, AQueryIsReadPairByPairAndTheLastOfANameWins) {
    // The empty piece between the two ampersands adds no entry, and the repeated state shares one,
    // so six pieces leave four names.
    const auto q = http::decode_query("code=a%2Fb&state=1&&flag&state=2&q=glow+berry");
    EXPECT_EQ(q.at("code"), "a/b");
    EXPECT_EQ(q.at("state"), "2");
    EXPECT_EQ(q.at("flag"), "");
    EXPECT_EQ(q.at("q"), "glow berry");
    EXPECT_EQ(q.size(), 4u);
}

}  // namespace

#include "base/text.hpp"

#include <gtest/gtest.h>

using namespace skerryclient_lib;

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Text, LossyDecodingReplacesEachMaximalInvalidPrefix) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\x80" "b", "a" + kFffd + "b"},                    // lone continuation byte
        {"\xE2\x82", kFffd},                                 // truncated three-byte sequence at the end
        {"\xE2\x82" "A", kFffd + "A"},                       // cut short by a non-continuation byte
        {"\xF0\x9F\x98", kFffd},                             // truncated four-byte sequence
        {"\xC0\xAF", kFffd + kFffd},                         // overlong lead bytes are never valid
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},             // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd}, // beyond U+10FFFF
        {"\xFF", kFffd},
        {kFffd, kFffd},                                      // a real U+FFFD stays
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(text::from_utf8_lossy(input), expected) << testing::PrintToString(input);
        EXPECT_EQ(text::is_valid_utf8(input), input == expected) << testing::PrintToString(input);
    }
}

TEST(Text, CodePointsRoundTrip) {
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(text::decode_code_points(s), (std::u32string{U'a', 0xE9, 0x20AC, 0x1F600}));
    EXPECT_EQ(text::encode_utf8(text::decode_code_points(s)), s);
}

TEST(Text, WhiteSpaceIsTheUnicodeSet) {
    for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028,
                       0x2029, 0x202F, 0x205F, 0x3000})
        EXPECT_TRUE(text::is_unicode_whitespace(c)) << std::hex << static_cast<unsigned>(c);
    // Zero width space, byte order mark, information separators: not white space.
    for (char32_t c : {0x200B, 0xFEFF, 0x1C, 0x1F, 0x00, 0x180E, 0x61})
        EXPECT_FALSE(text::is_unicode_whitespace(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(text::trim("\xE3\x80\x80 \t name \xC2\xA0\n"), "name");
    EXPECT_EQ(text::trim("\xE2\x80\x8Bname"), "\xE2\x80\x8Bname");  // zero width space kept
    EXPECT_EQ(text::trim_start("  a b  "), "a b  ");
    EXPECT_EQ(text::trim_end("  a b  "), "  a b");
    EXPECT_EQ(text::trim(" \xC2\xA0 "), "");
    EXPECT_EQ(text::trim("x\xFF "), "x\xFF");  // invalid bytes are left as they are
}

TEST(Text, FullUnicodeLowerCase) {
    const std::pair<std::string, std::string> cases[] = {
        {"Alpha", "alpha"},
        {"\xC3\x89TOILE", "\xC3\xA9toile"},                     // É
        {"\xC4\xB0", "i\xCC\x87"},                              // İ becomes two code points
        {"\xD0\x96\xD0\x98", "\xD0\xB6\xD0\xB8"},               // Cyrillic
        {"\xE1\xBA\x9E", "\xC3\x9F"},                           // capital sharp s
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},               // Deseret, outside the BMP
        {"\xE2\x85\xA0", "\xE2\x85\xB0"},                       // Roman numeral one
        {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},               // ΟΣ: final sigma at a word's end
        {"\xCE\x9F\xCE\xA3\xCE\x91", "\xCE\xBF\xCF\x83\xCE\xB1"},  // ΟΣΑ: medial sigma
        {"\xCE\xA3", "\xCF\x83"},                               // Σ alone is not final
        {"\xCE\x9F\xCE\xA3 x", "\xCE\xBF\xCF\x82 x"},
        {"1\xCE\xA3", "1\xCF\x83"},                             // a digit is not cased
        {"\xC7\x85", "\xC7\x86"},                               // title-case Dž
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(text::to_unicode_lower(input), expected) << input;
}

TEST(Text, AsciiLowerLeavesOtherBytes) {
    EXPECT_EQ(text::ascii_lower("ZeTa \xC3\x89"), "zeta \xC3\x89");
}

TEST(Text, ByteOrderComparesUnsignedAndShorterFirst) {
    EXPECT_TRUE(text::bytes_less("Z", "a"));
    EXPECT_TRUE(text::bytes_less("z", "\xC3\x89"));  // 0x7A < 0xC3 although char is signed here
    EXPECT_TRUE(text::bytes_less("ab", "abc"));
    EXPECT_EQ(text::compare_bytes("abc", "abc"), std::strong_ordering::equal);
    EXPECT_EQ(text::compare_bytes("b", "abc"), std::strong_ordering::greater);
}

TEST(Text, TruncatesByScalarValues) {
    const std::string s = "\xC3\xA9t\xC3\xA9\xF0\x9F\x98\x80";
    EXPECT_EQ(text::truncate_chars(s, 2), "\xC3\xA9t");
    EXPECT_EQ(text::truncate_chars(s, 4), s);
    EXPECT_EQ(text::truncate_chars(s, 10), s);
    EXPECT_EQ(text::truncate_chars(s, 0), "");
    EXPECT_EQ(text::count_chars(s), 4u);
}

}  // namespace

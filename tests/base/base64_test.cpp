#include "base/base64.hpp"

#include <gtest/gtest.h>

using namespace skerryclient_lib;
using base64::Alphabet;
using base64::Padding;

namespace {

TEST(Base64, EncodesRfc4648Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64::encode(plain), encoded);
        auto decoded = base64::decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(*decoded, plain);
    }
}

TEST(Base64, UrlSafeAlphabetWithoutPadding) {
    const std::string bytes = "\xfb\xff\xfe";
    EXPECT_EQ(base64::encode(bytes), "+//+");
    EXPECT_EQ(base64::encode(bytes, Alphabet::url_safe, Padding::without), "-__-");
    EXPECT_EQ(base64::encode(std::string("\xfb\xff"), Alphabet::url_safe, Padding::without), "-_8");
    EXPECT_EQ(*base64::decode("-__-", Alphabet::url_safe), bytes);
}

TEST(Base64, PaddingIsOptionalOnDecode) {
    EXPECT_EQ(*base64::decode("Zg"), "f");
    EXPECT_EQ(*base64::decode("Zm8"), "fo");
    EXPECT_EQ(*base64::decode("Zm8="), "fo");
}

TEST(Base64, RejectsMalformedText) {
    const std::pair<std::string, Alphabet> bad[] = {
        {"Zm9v!", Alphabet::standard},   // not in the alphabet
        {"Zm 9v", Alphabet::standard},   // spaces are not skipped
        {"-__-", Alphabet::standard},    // URL-safe characters in standard text
        {"+//+", Alphabet::url_safe},    // and the other way round
        {"Z", Alphabet::standard},       // no encoding has this length
        {"Zg===", Alphabet::standard},   // too much padding
        {"Zg=", Alphabet::standard},     // padding to a length that is not a multiple of four
        {"Z=g=", Alphabet::standard},    // padding inside
        {"Zh==", Alphabet::standard},    // non-zero bits after the last byte
    };
    for (const auto& [text, alphabet] : bad) EXPECT_FALSE(base64::decode(text, alphabet)) << text;
    auto error = base64::decode("Zm9v!A");
    EXPECT_EQ(error.error().message(), "Invalid Base64 character at offset 4");
}

}  // namespace

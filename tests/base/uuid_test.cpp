/*
 * Checks how ids are generated, parsed and printed, and that missing randomness raises an
 * exception instead of yielding an id. The entropy source is shared by the whole process, so the
 * test that replaces it has to put the previous one back.
 */
#include "base/uuid.hpp"

#include <gtest/gtest.h>

#include <set>

#include "base/digest.hpp"

using namespace skerryclient_lib;
using uuid::Uuid;

namespace {

TEST(Uuid, RandomVersionFourWithVariantBits) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        Uuid id = Uuid::new_v4();
        EXPECT_EQ(id.version(), 4);
        // The top two bits of byte 8 must be 10, the RFC variant. In the text the version digit is
        // at index 14, after 8 + 1 + 4 + 1 characters.
        EXPECT_EQ(id.bytes[8] & 0xC0, 0x80);
        const std::string text = id.hyphenated();
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '4');
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, NoRandomBytesIsAnErrorNeverAZeroId) {
    // The buffer is zeroed before the failure, so an ignored error would show up as a plausible
    // but constant id.
    const auto previous = uuid::set_entropy_source([](std::span<std::uint8_t> out) -> Result<void> {
        for (auto& b : out) b = 0;
        return fail(Error::os(ENOSYS));
    });
    std::string message;
    try {
        (void)Uuid::new_v4();
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    // Restored before the checks, so later tests draw real random bytes even if an expectation
    // fails.
    uuid::set_entropy_source(previous);
    EXPECT_EQ(message, "could not retrieve random bytes for uuid: " + Error::os(ENOSYS).message());
    EXPECT_EQ(Uuid::new_v4().version(), 4) << "the system source is back";
}

TEST(Uuid, FormsAndParsing) {
    auto id = Uuid::parse("123E4567-E89B-12D3-A456-426614174000");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->hyphenated(), "123e4567-e89b-12d3-a456-426614174000");
    EXPECT_EQ(id->simple(), "123e4567e89b12d3a456426614174000");
    EXPECT_EQ(*Uuid::parse(id->simple()), *id);
    // In order: empty, 35 characters, a wrong separator, a digit that is not hexadecimal, braces,
    // and 32 characters of which the last is a hyphen.
    for (const char* bad : {"", "123e4567-e89b-12d3-a456-42661417400", "123e4567xe89b-12d3-a456-426614174000",
                            "123e4567-e89b-12d3-a456-42661417400g", "{123e4567-e89b-12d3-a456-426614174000}",
                            "123e4567e89b12d3a45642661417400-"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

// The game's offline player ids are name-based: version 3 over MD5.
TEST(Uuid, FromMd5BytesSetsVersionThree) {
    auto md5 = digest::of_bytes(digest::Algorithm::md5, "OfflinePlayer:Steve");
    std::array<std::uint8_t, 16> bytes{};
    std::copy(md5.begin(), md5.end(), bytes.begin());
    Uuid id = Uuid::from_md5_bytes(bytes);
    EXPECT_EQ(id.version(), 3);
    // Computed independently with Python: uuid.UUID(bytes=md5(b"OfflinePlayer:Steve"), version=3).
    EXPECT_EQ(id.hyphenated(), "5627dd98-e6be-3c21-b8a8-e92344183641");
}

}  // namespace

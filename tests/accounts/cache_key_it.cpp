// The secure cache key in the keychain: made once, found again, a malformed one replaced.
#include <gtest/gtest.h>

#include "accounts/cache_key.hpp"
#include "accounts_support.hpp"
#include "keyring_fixture.hpp"

namespace {

using namespace accounts_test;
namespace accounts = skerryclient_lib::accounts;

// Checks that the cache key is created in the keychain on first use, returned unchanged
// afterwards, and replaced when the stored text is not a valid key. A separate test checks the
// form of a newly made key without touching the keychain.
class CacheKey : public KeyringTest {
protected:
    LauncherHome home;
};

TEST_F(CacheKey, IsKeptInTheKeychainAndAMalformedOneIsReplaced) {
    auto first = accounts::secure_cache_key(home.paths.cache_dir);
    ASSERT_TRUE(first);
    EXPECT_EQ(read("SkerryClient", "OfflineCache/v1"), *first);
    EXPECT_EQ(*accounts::secure_cache_key(home.paths.cache_dir), *first);
    EXPECT_FALSE(std::filesystem::exists(home.paths.cache_dir / "secure-cache"));

    // The first value is one digit short; the second has the right length of 64 but ends in "g",
    // which is not a hex digit. Length and alphabet are thus tested apart.
    for (const std::string& bad : {std::string(63, 'a'), std::string(63, 'a') + "g"}) {
        put("SkerryClient", "OfflineCache/v1", bad);
        auto replaced = accounts::secure_cache_key(home.paths.cache_dir);
        ASSERT_TRUE(replaced);
        EXPECT_NE(*replaced, bad);
        EXPECT_EQ(read("SkerryClient", "OfflineCache/v1"), *replaced);
    }
}

TEST(NewCacheKey, IsSixtyFourLowerCaseHexDigitsAndFresh) {
    const auto a = accounts::new_cache_key();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, accounts::new_cache_key());
}

}  // namespace

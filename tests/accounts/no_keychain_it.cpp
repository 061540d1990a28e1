// Without any Secret Service on the session bus: no token is kept anywhere, the account asks for a
// new sign-in, and the cache key falls back to its user-only file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "accounts/accounts_file.hpp"
#include "accounts/cache_key.hpp"
#include "accounts_support.hpp"
#include "base/json.hpp"

namespace {

using namespace accounts_test;
using skerryclient_lib::Json;
namespace accounts = skerryclient_lib::accounts;
using skerry_test::read_file;

class NoKeychain : public ::testing::Test {
protected:
    void SetUp() override {
        // A bus address that names nothing: every keychain call fails at once.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home.dir / "no-bus").string()).c_str(), 1);
        ::unsetenv("DISPLAY");
    }
    LauncherHome home;
};

TEST_F(NoKeychain, SaveKeepsNoTokenAndLoadAsksForANewSignIn) {
    const Json document{{"accounts",
                         {{{"id", "microsoft-1"},
                           {"type", "MICROSOFT"},
                           {"authState", "authenticated"},
                           {"tokens", {{"refreshToken", "no-store-secret"}, {"accessToken", "a"}}}}}}};
    ASSERT_TRUE(accounts::save(home.paths, document));
    const std::string text = read_file(home.paths.accounts_file);
    EXPECT_EQ(text.find("no-store-secret"), std::string::npos);
    const Json loaded = accounts::load(home.paths);
    EXPECT_EQ(loaded["accounts"][0]["authState"], "expired");
    EXPECT_FALSE(loaded["accounts"][0].contains("tokens"));
}

TEST_F(NoKeychain, TheCacheKeyLivesInAUserOnlyFile) {
    const auto cache = home.paths.cache_dir;
    auto first = accounts::secure_cache_key(cache);
    ASSERT_TRUE(first) << first.error().chain();
    EXPECT_EQ(first->size(), 64u);
    const auto file = cache / "secure-cache" / "cache-key.txt";
    EXPECT_EQ(read_file(file), *first);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(file.parent_path()), 0700u);
    auto again = accounts::secure_cache_key(cache);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);

    // A key followed by a line end is accepted; a key with a "g" is replaced.
    const std::string upper(64, 'A');
    skerry_test::ScratchDir unused;
    { std::ofstream(file) << upper << "\n"; }
    EXPECT_EQ(*accounts::secure_cache_key(cache), upper);
    { std::ofstream(file) << std::string(63, 'a') << "g"; }
    auto replaced = accounts::secure_cache_key(cache);
    ASSERT_TRUE(replaced);
    EXPECT_NE(*replaced, std::string(63, 'a') + "g");
    EXPECT_EQ(read_file(file), *replaced);
}

}  // namespace

// The keychain stand-in against a real Secret Service (gnome-keyring on a private bus).
#include <gtest/gtest.h>

#include "keyring_fixture.hpp"

namespace {

using namespace accounts_test;

// Tests storing, reading and deleting single passwords through the credential store against a
// running keyring. Each operation builds its own entry from a service and an account, so values
// pass through the keyring and not through a shared object. A missing item and a locked keyring
// must give distinct errors.
class CredentialStore : public KeyringTest {};

TEST_F(CredentialStore, APasswordIsKeptByteForByteAndReplacedInPlace) {
    const auto account = testing_support::unique_name("player");
    // The raw string keeps the backslashes as written, so the text mixes escapes, quotes and a
    // multi-byte character that must all come back unaltered.
    const std::string tokens = R"({"accessToken":"eyJ.\u00e9","refreshToken":"M.C5 ☃ \"x\""})";
    put("SkerryClient", account, tokens);
    EXPECT_EQ(read("SkerryClient", account), tokens);

    put("SkerryClient", account, "second");
    EXPECT_EQ(read("SkerryClient", account), "second");

    ASSERT_TRUE(entry("SkerryClient", account).delete_credential());
    EXPECT_EQ(read("SkerryClient", account), kAbsent);
    auto again = entry("SkerryClient", account).delete_credential();
    ASSERT_FALSE(again) << "deleting a missing item reads as success";
    EXPECT_EQ(again.error().message(), credential_store::kNoEntry);
}

TEST_F(CredentialStore, AnItemIsNamedByServiceAndAccountTogether) {
    const auto a = testing_support::unique_name("a");
    const auto b = testing_support::unique_name("b");
    put("SkerryClient", a, "1");
    put("SkerryClient", b, "2");
    // Same account name under another service, so a lookup by account alone would mix up this item
    // and the first.
    put("SkerryClient/Microsoft", a, "3");

    ASSERT_TRUE(entry("SkerryClient", a).delete_credential());
    EXPECT_EQ(read("SkerryClient", a), kAbsent);
    EXPECT_EQ(read("SkerryClient", b), "2");
    EXPECT_EQ(read("SkerryClient/Microsoft", a), "3");
    // A prefix of a name is another name.
    EXPECT_EQ(read("SkerryClient", b.substr(0, b.size() - 1)), kAbsent);
}

TEST_F(CredentialStore, ALockedKeyringIsAnErrorForEveryOperation) {
    const auto account = testing_support::unique_name("locked");
    put("SkerryClient", account, "kept");
    lock();

    auto got = entry("SkerryClient", account).get_password();
    ASSERT_FALSE(got) << "a locked item was read";
    EXPECT_EQ(got.error().message(), credential_store::kLocked);

    auto stored = entry("SkerryClient", account).set_password("replaced");
    ASSERT_FALSE(stored) << "a write to a locked keyring reported success";
    // The write's own message is general and the lock shows up in its cause, whereas reading and
    // deleting return the locked message directly.
    EXPECT_EQ(stored.error().message(), "The system keyring refused the password");
    ASSERT_NE(stored.error().cause(), nullptr);
    EXPECT_NE(stored.error().chain().find("locked"), std::string::npos) << stored.error().chain();

    auto deleted = entry("SkerryClient", account).delete_credential();
    ASSERT_FALSE(deleted) << "a delete in a locked keyring reported success";
    EXPECT_EQ(deleted.error().message(), credential_store::kLocked);

    // Nothing was replaced or removed behind the errors.
    unlock();
    EXPECT_EQ(read("SkerryClient", account), "kept");
}

}  // namespace

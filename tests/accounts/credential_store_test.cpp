// Names the keychain cannot hold are refused before any keychain call.
#include <gtest/gtest.h>

#include <string>

#include "platform/credential_store.hpp"

namespace {

using skerryclient_lib::credential_store::Entry;

// Checks that Entry::create rejects names that are empty, contain a NUL or are not UTF-8, and
// accepts a valid non-ASCII one.
TEST(CredentialStoreNames, EmptyNulAndNonUtf8NamesAreRefused) {
    // The explicit length 13 keeps the NUL and the "b" after it; without it the string would end
    // at "Microsoft/a", a valid name.
    const std::pair<std::string, std::string> refused[] = {
        {"", "account"},
        {"SkerryClient", ""},
        {"SkerryClient", std::string("Microsoft/a\0b", 13)},
        {"SkerryClient", "Microsoft/\xff"},
    };
    for (const auto& [service, account] : refused) {
        SCOPED_TRACE(service + " / " + account);
        EXPECT_FALSE(Entry::create(service, account));
    }
    auto ok = Entry::create("SkerryClient/Microsoft", "microsoft-\u00e9");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->account(), "microsoft-\u00e9");
}

}  // namespace

#pragma once
// Tests against the program's private keyring: items are made and read through the store itself.
#include <gtest/gtest.h>

#include <string>

#include "platform/credential_store.hpp"
#include "support/secret_service.hpp"

namespace accounts_test {

namespace credential_store = skerryclient_lib::credential_store;
using testing_support::SecretService;

class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto up = SecretService::start();
        ASSERT_TRUE(up) << up.error().chain();
    }
    void TearDown() override {
        // A test that locked the keyring leaves it usable for the next one.
        if (locked_) (void)SecretService::restart_keyring(SecretService::Unlock::yes);
    }

    void lock() {
        auto restarted = SecretService::restart_keyring(SecretService::Unlock::no);
        ASSERT_TRUE(restarted) << restarted.error().chain();
        locked_ = true;
    }
    void unlock() {
        auto restarted = SecretService::restart_keyring(SecretService::Unlock::yes);
        ASSERT_TRUE(restarted) << restarted.error().chain();
        locked_ = false;
    }

    static credential_store::Entry entry(const std::string& service, const std::string& account) {
        auto e = credential_store::Entry::create(service, account);
        EXPECT_TRUE(e) << service << " / " << account;
        return std::move(*e);
    }
    static void put(const std::string& service, const std::string& account, const std::string& password) {
        auto stored = entry(service, account).set_password(password);
        ASSERT_TRUE(stored) << stored.error().chain();
    }
    // The item's password, or the error's text.
    static std::string read(const std::string& service, const std::string& account) {
        auto got = entry(service, account).get_password();
        return got ? *got : "error: " + got.error().message();
    }

private:
    bool locked_ = false;
};

inline const std::string kAbsent = "error: " + std::string(credential_store::kNoEntry);

}  // namespace accounts_test

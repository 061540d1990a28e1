#pragma once
// The system keychain: generic password items, each named by a service and an account name,
// kept by the desktop's Secret Service (D-Bus) under a schema of our own. Calls block; they may be
// made from any thread. Passwords never appear in an error text.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::credential_store {

// One item, addressed by (service, account name). Creating the handle touches nothing.
class Entry {
public:
    // Refuses names the keychain cannot hold: empty, with a NUL byte, or not UTF-8.
    static Result<Entry> create(std::string service, std::string account);

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }

    // Fails when there is no such item, the keychain is locked or cannot be reached.
    Result<std::string> get_password() const;
    // Creates the item or replaces its password.
    Result<void> set_password(std::string_view password) const;
    // Fails when there is no such item, or when it is locked (then nothing is deleted).
    Result<void> delete_credential() const;

private:
    Entry(std::string service, std::string account) : service_(std::move(service)), account_(std::move(account)) {}

    std::string service_;
    std::string account_;
};

// The texts of the failures a caller may want to tell apart.
inline constexpr std::string_view kNoEntry = "No matching entry found in the system keyring";
inline constexpr std::string_view kLocked = "The system keyring is locked";

}  // namespace skerryclient_lib::credential_store

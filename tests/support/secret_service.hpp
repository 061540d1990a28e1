#pragma once
// A real Secret Service of the test program's own: a private session bus and a gnome-keyring
// over keyring files in a fresh HOME, so no test ever sees the developer's keychain, and test
// programs running side by side each have their own. Started on first use; both daemons are
// ended by pid after the last test.
//
//     class MyTest : public ::testing::Test {
//         void SetUp() override { ASSERT_TRUE(testing_support::SecretService::start()); }
//     };
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace testing_support {

class SecretService {
public:
    // Starts the bus and an unlocked keyring once per program and points this process at the
    // bus (DBUS_SESSION_BUS_ADDRESS). Later calls only check that it is still up.
    static skerryclient_lib::Result<void> start();

    // Restarts the keyring over the same files. Without the password it comes up locked, as a
    // user's keychain does before the login unlocks it; with it, unlocked again.
    enum class Unlock { no, yes };
    static skerryclient_lib::Result<void> restart_keyring(Unlock unlock);

    // Ends the keyring and the bus.
    static void stop();
};

// `base` made unique to the running test, for item names in the one keyring that all tests of
// a program share when they run in one process.
std::string unique_name(std::string_view base);

}  // namespace testing_support

// "clear_data_directory" through the dispatcher, with a real keyring: the Microsoft accounts'
// keychain items go, the root is wiped and comes back as a fresh layout.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "command_fixture.hpp"
#include "platform/credential_store.hpp"
#include "support/secret_service.hpp"

namespace {

using commands_test::CommandTest;
using testing_support::SecretService;
namespace credential_store = skerryclient_lib::credential_store;
namespace paths = skerryclient_lib::paths;
namespace stdfs = std::filesystem;

// Every path below `root` with a file's contents (directories as "/").
std::map<std::string, std::string> tree(const stdfs::path& root) {
    // The sorted map makes two trees comparable whatever order the directory iterator returns, and
    // relative keys let trees under different roots be equal. Empty directories count too, since
    // each directory has its own entry.
    std::map<std::string, std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(root)) {
        const auto rel = stdfs::relative(e.path(), root).string();
        if (e.is_directory()) {
            out[rel] = "/";
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return out;
}

void write(const stdfs::path& path, const std::string& text) {
    stdfs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The accounts' items live in a real keyring outside the temporary home, so the fixture needs that
// service running and puts it back into an unlocked state after a test that locked it.
class ClearDataDirectory : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        auto up = SecretService::start();
        ASSERT_TRUE(up) << up.error().chain();
    }
    void TearDown() override {
        if (locked) (void)SecretService::restart_keyring(SecretService::Unlock::yes);
    }

    static credential_store::Entry entry(const std::string& service, const std::string& account) {
        return *credential_store::Entry::create(service, account);
    }
    // Any failure to read counts as absent, not only a missing item. A locked keyring could give
    // the same answer, so the test that locks it does not use this check.
    static bool present(const std::string& service, const std::string& account) {
        return entry(service, account).get_password().has_value();
    }

    // A signed-in Microsoft account with tokens under both namings, and an offline one, in a
    // root that also holds settings, a profile and logs.
    void fill_root() {
        // The tokens are stored first, under both namings, so the accounts file written next
        // describes an account whose items really exist.
        for (const auto& [service, account] : items())
            ASSERT_TRUE(entry(service, account).set_password(R"({"accessToken":"t"})"));
        const auto& p = state->paths;
        write(p.accounts_file, R"({"accounts": [{"id": ")" + microsoft + R"(", "type": "MICROSOFT", "secureTokens": true},
                                                  {"id": "offline-1", "type": "OFFLINE"}]})");
        // The settings name a game directory outside the root; the later comparison covers the
        // root only.
        write(p.settings_file, R"({"gameDirectory": "/elsewhere"})");
        write(p.profiles_file, R"([{"id": "p"}])");
        write(p.profiles_dir / "p" / "profile.json", "{}");
        write(p.logs_dir / "launcher.log", "log");
        write(p.root / "stray.txt", "x");
    }
    // The same account under two service and account pairs: the id is either part of the account
    // name after "Microsoft/" or the whole account name under a longer service name.
    std::vector<std::pair<std::string, std::string>> items() const {
        return {{"SkerryClient", "Microsoft/" + microsoft}, {"SkerryClient/Microsoft", microsoft}};
    }
    // Builds the reference with the launcher's own path code in a sibling directory, so the
    // expected tree follows any change to the standard layout without an edit here.
    std::map<std::string, std::string> fresh_layout() const {
        const auto fresh = paths::AppPaths::for_root(home.path() / "fresh");
        EXPECT_TRUE(fresh.ensure());
        return tree(fresh.root);
    }

    // The name is made unique because the keyring is shared with whatever else uses the service; a
    // fixed id could meet items left by another run.
    const std::string microsoft = testing_support::unique_name("microsoft-069a79f444e94726a5befca90e38aaf5");
    bool locked = false;
};

TEST_F(ClearDataDirectory, DeletesTheTokensWipesAndRebuildsTheRoot) {
    fill_root();
    auto answer = call("clear_data_directory");
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "null");
    // Both namings are checked, since deleting just one would leave a usable token behind.
    for (const auto& [service, account] : items()) EXPECT_FALSE(present(service, account)) << service;
    EXPECT_EQ(tree(state->paths.root), fresh_layout());
}

TEST_F(ClearDataDirectory, ALockedKeyringDoesNotStopTheWipe) {
    fill_root();
    auto restarted = SecretService::restart_keyring(SecretService::Unlock::no);
    ASSERT_TRUE(restarted) << restarted.error().chain();
    // Set directly after the restart and before the next assertion, because a failing ASSERT
    // returns from the test and TearDown must still know that it has to unlock the keyring.
    locked = true;

    auto answer = call("clear_data_directory");
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "null");
    EXPECT_EQ(tree(state->paths.root), fresh_layout());
}

}  // namespace

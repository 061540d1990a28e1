// Clearing the launcher's data deletes the keychain items of the Microsoft accounts in
// accounts.json, under both namings, and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/keyring.hpp"
#include "base/json.hpp"
#include "core/paths.hpp"
#include "keyring_fixture.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace accounts_test;
using skerryclient_lib::Json;
namespace accounts = skerryclient_lib::accounts;
namespace paths = skerryclient_lib::paths;

// Checks which keychain items clear_secure_tokens deletes, given the accounts.json in a temporary
// launcher tree. Tests store items under both namings, write the accounts file as raw text, run
// the clearing and read the items back. Only ids listed in a readable file with type MICROSOFT may
// lose their items; with any doubt about the file, everything stays.
class ClearSecureTokens : public KeyringTest {
protected:
    void SetUp() override {
        // The base set-up has to run explicitly, since this override replaces it.
        KeyringTest::SetUp();
        app = paths::AppPaths::for_root(home.path() / "root");
        ASSERT_TRUE(app.ensure());
    }

    // An item under each naming, holding text that tells them apart.
    static void put_both(const std::string& id) {
        put("SkerryClient", "Microsoft/" + id, "current " + id);
        put("SkerryClient/Microsoft", id, "older " + id);
    }
    // Compares the exact texts, so an item that was overwritten or swapped with its twin counts as
    // not present.
    static bool both_present(const std::string& id) {
        return read("SkerryClient", "Microsoft/" + id) == "current " + id &&
               read("SkerryClient/Microsoft", id) == "older " + id;
    }
    static bool both_absent(const std::string& id) {
        return read("SkerryClient", "Microsoft/" + id) == kAbsent && read("SkerryClient/Microsoft", id) == kAbsent;
    }

    skerry_test::ScratchDir home;
    paths::AppPaths app;
};

TEST_F(ClearSecureTokens, DeletesExactlyTheMicrosoftAccountsItems) {
    const auto never_stored = testing_support::unique_name("microsoft-never-stored");
    const auto steve = testing_support::unique_name("microsoft-steve");
    const auto alex = testing_support::unique_name("microsoft-alex");
    const auto offline = testing_support::unique_name("offline-notch");
    const auto lower_case = testing_support::unique_name("microsoft-lower-case-type");
    const auto unrelated = testing_support::unique_name("OfflineCache/v1");
    for (const auto& id : {steve, alex, offline, lower_case}) put_both(id);
    // This is the name that the number 42 would give if it were turned into text, so the item's
    // survival shows that a numeric id is skipped.
    put("SkerryClient", "Microsoft/42", "numeric id");
    put("SkerryClient", unrelated, "cache key");

    // Mixes accounts to be cleared with entries to be skipped: a plain string, other types, a
    // numeric id and no id. Alex comes last, so clearing must get past all of them.
    const Json document = {
        {"activeAccountId", steve},
        {"accounts",
         {// First, so a missing item is seen not to stop the rest.
          {{"id", never_stored}, {"type", "MICROSOFT"}},
          {{"id", steve}, {"type", "MICROSOFT"}, {"secureTokens", true}},
          "not an account",
          {{"id", offline}, {"type", "OFFLINE"}},
          {{"id", lower_case}, {"type", "microsoft"}},
          {{"id", 42}, {"type", "MICROSOFT"}},
          {{"type", "MICROSOFT"}},
          {{"id", alex}, {"type", "MICROSOFT"}, {"tokens", {{"accessToken", "a"}}}}}}};
    // The same path as app.accounts_file, because app is rooted at "root" inside this directory.
    home.write("root/accounts.json", document.dump(2));

    accounts::clear_secure_tokens(app);

    EXPECT_TRUE(both_absent(steve));
    EXPECT_TRUE(both_absent(alex));
    EXPECT_TRUE(both_present(offline));
    EXPECT_TRUE(both_present(lower_case));
    EXPECT_EQ(read("SkerryClient", "Microsoft/42"), "numeric id");
    EXPECT_EQ(read("SkerryClient", unrelated), "cache key");
}

TEST_F(ClearSecureTokens, AMissingOrMalformedAccountsFileDeletesNothing) {
    const auto id = testing_support::unique_name("microsoft-kept");
    const std::string account = R"({"id": ")" + id + R"(", "type": "MICROSOFT"})";
    struct Case {
        const char* name;
        std::optional<std::string> contents;  // nullopt: no file at all
    };
    // All but the first two cases contain the full account text, so a reader that salvaged what it
    // could from a broken file would find the id and delete its items.
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"cut short", R"({"accounts": [)" + account},
        {"not UTF-8", R"({"accounts": [)" + account + R"(], "x": ")" + "\xff\"}"},
        {"accounts not an array", R"({"accounts": {"0": )" + account + "}}"},
        {"document not an object", "[" + account + "]"},
    };
    // Stored once for all cases, as none of them may delete the items.
    put_both(id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file, so that "missing" really has none.
        std::filesystem::remove(app.accounts_file);
        if (c.contents) home.write("root/accounts.json", *c.contents);
        accounts::clear_secure_tokens(app);
        EXPECT_TRUE(both_present(id));
    }
    // The same account in a well-formed file is deleted.
    home.write("root/accounts.json", R"({"accounts": [)" + account + "]}");
    accounts::clear_secure_tokens(app);
    EXPECT_TRUE(both_absent(id));
}

TEST_F(ClearSecureTokens, ALockedKeyringIsNotReportedAndLeavesTheItems) {
    const auto id = testing_support::unique_name("microsoft-locked");
    put_both(id);
    home.write("root/accounts.json", R"({"accounts": [{"id": ")" + id + R"(", "type": "MICROSOFT"}]})");
    lock();
    accounts::clear_secure_tokens(app);
    // Items can only be read back once the keyring is open again; the clearing above ran entirely
    // while it was locked.
    unlock();
    EXPECT_TRUE(both_present(id));
}

}  // namespace

// accounts.json against a real keychain: tokens move into the keychain and come back on load,
// the file and its side files never hold them, and removed accounts leave nothing behind.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "accounts/accounts_file.hpp"
#include "accounts/builtin_skins.hpp"
#include "accounts/offline_skin.hpp"
#include "accounts/skin_check.hpp"
#include "accounts_support.hpp"
#include "base/json.hpp"
#include "core/storage.hpp"
#include "keyring_fixture.hpp"

namespace {

using namespace accounts_test;
using skerryclient_lib::Json;
namespace accounts = skerryclient_lib::accounts;
namespace skin = skerryclient_lib::skin;
namespace stdfs = std::filesystem;
using skerry_test::read_file;
using testing_support::unique_name;

// Exercises load, save and update on accounts.json in a fresh launcher tree, next to a real
// keychain. Tests go round the code under test on both sides: they read the raw file and the
// keychain items to see what save left behind, and write them directly to set up states that save
// would not produce. Microsoft tokens should be found in the keychain and be absent from the file,
// while load merges them back. Each test makes unique account ids, since the keychain is not part
// of the temporary tree.
class AccountsFile : public KeyringTest {
protected:
    // Reads the file itself and not through load, which would merge tokens and skins in. The parse
    // result is dereferenced unchecked, so the file must exist and hold valid JSON.
    Json stored() { return *skerryclient_lib::parse_json(read_file(home.paths.accounts_file)); }
    // Passing nullptr as tokens keeps the key with a null value, which is a different case from an
    // account with no tokens key.
    static Json microsoft(const std::string& id, Json tokens) {
        return {{"id", id},
                {"type", "MICROSOFT"},
                {"authState", "authenticated"},
                {"profile", {{"username", "Steve"}, {"uuid", "0123"}}},
                {"tokens", std::move(tokens)},
                {"createdAt", "2026-01-01T00:00:00Z"}};
    }
    static Json offline(const std::string& id) {
        return {{"id", id}, {"type", "OFFLINE"}, {"authState", "offline"}, {"profile", {{"username", "Alex"}}}};
    }
    // Both secrets derive from one word: "r" gives the refresh token "r" and the access token
    // "access-r". A search for "access-" therefore finds any access token made here.
    static Json tokens(const std::string& refresh) {
        return {{"accessToken", "access-" + refresh}, {"refreshToken", refresh}, {"expiresAt", 1900000000}};
    }
    LauncherHome home;
};

TEST_F(AccountsFile, NoFileLoadsEmptyAndAnEmptySaveWritesIt) {
    // Loading with no file gives a document with an empty list, not an error.
    EXPECT_EQ(accounts::load(home.paths), (Json{{"accounts", Json::array()}}));
    ASSERT_TRUE(accounts::save(home.paths, Json{{"accounts", Json::array()}}));
    EXPECT_EQ(stored(), (Json{{"accounts", Json::array()}}));
    EXPECT_EQ(mode_of(home.paths.accounts_file), 0600u);
}

TEST_F(AccountsFile, TokensLiveInTheKeychainAndComeBackOnLoad) {
    const auto ms = unique_name("microsoft-steve");
    const auto off = unique_name("offline-alex");
    // The unknown top-level key and the string among the accounts are there to show that save
    // passes through what it does not understand.
    const Json document{{"activeAccountId", ms},
                        {"futureKey", {1, 2}},
                        {"accounts", {microsoft(ms, tokens("refresh-secret-1")), offline(off), "not an account"}}};
    ASSERT_TRUE(accounts::save(home.paths, document));

    const std::string text = read_file(home.paths.accounts_file);
    EXPECT_EQ(text.find("refresh-secret-1"), std::string::npos);
    EXPECT_EQ(text.find("access-"), std::string::npos);
    // A temporary or backup copy would hold the same text as some version of the file, so a token
    // could survive there even when the file itself is clear of it.
    for (const char* side : {".json.tmp", ".json.bak"})
        EXPECT_FALSE(stdfs::exists(home.paths.root / (std::string("accounts") + side))) << side;
    const Json file = stored();
    EXPECT_EQ(file["accounts"][0]["secureTokens"], true);
    EXPECT_EQ(file["accounts"][0]["secureTokenStore"], "keychain");
    EXPECT_FALSE(file["accounts"][0].contains("tokens"));
    // The default skin is filled in by load only, as the checks further down show; the saved
    // profile stays as it was given.
    EXPECT_FALSE(file["accounts"][1]["profile"].contains("skinUrl"));
    EXPECT_EQ(file["futureKey"], Json({1, 2}));
    EXPECT_EQ(file["accounts"][2], "not an account");
    EXPECT_EQ(*skerryclient_lib::parse_json(read("SkerryClient", "Microsoft/" + ms)), tokens("refresh-secret-1"));
    EXPECT_EQ(read("SkerryClient/Microsoft", ms), kAbsent) << "the older naming is never written";

    const Json loaded = accounts::load(home.paths);
    EXPECT_EQ(loaded["accounts"][0]["tokens"], tokens("refresh-secret-1"));
    EXPECT_EQ(loaded["accounts"][0]["authState"], "authenticated");
    const Json& offline_profile = loaded["accounts"][1]["profile"];
    const std::string default_url = skin::png_data_url(skin::default_offline_skin_png());
    // The offline account was saved without any skin, so these four fields come from load.
    EXPECT_EQ(offline_profile["skinUrl"], default_url);
    EXPECT_EQ(offline_profile["activeSkinUrl"], default_url);
    EXPECT_EQ(offline_profile["offlineSkinEnabled"], true);
    EXPECT_EQ(offline_profile["skinVariant"], "classic");
}

TEST_F(AccountsFile, AMissingOrUnreadableItemMarksTheAccountExpired) {
    const auto gone = unique_name("microsoft-gone");
    const auto legacy = unique_name("microsoft-legacy");
    const auto garbled = unique_name("microsoft-garbled");
    // Three states: gone has no item at all, legacy has one under the older naming only, and
    // garbled has unparsable text under the current naming with a good item under the older one.
    put("SkerryClient/Microsoft", legacy, R"({"refreshToken":"old-naming"})");
    put("SkerryClient", "Microsoft/" + garbled, "not json");
    put("SkerryClient/Microsoft", garbled, R"({"refreshToken":"second-entry"})");
    Json file{{"accounts", Json::array()}};
    // The stale tokens in the file make the outcome visible: they are replaced when a keychain
    // item is usable and stay when none is.
    for (const auto& id : {gone, legacy, garbled})
        file["accounts"].push_back({{"id", id}, {"type", "MICROSOFT"}, {"authState", "authenticated"},
                                    {"secureTokens", true}, {"tokens", {{"stale", true}}}});
    // Written directly, since save would move the stale tokens into the keychain and spoil the
    // set-up.
    ASSERT_TRUE(skerryclient_lib::fs::write_json_atomic(home.paths.accounts_file, file));

    const Json loaded = accounts::load(home.paths);
    // No item under either naming means the account is marked expired, although the file said
    // authenticated.
    EXPECT_EQ(loaded["accounts"][0]["authState"], "expired");
    EXPECT_EQ(loaded["accounts"][0]["tokens"], (Json{{"stale", true}}));
    EXPECT_EQ(loaded["accounts"][1]["tokens"], (Json{{"refreshToken", "old-naming"}}));
    // Text that does not parse under the current naming does not end the search; the older entry
    // is tried next.
    EXPECT_EQ(loaded["accounts"][2]["tokens"], (Json{{"refreshToken", "second-entry"}}));

    // The next save writes the older naming's tokens under the current one and leaves the old item.
    ASSERT_TRUE(accounts::save(home.paths, loaded));
    EXPECT_EQ(read("SkerryClient", "Microsoft/" + legacy), R"({"refreshToken":"old-naming"})");
    EXPECT_EQ(read("SkerryClient/Microsoft", legacy), R"({"refreshToken":"old-naming"})");
}

TEST_F(AccountsFile, AnAccountWithoutTokensWritesNothingToTheKeychain) {
    const auto a = unique_name("microsoft-null");
    const auto b = unique_name("microsoft-none");
    // One account has tokens set to null and the other has no tokens key, and neither may be
    // flagged as having secure tokens.
    Json without = microsoft(b, nullptr);
    without.erase("tokens");
    ASSERT_TRUE(accounts::save(home.paths, Json{{"accounts", {microsoft(a, nullptr), without}}}));
    const Json file = stored();
    for (int i : {0, 1}) EXPECT_FALSE(file["accounts"][i].contains("secureTokens"));
    // The null is written back as it came, because there is no secret in it to remove.
    EXPECT_EQ(file["accounts"][0]["tokens"], nullptr);
    EXPECT_EQ(read("SkerryClient", "Microsoft/" + a), kAbsent);
}

TEST_F(AccountsFile, TokensOfAnyOtherAccountNeverReachTheFile) {
    // As a page might send it: tokens on accounts the keychain does not hold tokens for.
    const auto off = unique_name("offline-tokens");
    const auto legacy = unique_name("legacy-tokens");
    const auto lower = unique_name("microsoft-lower");
    Json offline_account = offline(off);
    offline_account["tokens"] = tokens("offline-secret");
    // A Microsoft account whose id is a number cannot name a keychain item, so its tokens have to
    // be dropped and not left in the file.
    Json no_id = microsoft("", tokens("no-id-secret"));
    no_id["id"] = 42;
    const Json document{{"accounts",
                         {offline_account,
                          {{"id", legacy},
                           {"type", "LEGACY"},
                           {"authState", "authenticated"},
                           {"tokens", tokens("legacy-secret")}},
                          {{"id", lower}, {"type", "microsoft"}, {"tokens", tokens("lower-secret")}},
                          no_id}}};
    ASSERT_TRUE(accounts::save(home.paths, document));

    const std::string text = read_file(home.paths.accounts_file);
    for (const char* secret : {"offline-secret", "legacy-secret", "lower-secret", "no-id-secret", "access-"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    const Json file = stored();
    // Stops here if the count is wrong, as the indexing below relies on all four accounts being
    // kept in order.
    ASSERT_EQ(file["accounts"].size(), 4u);
    for (const auto& account : file["accounts"]) {
        EXPECT_FALSE(account.contains("tokens")) << account.dump();
        EXPECT_FALSE(account.contains("secureTokens")) << account.dump();
    }
    EXPECT_EQ(file["accounts"][1]["type"], "LEGACY") << "the account itself is kept";
    EXPECT_EQ(file["accounts"][2]["type"], "microsoft");
    // Dropping the tokens from the file must not mean storing them under an account that is not of
    // type MICROSOFT; the type is compared with its case, so "microsoft" does not count.
    for (const auto& id : {off, legacy, lower})
        EXPECT_EQ(read("SkerryClient", "Microsoft/" + id), kAbsent) << id;
}

TEST_F(AccountsFile, RemovingAccountsDeletesTheirItemsSkinsAndLibraryEntries) {
    const auto ms = unique_name("microsoft-removed");
    const auto off = unique_name("offline-removed");
    const auto kept = unique_name("offline-kept");
    // The first save puts the Microsoft tokens in the keychain and creates the offline skin files,
    // so there is something to remove.
    ASSERT_TRUE(accounts::save(home.paths, Json{{"accounts", {microsoft(ms, tokens("r")), offline(off), offline(kept)}}}));
    // Added by hand because save does not write the older naming, yet removal has to cover it as
    // well.
    put("SkerryClient/Microsoft", ms, "older");
    ASSERT_TRUE(skerryclient_lib::fs::write_json_atomic(
        home.paths.skin_library_file, Json{{"accounts", {{off, {"a"}}, {kept, {"b"}}}}}));
    const auto off_skin = skin::offline_skin_path(home.paths.offline_skins_dir, off);
    // Without this check, the later one for a missing skin file would pass even if no file had
    // ever been made.
    ASSERT_TRUE(stdfs::exists(off_skin));

    // Removal is expressed by leaving accounts out: this document names only the kept one, and the
    // two missing ids lose their stored data.
    ASSERT_TRUE(accounts::save(home.paths, Json{{"accounts", {offline(kept)}}}));
    EXPECT_EQ(read("SkerryClient", "Microsoft/" + ms), kAbsent);
    EXPECT_EQ(read("SkerryClient/Microsoft", ms), kAbsent);
    EXPECT_FALSE(stdfs::exists(off_skin));
    EXPECT_TRUE(stdfs::exists(skin::offline_skin_path(home.paths.offline_skins_dir, kept)));
    // Only the removed id's entry goes from the skin library; the kept account's list is
    // unchanged.
    EXPECT_EQ(*skerryclient_lib::parse_json(read_file(home.paths.skin_library_file)),
              (Json{{"accounts", {{kept, {"b"}}}}}));
}

TEST_F(AccountsFile, ALockedKeychainKeepsNoTokenAndTheAccountMustSignInAgain) {
    const auto ms = unique_name("microsoft-locked");
    lock();
    // Save still succeeds when the keychain refuses the tokens. They are dropped and the account
    // is marked expired, so the secret does not fall back to the file.
    ASSERT_TRUE(accounts::save(home.paths, Json{{"accounts", {microsoft(ms, tokens("locked-secret"))}}}));
    const std::string text = read_file(home.paths.accounts_file);
    EXPECT_EQ(text.find("locked-secret"), std::string::npos);
    const Json file = stored();
    EXPECT_FALSE(file["accounts"][0].contains("tokens"));
    EXPECT_FALSE(file["accounts"][0].contains("secureTokens"));
    EXPECT_EQ(file["accounts"][0]["authState"], "expired");
}

TEST_F(AccountsFile, AnOlderPlaintextFileLeavesNoTokenInItsBackupOrItself) {
    const auto ms = unique_name("microsoft-plain");
    // Puts plaintext tokens on disk the way save never would, so that the load and save below have
    // something to migrate.
    ASSERT_TRUE(skerryclient_lib::fs::write_json_atomic(home.paths.accounts_file,
                                                        Json{{"accounts", {microsoft(ms, tokens("plain-secret"))}}}));
    ASSERT_TRUE(accounts::save(home.paths, accounts::load(home.paths)));
    EXPECT_EQ(read_file(home.paths.accounts_file).find("plain-secret"), std::string::npos);
    // A backup of the previous file would keep the plaintext token after the main file had been
    // rewritten.
    EXPECT_FALSE(stdfs::exists(home.paths.root / "accounts.json.bak"));
    EXPECT_EQ(mode_of(home.paths.accounts_file), 0600u);
}

// Each update reads the document, changes it and writes it back. If two overlapped, the later
// write would drop the other's account and the final count would fall below eight.
TEST_F(AccountsFile, ConcurrentUpdatesAreNeverLost) {
    ASSERT_TRUE(accounts::save(home.paths, Json{{"accounts", Json::array()}}));
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&, i] {
            auto done = accounts::update(home.paths, [i](Json& document) -> skerryclient_lib::Result<void> {
                document["accounts"].push_back({{"id", "x-" + std::to_string(i)}, {"type", "OTHER"}});
                return {};
            });
            // An ASSERT would only return from this lambda, so a plain expectation says just as
            // much.
            EXPECT_TRUE(done);
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(stored()["accounts"].size(), 8u);
}

}  // namespace

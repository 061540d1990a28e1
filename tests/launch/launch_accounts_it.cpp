// The launch with the real accounts behind it: tokens from a private gnome-keyring, offline skins
// staged from their files, the secure cache key, and the bridge's account switch and session
// renewal against loopback fakes of the identity services.
#include <gtest/gtest.h>

#include "accounts/accounts_file.hpp"
#include "accounts/identity_fake.hpp"
#include "accounts/offline_skin.hpp"
#include "accounts/skin_check.hpp"
#include "base/logging.hpp"
#include "commands/command_fixture.hpp"
#include "core/profiles.hpp"
#include "launch/launch_sequence.hpp"
#include "platform/credential_store.hpp"
#include "support/secret_service.hpp"
#include "test_game.hpp"

using namespace skerryclient_lib;
using nlohmann::json;

namespace {

std::string fixture_png(const std::string& name) {
    return skerry_test::read_file(std::filesystem::path(SKERRY_FIXTURES_DIR) / "accounts" / name);
}

std::string arg_after(const skerry_test::GameRecord& rec, const std::string& flag) {
    auto at = std::find(rec.args.begin(), rec.args.end(), flag);
    return at == rec.args.end() || at + 1 == rec.args.end() ? "" : *(at + 1);
}

class LaunchAccounts : public commands_test::CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        auto up = testing_support::SecretService::start();
        ASSERT_TRUE(up) << up.error().chain();
        auto created = profiles::create(
            state->paths, {.name = "Keys Pack", .version = "1.21.4", .memory = 2048, .memory_auto = false});
        ASSERT_TRUE(created) << created.error().chain();
        profile = *created;
        skerry_test::install_test_version(state->paths.default_game_dir, "1.21.4");
        ms_id = testing_support::unique_name("ms");
        off_id = testing_support::unique_name("off");
        // Every line the launcher logs, at every level, goes to a file the leak checks read.
        logging::Config log;
        log.file = home.path() / "launcher.log";
        log.level = logging::Level::Trace;
        log.to_stdout = false;
        logging::configure(log);
    }
    void TearDown() override {
        (void)call("kill_game");
        logging::configure(logging::Config{});
        CommandTest::TearDown();
    }

    // A Microsoft account (tokens as given) and an offline one, saved by the accounts module.
    void save_accounts(const std::string& active, const json& tokens) {
        json doc = {
            {"activeAccountId", active},
            {"accounts",
             {{{"id", ms_id},
               {"type", "MICROSOFT"},
               {"profile", {{"username", "MsPlayer"}, {"uuid", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"}}},
               {"tokens", tokens}},
              {{"id", off_id},
               {"type", "OFFLINE"},
               {"profile",
                {{"username", "Walker"},
                 {"uuid", "11111111-2222-3333-4444-555555555555"},
                 {"skinVariant", "slim"}}}}}}};
        auto saved = accounts::save(state->paths, doc);
        ASSERT_TRUE(saved) << saved.error().chain();
    }

    std::filesystem::path game_folder(const models::Profile& p) const {
        return state->paths.profiles_dir / p.id / "game";
    }

    // Files under the test's home holding `secret`, leaving out the test game's own records (it
    // writes what it was given).
    std::vector<std::string> files_holding(const std::string& secret) {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with("testgame-"))
                continue;
            if (skerry_test::read_file(entry.path()).find(secret) != std::string::npos)
                out.push_back(entry.path().string());
        }
        return out;
    }

    static std::string keychain(const std::string& service, const std::string& account) {
        auto entry = credential_store::Entry::create(service, account);
        if (!entry) return "";
        auto password = entry->get_password();
        return password ? *password : "";
    }

    models::Profile profile;
    std::string ms_id, off_id;
};

TEST_F(LaunchAccounts, MicrosoftTokenFromTheKeychainReachesOnlyTheGame) {
    const std::string token = "kc-access-" + testing_support::unique_name("t");
    save_accounts(ms_id,
                  {{"accessToken", token}, {"refreshToken", "kc-refresh-1"}, {"expiresAt", 4102444800}});
    ASSERT_EQ(skerry_test::read_file(state->paths.accounts_file).find(token), std::string::npos);

    skerry_test::write_file(game_folder(profile) / "testgame-mode.txt", "exit 0");
    auto answer =
        call("launch_game",
             {{"profileId", profile.id}, {"version", "1.21.4"}, {"javaPath", "java"}, {"memory", 2048}});
    ASSERT_TRUE(answer.ok) << answer.text;

    auto rec = skerry_test::read_game_record(game_folder(profile));
    ASSERT_TRUE(rec.found);
    EXPECT_EQ(arg_after(rec, "--accessToken"), token);
    EXPECT_EQ(arg_after(rec, "--userType"), "msa");
    EXPECT_EQ(arg_after(rec, "--username"), "MsPlayer");

    // The cache key is the keychain's, handed over in the environment and kept in no file.
    const std::string key = keychain("SkerryClient", "OfflineCache/v1");
    ASSERT_EQ(key.size(), 64u);
    EXPECT_EQ(rec.env["SKERRYCLIENT_CACHE_KEY"], key);
    EXPECT_FALSE(std::filesystem::exists(state->paths.cache_dir / "secure-cache/cache-key.txt"));

    ASSERT_TRUE(std::filesystem::exists(home.path() / "launcher.log"));
    EXPECT_EQ(files_holding(token), std::vector<std::string>{});
    EXPECT_EQ(files_holding("kc-refresh-1"), std::vector<std::string>{});
    EXPECT_EQ(files_holding(key), std::vector<std::string>{});
    // A Microsoft launch clears what an offline launch staged.
    EXPECT_FALSE(std::filesystem::exists(game_folder(profile) / "skerryclient/active-skin.png"));
}

TEST_F(LaunchAccounts, MicrosoftAccountWhoseKeychainItemIsGoneMustSignInAgain) {
    save_accounts(ms_id, {{"accessToken", "gone-token"}});
    auto entry = credential_store::Entry::create("SkerryClient", "Microsoft/" + ms_id);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->delete_credential());

    auto answer =
        call("launch_game",
             {{"profileId", profile.id}, {"version", "1.21.4"}, {"javaPath", "java"}, {"memory", 2048}});
    EXPECT_EQ(answer.error(), "Microsoft access token is missing or expired");
    EXPECT_FALSE(std::filesystem::exists(game_folder(profile) / "testgame-record.txt"));
    EXPECT_EQ(files_holding("gone-token"), std::vector<std::string>{});
}

TEST_F(LaunchAccounts, TheCacheKeyIsReadEarlyButOnlyAStartedLaunchWritesOne) {
    auto entry = credential_store::Entry::create("SkerryClient", "OfflineCache/v1");
    ASSERT_TRUE(entry);
    (void)entry->delete_credential();
    const auto key_file = state->paths.cache_dir / "secure-cache/cache-key.txt";
    const auto folder = game_folder(profile);
    skerry_test::write_file(folder / "testgame-mode.txt", "exit 0");
    const auto args =
        json{{"profileId", profile.id}, {"version", "1.21.4"}, {"javaPath", "java"}, {"memory", 2048}};

    // A launch refused before the key's step leaves the keychain and the cache folder as they were.
    save_accounts("no-such-account", {{"accessToken", "unused"}});
    EXPECT_EQ(call("launch_game", args).error(), "Selected account no longer exists");
    EXPECT_EQ(keychain("SkerryClient", "OfflineCache/v1"), "");
    EXPECT_FALSE(std::filesystem::exists(key_file));

    // A stored key that is no key is replaced, and the game gets the new one.
    ASSERT_TRUE(entry->set_password("not-a-key"));
    save_accounts(off_id, {{"accessToken", "unused"}});
    auto answer = call("launch_game", args);
    ASSERT_TRUE(answer.ok) << answer.text;
    const std::string fresh = keychain("SkerryClient", "OfflineCache/v1");
    ASSERT_EQ(fresh.size(), 64u);
    EXPECT_EQ(skerry_test::read_game_record(folder).env["SKERRYCLIENT_CACHE_KEY"], fresh);

    // A well-formed stored key is handed over as it is.
    const std::string mine(64, 'c');
    ASSERT_TRUE(entry->set_password(mine));
    answer = call("launch_game", args);
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(skerry_test::read_game_record(folder).env["SKERRYCLIENT_CACHE_KEY"], mine);
    EXPECT_EQ(keychain("SkerryClient", "OfflineCache/v1"), mine);
    EXPECT_FALSE(std::filesystem::exists(key_file));
}

TEST_F(LaunchAccounts, OfflineLaunchStagesTheStoredSkinAndAMicrosoftLaunchClearsIt) {
    save_accounts(off_id, {{"accessToken", "unused"}});
    auto stored = skin::save_offline_skin(state->paths, off_id,
                                          skin::png_data_url(fixture_png("skin_64x64.png")), "slim");
    ASSERT_TRUE(stored) << stored.error().chain();
    skerry_test::write_file(state->paths.settings_file, json{{"useLocalSkinOnMultiplayer", true}, {"localSkinMultiplayerPolicyV2Migrated", true}}.dump());

    const auto folder = game_folder(profile);
    skerry_test::write_file(folder / "testgame-mode.txt", "exit 0");
    auto args =
        json{{"profileId", profile.id}, {"version", "1.21.4"}, {"javaPath", "java"}, {"memory", 2048}};
    auto answer = call("launch_game", args);
    ASSERT_TRUE(answer.ok) << answer.text;
    auto rec = skerry_test::read_game_record(folder);
    EXPECT_EQ(arg_after(rec, "--username"), "Walker");
    EXPECT_EQ(arg_after(rec, "--accessToken"), "0");

    const auto saved_skin =
        skerry_test::read_file(skin::offline_skin_path(state->paths.offline_skins_dir, off_id));
    EXPECT_EQ(skerry_test::read_file(folder / "skerryclient/active-skin.png"), saved_skin);
    auto described = json::parse(skerry_test::read_file(folder / "skerryclient/skin.json"));
    EXPECT_EQ(described["accountId"], off_id);
    EXPECT_EQ(described["username"], "Walker");
    EXPECT_EQ(described["variant"], "slim");
    EXPECT_EQ(described["useLocalSkinOnMultiplayer"], true);
    // No companion for this version: the skin is also staged for CustomSkinLoader.
    EXPECT_TRUE(std::filesystem::exists(folder / "CustomSkinLoader/ExtraList/SkerryClientLocalSkin.json"));

    auto switched = accounts::update(state->paths, [&](Json& doc) -> Result<void> {
        doc["activeAccountId"] = ms_id;
        return {};
    });
    ASSERT_TRUE(switched);
    answer = call("launch_game", args);
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_FALSE(std::filesystem::exists(folder / "skerryclient/active-skin.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "skerryclient/skin.json"));
    EXPECT_FALSE(std::filesystem::exists(folder / "CustomSkinLoader/ExtraList/SkerryClientLocalSkin.json"));
}

// The identity services for a renewal: a rotated refresh token and a new Minecraft token.
void answer_renewal(accounts_test::IdentityFake& fake, const std::string& mc_token) {
    using namespace accounts_test;
    fake.answer("POST", kTokenPath, 200,
                R"({"access_token":"ms-new","refresh_token":"kc-refresh-2","expires_in":3600})");
    fake.answer("POST", kXblPath, 200, R"({"Token":"xbl-new","DisplayClaims":{"xui":[{"uhs":"hash-9"}]}})");
    fake.answer("POST", kXstsPath, 200,
                R"({"Token":"xsts-new","DisplayClaims":{"xui":[{"uhs":"hash-9","xid":"2535"}]}})");
    fake.answer("POST", kLoginPath, 200, json{{"access_token", mc_token}, {"expires_in", 86400}}.dump());
    fake.answer("GET", kProfilePath, 200,
                R"({"id":"aaaaaaaabbbbccccddddeeeeeeeeeeee","name":"MsRenamed","skins":[],"capes":[]})");
}

TEST_F(LaunchAccounts, GameSwitchesAccountAndRenewsASessionThroughTheBridge) {
    accounts_test::IdentityFake fake;
    const std::string fresh = "mc-renewed-" + testing_support::unique_name("t");
    answer_renewal(fake, fresh);
    save_accounts(off_id, {{"accessToken", "mc-stale"}, {"refreshToken", "kc-refresh-1"}, {"expiresAt", 1}});
    ASSERT_TRUE(skin::save_offline_skin(state->paths, off_id,
                                        skin::png_data_url(fixture_png("skin_64x64.png")), "classic"));

    auto hud = profiles::create(state->paths, {.name = "Hud Pack",
                                               .version = "1.21.4",
                                               .memory = 2048,
                                               .memory_auto = false,
                                               .quick_start = json{{"skerryClientHud", true}}});
    ASSERT_TRUE(hud);
    const auto folder = game_folder(*hud);
    skerry_test::write_file(folder / "testgame-mode.txt",
                            "bridge prepare=" + ms_id + " commit=" + ms_id + " exit.intent exit.complete");
    auto services = launch::default_launch_services(state->paths);
    services.has_companion_target = [](const std::string&, const std::string&) { return true; };
    services.machine_identity = [] {
        return companion::identity_from_report("\"IOPlatformSerialNumber\" = \"C02XK1ABJG5H\"\n");
    };
    launch::LaunchArgs args{.profile_id = hud->id, .version = "1.21.4", .java_path = "java", .memory = 2048};
    auto r = launch::launch_game_inner(*state, host, args, services);
    ASSERT_TRUE(r) << r.error().message();
    // The offline account the game started with had its skin staged.
    EXPECT_EQ(skerry_test::read_game_record(folder).args.at(1), "Walker");

    std::map<std::string, json> replies;
    std::istringstream lines(skerry_test::read_file(folder / "testgame-bridge.txt"));
    for (std::string line; std::getline(lines, line);)
        replies[line.substr(0, line.find('\t'))] = json::parse(line.substr(line.find('\t') + 1));
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies["prepare=" + ms_id]["accessToken"], fresh);
    EXPECT_EQ(replies["prepare=" + ms_id]["name"], "MsRenamed");
    EXPECT_EQ(replies["prepare=" + ms_id]["xuid"], "2535");
    EXPECT_EQ(replies["commit=" + ms_id]["activeAccountId"], ms_id);

    // The renewal used the stored refresh token, and the rotated one was kept in the keychain.
    bool refreshed = false;
    for (const auto& req : fake.server.requests())
        if (req.path == accounts_test::kTokenPath)
            refreshed = req.body.find("refresh_token=kc-refresh-1") != std::string::npos;
    EXPECT_TRUE(refreshed);
    Json loaded = accounts::load(state->paths);
    EXPECT_EQ(loaded["activeAccountId"], ms_id);
    Json* account = accounts::find_account(loaded, ms_id);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ((*account)["tokens"]["accessToken"], fresh);
    EXPECT_EQ((*account)["tokens"]["refreshToken"], "kc-refresh-2");
    EXPECT_EQ((*account)["profile"]["username"], "MsRenamed");
    EXPECT_NE(accounts::find_account(loaded, off_id), nullptr);
    // Switching to the Microsoft account removed the offline skin staged at the start.
    EXPECT_FALSE(std::filesystem::exists(folder / "skerryclient/active-skin.png"));
    EXPECT_EQ(host->events_named("skerryclient-accounts-changed").size(), 1u);
    EXPECT_EQ(files_holding(fresh), std::vector<std::string>{});
    EXPECT_EQ(files_holding("kc-refresh-2"), std::vector<std::string>{});
}

TEST_F(LaunchAccounts, BridgeAccountMethodsRefuseWithoutChangingTheFile) {
    accounts_test::IdentityFake fake;
    answer_renewal(fake, "never-used");
    fake.answer("POST", accounts_test::kXstsPath, 401, R"({"XErr":2148916233})");
    save_accounts(off_id, {{"accessToken", "mc-stale"}, {"refreshToken", "kc-refresh-1"}, {"expiresAt", 1}});
    const std::string before = skerry_test::read_file(state->paths.accounts_file);
    const auto folder = game_folder(profile);
    const auto methods = launch::default_launch_services(state->paths).bridge_methods;

    auto prepared = methods.prepare(state->paths, ms_id);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().message(), "This Microsoft account does not have an Xbox profile.");
    auto committed = methods.commit(state->paths, folder, "no-such-account", false);
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().message(), "Account no longer exists");
    EXPECT_FALSE(methods.prepare(state->paths, "no-such-account"));

    EXPECT_EQ(skerry_test::read_file(state->paths.accounts_file), before);
    Json loaded = accounts::load(state->paths);
    EXPECT_EQ(loaded["activeAccountId"], off_id);
    EXPECT_EQ((*accounts::find_account(loaded, ms_id))["tokens"]["refreshToken"], "kc-refresh-1");

    // An offline switch stages the account's skin (the default one when it has none).
    ASSERT_TRUE(methods.commit(state->paths, folder, off_id, false));
    EXPECT_EQ(accounts::load(state->paths)["activeAccountId"], off_id);
    auto staged = skerry_test::read_file(folder / "skerryclient/active-skin.png");
    EXPECT_TRUE(skin::validate_skin_png(staged));
    EXPECT_EQ(staged,
              skerry_test::read_file(skin::offline_skin_path(state->paths.offline_skins_dir, off_id)));
}

}  // namespace

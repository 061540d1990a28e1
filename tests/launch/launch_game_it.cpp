// "launch_game" end to end: the real command path, a real Java child (the tests' own game), the
// real log, the watchers and the records.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "commands/command_fixture.hpp"
#include "core/profiles.hpp"
#include "core/storage.hpp"
#include "launch/launch_sequence.hpp"
#include "launch/prepare.hpp"
#include "test_game.hpp"

using namespace skerryclient_lib;
using nlohmann::json;

namespace {

class LaunchGame : public commands_test::CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        auto created = profiles::create(
            state->paths, {.name = "Test Pack", .version = "1.21.4", .memory = 2048, .memory_auto = false});
        ASSERT_TRUE(created) << created.error().chain();
        profile = *created;
        skerry_test::install_test_version(state->paths.default_game_dir, "1.21.4");
        write_accounts(json::parse(R"({"activeAccountId":"off-1","accounts":[
            {"id":"off-1","type":"OFFLINE","profile":{"username":"Tester","uuid":"11111111-2222-3333-4444-555555555555"}},
            {"id":"ms-1","type":"MICROSOFT","profile":{"username":"MsPlayer","uuid":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"},
             "tokens":{"accessToken":"ms-access-token-xyz"}}]})"));
    }
    void TearDown() override {
        (void)call("kill_game");
        CommandTest::TearDown();
    }

    void write_accounts(const json& doc) { skerry_test::write_file(state->paths.accounts_file, doc.dump()); }
    std::filesystem::path game_folder() const { return state->paths.profiles_dir / profile.id / "game"; }
    void game_mode(const std::string& mode) {
        skerry_test::write_file(game_folder() / "testgame-mode.txt", mode);
    }

    json launch_args(json extra = json::object()) {
        json args = {
            {"profileId", profile.id}, {"version", "1.21.4"}, {"javaPath", "java"}, {"memory", 3000}};
        args.update(extra);
        return args;
    }

    models::Profile profile;
};

}  // namespace

TEST_F(LaunchGame, OfflineVanillaLaunchRunsTheGameAndRecordsIt) {
    game_mode("stay");
    auto answer =
        call("launch_game", launch_args({{"multiplayerServers", json::parse(R"([{"ip":"play.example"}])")},
                                         {"serverAddress", " play.example "},
                                         {"serverPort", 25570}}));
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.value(), nullptr);

    auto rec = skerry_test::read_game_record(game_folder());
    ASSERT_TRUE(rec.found);
    EXPECT_EQ(rec.cwd, game_folder().string());
    std::vector<std::string> want_tail = {"--server", "play.example", "--port", "25570"};
    ASSERT_GE(rec.args.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(rec.args.end() - 4, rec.args.end()), want_tail);
    EXPECT_EQ(rec.args.at(1), "Tester");
    auto token_at = std::find(rec.args.begin(), rec.args.end(), "--accessToken");
    ASSERT_NE(token_at, rec.args.end());
    EXPECT_EQ(*(token_at + 1), "0");
    EXPECT_EQ(*(std::find(rec.args.begin(), rec.args.end(), "--userType") + 1), "legacy");
    EXPECT_EQ(rec.env.count("SKERRYCLIENT_ACCOUNT_BRIDGE"), 0u);
    EXPECT_TRUE(std::filesystem::exists(game_folder() / "servers.dat"));
    EXPECT_TRUE(std::filesystem::is_directory(game_folder() / "skerryclient"));

    EXPECT_TRUE(call("is_game_running").value().get<bool>());
    EXPECT_EQ(state->running_profile_id.get(), profile.id);
    auto saved = profiles::get(state->paths, profile.id);
    ASSERT_TRUE(saved && *saved);
    EXPECT_TRUE((*saved)->last_played.has_value());
    EXPECT_EQ((*saved)->memory, 3000u);

    // A second launch while the first game runs is refused and changes nothing.
    auto again = call("launch_game", launch_args());
    EXPECT_EQ(again.error(), "Minecraft is already running");

    // The exit watcher tells the page once the game has gone.
    host->add_window("main", true);
    ASSERT_TRUE(call("hide_launcher_while_game_running").ok);
    {
        auto game = state->game_process.lock();
        ASSERT_TRUE(*game);
        ::kill((*game)->pid(), SIGKILL);
    }
    for (int i = 0; i < 100 && host->events_named("game-process-exited").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto exited = host->events_named("game-process-exited");
    ASSERT_EQ(exited.size(), 1u);
    EXPECT_EQ(exited[0].payload,
              json::parse(R"({"exitCode":null,"message":"Minecraft exited unexpectedly"})"));
}

TEST_F(LaunchGame, MicrosoftAccountPassesItsTokenWithoutLoggingIt) {
    write_accounts(json::parse(R"({"activeAccountId":"ms-1","accounts":[
        {"id":"ms-1","type":"MICROSOFT","profile":{"username":"MsPlayer","uuid":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"},
         "tokens":{"accessToken":"ms-access-token-xyz"}}]})"));
    game_mode("exit 0");
    auto answer = call("launch_game", launch_args());
    ASSERT_TRUE(answer.ok) << answer.text;
    auto rec = skerry_test::read_game_record(game_folder());
    EXPECT_EQ(*(std::find(rec.args.begin(), rec.args.end(), "--accessToken") + 1), "ms-access-token-xyz");
    EXPECT_EQ(*(std::find(rec.args.begin(), rec.args.end(), "--uuid") + 1),
              "aaaaaaaabbbbccccddddeeeeeeeeeeee");
    EXPECT_EQ(*(std::find(rec.args.begin(), rec.args.end(), "--userType") + 1), "msa");
    // A clean end during the watch is a success that records nothing.
    EXPECT_FALSE(call("is_game_running").value().get<bool>());
    EXPECT_EQ(call("get_game_crash_info").value(), nullptr);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(state->paths.root)) {
        // The game's own record holds its arguments; the accounts file holds the token by design.
        if (!entry.is_regular_file() || entry.path() == state->paths.accounts_file ||
            entry.path().filename().string().starts_with("testgame-"))
            continue;
        EXPECT_EQ(skerry_test::read_file(entry.path()).find("ms-access-token-xyz"), std::string::npos)
            << entry.path();
    }
}

TEST_F(LaunchGame, EarlyCrashIsDiagnosedFromTheLog) {
    auto log = std::filesystem::path(SKERRY_FIXTURES_DIR) / "launch/game-logs/logs-mod_resolution.txt";
    game_mode("log " + log.string() + " 1");
    auto answer = call("launch_game", launch_args());
    const std::string message =
        "Minecraft/SkerryUI startup failed: Exception in thread \"main\" java.lang.RuntimeException: Failed "
        "to resolve "
        "mods! | Caused by: net.fabricmc.loader.discovery.ModResolutionException: Errors were found!";
    EXPECT_EQ(answer.error(), message);
    auto info = call("get_game_crash_info").value();
    EXPECT_EQ(info["exitCode"], 1);
    EXPECT_EQ(info["message"], message);
    EXPECT_EQ(info["logPath"], (state->paths.logs_dir / (profile.id + ".log")).string());
    EXPECT_FALSE(call("is_game_running").value().get<bool>());
}

TEST_F(LaunchGame, UndiagnosedEarlyExitNamesTheLog) {
    game_mode("exit 7");
    auto answer = call("launch_game", launch_args());
    EXPECT_EQ(answer.error(),
              "Minecraft exited during startup with code 7. No additional renderer candidate is currently "
              "available. See " +
                  (state->paths.logs_dir / (profile.id + ".log")).string() +
                  " for the Minecraft startup log.");
    EXPECT_EQ(call("get_game_crash_info").value()["exitCode"], 7);
}

TEST_F(LaunchGame, FabricLaunchUsesTheCachedProfile) {
    auto id = std::string("fabric-loader-0.16.5-1.21.4");
    skerry_test::write_file(state->paths.default_game_dir / "versions" / id / (id + ".json"),
                            R"({"id":"fabric-loader-0.16.5-1.21.4","mainClass":"TestGame","libraries":[],
                                "arguments":{"game":["--fabric-launch"],"jvm":["-Dfabric.marker=yes"]}})");
    game_mode("exit 0");
    auto answer = call("launch_game", launch_args({{"modLoader", "Fabric"}}));
    ASSERT_TRUE(answer.ok) << answer.text;
    auto rec = skerry_test::read_game_record(game_folder());
    EXPECT_EQ(rec.props["fabric.marker"], "yes");
    EXPECT_EQ(rec.args.back(), "--fabric-launch");
}

TEST_F(LaunchGame, RefusalsBeforeAnythingStarts) {
    struct Case {
        const char* what;
        json accounts;
        json args;
        const char* error;
    };
    const Case cases[] = {
        {"unknown profile", nullptr, {{"profileId", "nope"}}, "Profile not found"},
        {"no active account", json::parse(R"({"accounts":[]})"), json::object(),
         "Choose an active account before launching"},
        {"active account gone", json::parse(R"({"activeAccountId":"x","accounts":[]})"), json::object(),
         "Selected account no longer exists"},
        {"no profile", json::parse(R"({"activeAccountId":"x","accounts":[{"id":"x","type":"OFFLINE"}]})"),
         json::object(), "Account profile is missing"},
        {"no username",
         json::parse(R"({"activeAccountId":"x","accounts":[{"id":"x","profile":{"uuid":"u"}}]})"),
         json::object(), "Account username is missing"},
        {"no uuid",
         json::parse(R"({"activeAccountId":"x","accounts":[{"id":"x","profile":{"username":"n"}}]})"),
         json::object(), "Account UUID is missing"},
        {"Microsoft without token",
         json::parse(
             R"({"activeAccountId":"x","accounts":[{"id":"x","type":"MICROSOFT","profile":{"username":"n","uuid":"u"}}]})"),
         json::object(), "Microsoft access token is missing or expired"},
        {"Fabric not installed",
         nullptr,
         {{"modLoader", "FABRIC"}, {"version", "1.20.1"}},
         "Fabric loader for Minecraft 1.20.1 is not ready. Return to SkerryClient and use Download & Play."},
        {"no managed Java",
         nullptr,
         {{"javaPath", "auto"}},
         "Java 21 is not ready. Return to SkerryClient and use Download & Play so the Eclipse Temurin "
         "runtime can be "
         "prepared first."},
        {"bad configured server",
         nullptr,
         {{"multiplayerServers", json::parse(R"([{"ip":"h","port":0}])")}},
         "A configured multiplayer server has an invalid port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.accounts.is_null()) write_accounts(c.accounts);
        EXPECT_EQ(call("launch_game", launch_args(c.args)).error(), c.error);
        EXPECT_FALSE(std::filesystem::exists(game_folder() / "testgame-record.txt"));
    }
    EXPECT_FALSE(call("launch_game", launch_args({{"serverPort", 70000}})).ok);
}

TEST(LaunchMemory, TableOfRequestsAndMachines) {
    // Exercised through the sequence with a fake machine; the game itself is not needed.
    struct Case {
        bool automatic;
        std::uint32_t requested;
        double total_gb;
        std::uint32_t expected;
    };
    const Case cases[] = {{false, 512, 16, 1024},
                          {false, 32768, 16, 16384},
                          {false, 4096, 800.0 / 1024, 1024},
                          {true, 0, 4, 1024},
                          {true, 0, 4097.0 / 1024, 2048},
                          {true, 0, 8, 2048},
                          {true, 0, 8193.0 / 1024, 3072}};
    for (const auto& c : cases) {
        commands_test::TempDir home;
        auto paths = paths::AppPaths::for_root(home.path() / "root");
        ASSERT_TRUE(paths.ensure());
        hardware::HardwareInfo hw;
        AppState state(paths, hw, home.path(), 1);
        auto p = profiles::create(
            paths, {.name = "M", .version = "1.21.4", .memory = 2048, .memory_auto = c.automatic});
        ASSERT_TRUE(p);
        skerry_test::write_file(
            paths.accounts_file,
            R"({"activeAccountId":"o","accounts":[{"id":"o","type":"OFFLINE","profile":{"username":"a","uuid":"b"}}]})");
        auto services = launch::default_launch_services(paths);
        services.detect_hardware = [&] {
            hardware::HardwareInfo h;
            h.total_memory_gb = c.total_gb;
            return h;
        };
        std::uint32_t seen = 0;
        services.start.spawn = [&](const launch::LaunchRequest& r) -> Result<process::Child> {
            seen = r.memory_mb;
            return fail("not started");
        };
        launch::LaunchArgs args{
            .profile_id = p->id, .version = "1.21.4", .java_path = "java", .memory = c.requested};
        auto r = launch::launch_game_inner(state, nullptr, args, services);
        EXPECT_EQ(r.error().message(), "Native OpenGL: not started");
        EXPECT_EQ(seen, c.expected) << c.requested << " of " << c.total_gb;
    }
}

TEST_F(LaunchGame, CompanionLaunchTalksToTheBridgeAndQuitsCleanly) {
    auto with_hud = profiles::create(state->paths, {.name = "Hud Pack",
                                                    .version = "1.21.4",
                                                    .memory = 2048,
                                                    .memory_auto = false,
                                                    .quick_start = json{{"skerryClientHud", true}}});
    ASSERT_TRUE(with_hud);
    auto folder = state->paths.profiles_dir / with_hud->id / "game";
    skerry_test::write_file(folder / "testgame-mode.txt", "bridge exit.intent exit.complete");
    auto services = launch::default_launch_services(state->paths);
    services.has_companion_target = [](const std::string&, const std::string&) { return true; };
    services.machine_identity = [] {
        return companion::identity_from_report("\"IOPlatformSerialNumber\" = \"C02XK1ABJG5H\"\n");
    };
    launch::LaunchArgs args{.profile_id = with_hud->id,
                            .version = "1.21.4",
                            .java_path = "java",
                            .memory = 2048,
                            .client_api_base_url = " https://api.example/ "};
    auto r = launch::launch_game_inner(*state, host, args, services);
    ASSERT_TRUE(r) << r.error().message();

    auto rec = skerry_test::read_game_record(folder);
    ASSERT_EQ(rec.env.count("SKERRYCLIENT_ACCOUNT_BRIDGE"), 1u);
    EXPECT_EQ(rec.props["skerryclient.hud"], "true");
    EXPECT_EQ(skerry_test::read_file(folder / "testgame-bridge.txt"),
              "exit.intent\t{\"ok\":true}\nexit.complete\t{\"ok\":true}\n");
    // Exit code 1 after an announced and completed exit is a clean end: nothing recorded, bridge gone.
    EXPECT_EQ(state->account_bridge.get(), nullptr);
    EXPECT_EQ(state->game_crash_info.get(), std::nullopt);
    auto config = json::parse(skerry_test::read_file(folder / "skerryclient/client.json"));
    EXPECT_EQ(config["apiBaseUrl"], "https://api.example");
    EXPECT_EQ(config["features"]["skerryClientHud"], true);
    EXPECT_EQ(config["deviceIdentity"]["provider"], "macos-machine-v1");
    // The bridge port is closed once released.
    auto env = rec.env["SKERRYCLIENT_ACCOUNT_BRIDGE"];
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(std::stoi(env)));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

TEST(LaunchJava, ExplicitSettingsAndAutomatic) {
    struct Case {
        const char* argument;
        const char* setting;   // nullptr: none stored
        const char* expected;  // nullptr: the automatic choice
    };
    const Case cases[] = {{" auto", nullptr, " auto"}, {"", "/opt/java/bin/java", "/opt/java/bin/java"},
                          {"auto", "  ", nullptr},     {"/usr/bin/java", "/x", "/usr/bin/java"},
                          {"   ", "auto", nullptr},    {"", nullptr, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("argument '") + c.argument + "'");
        commands_test::TempDir home;
        auto paths = paths::AppPaths::for_root(home.path() / "root");
        ASSERT_TRUE(paths.ensure());
        AppState state(paths, {}, home.path(), 1);
        auto p = profiles::create(paths, {.name = "J", .version = "1.21.4", .memory = 2048});
        ASSERT_TRUE(p);
        if (c.setting) skerry_test::write_file(paths.settings_file, json{{"javaPath", c.setting}}.dump());
        skerry_test::write_file(
            paths.accounts_file,
            R"({"activeAccountId":"o","accounts":[{"id":"o","type":"OFFLINE","profile":{"username":"a","uuid":"b"}}]})");
        auto services = launch::default_launch_services(paths);
        services.detect_hardware = [] { return hardware::HardwareInfo{}; };
        services.automatic_java = [](const paths::AppPaths&, const std::string&,
                                     const std::string&) -> Result<std::string> {
            return std::string("/runtimes/21/bin/java");
        };
        std::string seen;
        services.start.spawn = [&](const launch::LaunchRequest& r) -> Result<process::Child> {
            seen = r.java_path;
            return fail("stop");
        };
        launch::LaunchArgs args{.profile_id = p->id,
                                .version = "1.21.4",
                                .java_path = c.argument,
                                .memory = 0,
                                .multiplayer_servers = json()};
        (void)launch::launch_game_inner(state, nullptr, args, services);
        EXPECT_EQ(seen, c.expected ? c.expected : "/runtimes/21/bin/java");
        // A null server list leaves servers.dat alone.
        EXPECT_FALSE(std::filesystem::exists(paths.profiles_dir / p->id / "game/servers.dat"));
    }
}

TEST_F(LaunchGame, ForgeLaunchUsesTheInstalledProfile) {
    auto id = std::string("1.21.4-forge-54.0.12");
    skerry_test::write_file(
        state->paths.default_game_dir / "versions" / id / (id + ".json"),
        R"({"id":"1.21.4-forge-54.0.12","inheritsFrom":"1.21.4","mainClass":"TestGame","libraries":[],
                                "arguments":{"game":["--launchTarget","forgeclient"],"jvm":["-Dforge.marker=${version_name}","-Xmx1G"]}})");
    game_mode("exit 0");
    auto answer = call("launch_game", launch_args({{"modLoader", "forge"}}));
    ASSERT_TRUE(answer.ok) << answer.text;
    auto rec = skerry_test::read_game_record(game_folder());
    std::vector<std::string> tail(rec.args.end() - 2, rec.args.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"--launchTarget", "forgeclient"}));
    EXPECT_EQ(std::count(rec.args.begin(), rec.args.end(), "--username"), 1);
    EXPECT_EQ(rec.props["forge.marker"], "1.21.4");

    // NeoForge without an installed profile is refused before anything starts.
    EXPECT_EQ(
        call("launch_game", launch_args({{"modLoader", "NeoForge"}})).error(),
        "NeoForge loader for Minecraft 1.21.4 is not ready. Return to SkerryClient and use Download & Play.");
}

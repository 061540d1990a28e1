/*
 * Checks how the Discord activity JSON is built and how the discord_* commands act over a socket.
 * The plain tests call build_activity and loader_display_name directly. The fixture tests send
 * commands through call() to a DiscordFake that listens in a scratch runtime directory, then judge
 * the replies and the frames the fake recorded. Order matters: the fake must exist before
 * discord_connect, and the playing and launcher commands are refused until a connect has
 * succeeded.
 */
#include "launch/presence.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "commands/command_fixture.hpp"
#include "fakes/discord_fake.hpp"
#include "support/scratch_dir.hpp"

using namespace skerryclient_lib;
using nlohmann::json;
using testing_support::DiscordFake;

TEST(PresenceActivity, AssetsAndButtons) {
    const std::string site = "https://site.example/";
    struct Case {
        const char* what;
        presence::PresenceConfig config;
        json buttons;  // null: none
        json assets;
    };
    const Case cases[] = {
        {"nothing configured",
         {},
         json::parse(R"([{"label":"Try SkerryClient","url":"https://site.example/"}])"),
         nullptr},
        {"label cut to 32",
         {.button_label = std::string(40, 'L'), .button_url = " https://x.example "},
         json::array({{{"label", std::string(32, 'L')}, {"url", "https://x.example"}},
                      {{"label", "Try SkerryClient"}, {"url", site}}}),
         nullptr},
        {"blank label",
         {.button_label = "   ", .button_url = "https://x.example"},
         json::parse(R"([{"label":"Try SkerryClient","url":"https://site.example/"}])"),
         nullptr},
        {"user URL is the site",
         {.button_label = "Ours", .button_url = "HTTPS://SITE.example//"},
         json::parse(R"([{"label":"Ours","url":"HTTPS://SITE.example//"}])"),
         nullptr},
        {"images",
         {.large_image_key = " logo ",
          .large_image_text = " ",
          .small_image_key = "s",
          .small_image_text = " t "},
         json::parse(R"([{"label":"Try SkerryClient","url":"https://site.example/"}])"),
         json::parse(R"({"large_image":"logo","small_image":"s","small_text":"t"})")},
        {"text without key",
         {.large_image_text = "alone"},
         json::parse(R"([{"label":"Try SkerryClient","url":"https://site.example/"}])"),
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = presence::build_activity("d", "s", 5, c.config, site);
        EXPECT_EQ(a["details"], "d");
        EXPECT_EQ(a["timestamps"]["start"], 5);
        // A default json() is null, so a missing key compares equal to the null that a case uses
        // for "none". Asking contains() first also keeps operator[] from inserting the key.
        EXPECT_EQ(a.contains("buttons") ? a["buttons"] : json(), c.buttons);
        EXPECT_EQ(a.contains("assets") ? a["assets"] : json(), c.assets);
    }
}

TEST(PresenceActivity, LoaderNames) {
    // Names are trimmed and matched without regard to case, and an empty or unknown name such as
    // "quilt" falls back to "Vanilla". Only the first entry spells out std::pair: the list's
    // element type is deduced from it and the other entries convert to it.
    for (auto [word, shown] : {std::pair{"NeoForge ", "NeoForge"},
                               {"forge", "Forge"},
                               {" FABRIC", "Fabric"},
                               {"vanilla", "Vanilla"},
                               {"", "Vanilla"},
                               {"quilt", "Vanilla"}})
        EXPECT_EQ(presence::loader_display_name(word), shown) << word;
}

// Fixture that ties the command side and the fake together through one directory: commands look
// for the socket under XDG_RUNTIME_DIR, and each test builds its fake on the same path.
class PresenceCommands : public commands_test::CommandTest {
  protected:
    // Clearing the application id variable keeps a value from the developer's own environment from
    // deciding the fallback test.
    void SetUp() override {
        CommandTest::SetUp();
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ::unsetenv("SKERRYCLIENT_DISCORD_APP_ID");
    }
    // Frames that carry a SET_ACTIVITY command.
    std::vector<json> activities(const DiscordFake& fake) {
        // Returns the args objects in the order the fake recorded them, so tests can index them by
        // command. A command that clears the activity is included too; its args simply lack
        // "activity".
        std::vector<json> out;
        for (const auto& f : fake.frames())
            if (f.opcode == 1 && f.payload.value("cmd", "") == "SET_ACTIVITY")
                out.push_back(f.payload["args"]);
        return out;
    }
    skerry_test::ScratchDir runtime;
};

TEST_F(PresenceCommands, ConnectPlayLauncherDisconnect) {
    DiscordFake fake(runtime.path());
    auto c = call("discord_connect",
                  {{"applicationId", " 123 "}, {"buttonLabel", "Join"}, {"buttonUrl", "https://j.example"}});
    ASSERT_TRUE(c.ok) << c.text;
    EXPECT_EQ(c.value(), nullptr);
    // The handshake (opcode 0) comes first and carries the trimmed id, " 123 " becoming "123". The
    // launcher activity follows without a separate command, because connecting posts it.
    auto frames = fake.frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].opcode, 0u);
    EXPECT_EQ(frames[0].payload, json::parse(R"({"v":1,"client_id":"123"})"));
    auto launcher = activities(fake).at(0);
    EXPECT_EQ(launcher["pid"], static_cast<int>(::getpid()));
    EXPECT_EQ(launcher["activity"]["details"], "Browsing SkerryClient");
    EXPECT_EQ(launcher["activity"]["state"], "Choosing a profile");
    // Browsing time counts from the start of the application, not from the moment of connecting.
    EXPECT_EQ(launcher["activity"]["timestamps"]["start"], state->started_at_ms);
    EXPECT_EQ(launcher["activity"]["buttons"][0]["label"], "Join");

    ASSERT_TRUE(call("discord_set_playing", {{"version", "1.21.4"}, {"loader", "NeoForge "}}).ok);
    // Moves the clock on by some milliseconds. Without the pause, two separately taken start times
    // could be equal and the comparison of timestamps below would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(call("discord_set_playing", {{"version", "1.21.4"}, {"loader", "x"}}).ok);
    auto acts = activities(fake);
    // One activity from the connect and one from each of the two playing commands.
    ASSERT_EQ(acts.size(), 3u);
    EXPECT_EQ(acts[1]["activity"]["details"], "Playing Minecraft");
    EXPECT_EQ(acts[1]["activity"]["state"], "Minecraft 1.21.4 \u2022 NeoForge");
    EXPECT_EQ(acts[2]["activity"]["state"], "Minecraft 1.21.4 \u2022 Vanilla");
    // A second playing command with no launcher command between them keeps the first start time,
    // even though the loader changed.
    EXPECT_EQ(acts[1]["activity"]["timestamps"], acts[2]["activity"]["timestamps"]);

    ASSERT_TRUE(call("discord_set_launcher").ok);
    // The next start must be strictly later than the old one, so the clock has to move again.
    // Going through the launcher state is what ends the old play time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(call("discord_set_playing", {{"version", "1.20.1"}, {"loader", "fabric"}}).ok);
    acts = activities(fake);
    // Index 3 is the launcher activity and index 4 the new game, hence the comparison of 4 with 2.
    ASSERT_EQ(acts.size(), 5u);
    EXPECT_GT(acts[4]["activity"]["timestamps"]["start"], acts[2]["activity"]["timestamps"]["start"]);

    ASSERT_TRUE(call("discord_disconnect").ok);
    // The activity is cleared, then the close frame ends the connection (the fake records it on
    // its own thread, so it may land a moment after the command has answered).
    for (int i = 0; i < 200 && (fake.frames().empty() || fake.frames().back().opcode != 2u); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frames = fake.frames();
    ASSERT_GE(frames.size(), 2u);
    // An activity is cleared by sending SET_ACTIVITY without an "activity" member. This must be
    // the frame just before the close, opcode 2.
    EXPECT_FALSE(frames[frames.size() - 2].payload["args"].contains("activity"));
    EXPECT_EQ(frames.back().opcode, 2u);
    EXPECT_EQ(call("discord_set_playing", {{"version", "1"}, {"loader", "x"}}).error(),
              "Discord Rich Presence is not connected");
    EXPECT_EQ(call("discord_set_launcher").error(), "Discord Rich Presence is not connected");
    // Disconnecting twice is allowed and answers null again, unlike the two update commands, which
    // report the missing connection.
    auto again = call("discord_disconnect");
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.value(), nullptr);
}

TEST_F(PresenceCommands, ApplicationIdFallsBackToTheEnvironment) {
    DiscordFake fake(runtime.path(), 3);
    // An id of spaces counts as no id. With the variable cleared in SetUp, the result rests on
    // default_application_id(): the configuration message if that is empty, otherwise no error
    // text.
    EXPECT_EQ(call("discord_connect", {{"applicationId", "   "}}).error(),
              presence::default_application_id().empty()
                  ? "Discord Rich Presence is not configured. Set discordApplicationId in "
                    "skerryclient-config.js or "
                    "SKERRYCLIENT_DISCORD_APP_ID while building SkerryClient."
                  : "");
    ::setenv("SKERRYCLIENT_DISCORD_APP_ID", "777", 1);
    // The variable is set after an earlier call in the same process, so this passes only if it is
    // read at each connect rather than once.
    ASSERT_TRUE(call("discord_connect", {{"applicationId", "   "}}).ok);
    EXPECT_EQ(fake.frames().at(0).payload["client_id"], "777");
    ::unsetenv("SKERRYCLIENT_DISCORD_APP_ID");
}

TEST_F(PresenceCommands, SecondConnectKeepsTheConnectionAndABrokenOneIsReplaced) {
    DiscordFake fake(runtime.path());
    ASSERT_TRUE(call("discord_connect", {{"applicationId", "1"}}).ok);
    // A connect on a live connection opens no second one, yet its image settings take effect: the
    // activity sent next shows "k".
    ASSERT_TRUE(call("discord_connect", {{"applicationId", "2"}, {"largeImageKey", "k"}}).ok);
    EXPECT_EQ(fake.connections(), 1);
    auto acts = activities(fake);
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[1]["activity"]["assets"]["large_image"], "k");

    fake.drop_connections();
    // Gives the drop time to take effect before the next command writes to the connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto broken = call("discord_set_launcher");
    // rfind(prefix, 0) == 0 is a starts-with test. Only the prefix is fixed, as the rest is the
    // underlying error's text.
    EXPECT_EQ(broken.error().rfind("Could not update Discord activity: ", 0), 0u) << broken.error();
    // After the failed update a new connect must open a fresh connection, so the count goes from 1
    // to 2.
    ASSERT_TRUE(call("discord_connect", {{"applicationId", "3"}}).ok);
    EXPECT_EQ(fake.connections(), 2);
    EXPECT_TRUE(call("discord_set_launcher").ok);
}

TEST_F(PresenceCommands, RefusalsAndAbsence) {
    // Has to run before the fake is built, while the runtime directory holds no socket.
    EXPECT_EQ(call("discord_connect", {{"applicationId", "1"}}).error(),
              "Could not connect to Discord: No Discord IPC socket was found");
    DiscordFake fake(runtime.path());
    fake.set_mode(DiscordFake::Mode::refuse_handshake);
    EXPECT_EQ(call("discord_connect", {{"applicationId", "1"}}).error(),
              "Could not connect to Discord: Invalid Client ID");
    // Here the handshake passes and the first activity is refused. The connect as a whole then
    // fails and no connection is kept, which the launcher command below confirms.
    fake.set_mode(DiscordFake::Mode::refuse_activity);
    EXPECT_EQ(call("discord_connect", {{"applicationId", "1"}}).error(),
              "Could not set Discord activity: child \"activity\" fails");
    EXPECT_EQ(call("discord_set_launcher").error(), "Discord Rich Presence is not connected");
}

TEST_F(PresenceCommands, ASilentDiscordDoesNotHoldTheCommandLong) {
    DiscordFake fake(runtime.path());
    fake.set_mode(DiscordFake::Mode::silent);
    auto started = std::chrono::steady_clock::now();
    auto r = call("discord_connect", {{"applicationId", "1"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error().rfind("Could not connect to Discord: ", 0), 0u);
    // The bound is loose on purpose of stability: it shows that the wait ends by itself, not how
    // long it takes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(PresenceCommands, ASocketOfAnotherUserIsNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the socket to another user";
    DiscordFake fake(runtime.path());
    // Hands the socket to a user other than the one running the test, which takes root; other
    // users skip the test.
    ASSERT_EQ(::chown(fake.path().c_str(), 65534, 65534), 0);
    // A socket with a foreign owner is reported just as if none existed, and the zero count below
    // shows that it was not even connected to.
    EXPECT_EQ(call("discord_connect", {{"applicationId", "1"}}).error(),
              "Could not connect to Discord: No Discord IPC socket was found");
    EXPECT_EQ(fake.connections(), 0);
}

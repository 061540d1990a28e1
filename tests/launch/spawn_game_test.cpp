/*
 * Checks how a launch request and a version description become a Java command line, and how that
 * command then runs as a real child process. The argument and command tests only compare strings
 * and start nothing. The first spawn test runs a small Java game that records the arguments,
 * environment and properties it received, and the second asks for a Java that does not exist.
 * base_request supplies the shared starting values, and the tests then override the fields they
 * are about. GameInputs holds a pointer to the version, so that local has to outlive the build or
 * spawn calls that use it.
 */
#include "launch/spawn_game.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "launch/arguments.hpp"
#include "support/scratch_dir.hpp"
#include "test_game.hpp"

using namespace skerryclient_lib;
using launch::LaunchRequest;
using minecraft::GameInputs;

namespace {

// Only names the paths: nothing is created on disk here, so a test that needs a folder or file
// makes it itself. The identity's UUID is given with dashes, while the expected command lines
// below carry the same 32 digits without them.
LaunchRequest base_request(const std::filesystem::path& root) {
    LaunchRequest r;
    r.game_dir = root / "data";
    r.profile_dir = root / "data/profiles/p1";
    r.profile.id = "p1";
    r.profile.version = "1.21.4";
    r.identity = {"Steve", "0123abcd-0000-4000-8000-00000000abcd", "tok-SECRET-123", "msa"};
    r.memory_mb = 4096;
    r.renderer = launch::RendererAttempt::native();
    r.log_file = root / "logs/p1.log";
    return r;
}

// `jvm` and `game` fill the argument lists, and `legacy` fills the single-string form that gets
// split into words. With the default empty `legacy`, only the lists count.
minecraft::VersionJson version_with(std::vector<Json> jvm, std::vector<Json> game, std::string legacy = "") {
    minecraft::VersionJson v;
    v.main_class = "net.minecraft.client.main.Main";
    v.asset_index.id = "19";
    v.arguments.jvm = std::move(jvm);
    v.arguments.game = std::move(game);
    v.minecraft_arguments = std::move(legacy);
    return v;
}

// Keeps order and duplicates, so comparing the result with a one-element vector also proves that
// the option was not given twice.
std::vector<std::string> options_with_prefix(const std::vector<std::string>& args, std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& a : args)
        if (a.starts_with(prefix)) out.push_back(a);
    return out;
}

}  // namespace

// The player name is itself the text of the token's placeholder. Replacing in repeated passes
// would turn it into SECRET, letting a chosen name pull the token into another argument. A
// placeholder without a table entry stays as it was written.
TEST(LaunchArguments, PlaceholdersAreReplacedInOnePass) {
    minecraft::PlaceholderTable table = {{"${auth_player_name}", "${auth_access_token}"},
                                         {"${auth_access_token}", "SECRET"}};
    EXPECT_EQ(
        minecraft::substitute_placeholders("--n ${auth_player_name} ${auth_access_token} ${other}", table),
        "--n ${auth_access_token} SECRET ${other}");
}

// The dropped options are those the launcher sets itself, as the order test below shows. The kept
// ones probe the edges of the match: -Xss1M shares only the -X start, and -Djava.library.path has
// no equals sign.
TEST(LaunchArguments, KeptJvmArguments) {
    for (const char* dropped : {"-Xmx2G", "-Xms1G", "-Djava.library.path=/x", "-Dminecraft.launcher.brand=x"})
        EXPECT_FALSE(minecraft::keep_jvm_argument(dropped)) << dropped;
    for (const char* kept : {"-Xss1M", "-XX:+UseG1GC", "-Djava.library.path", "-cp", "-X"})
        EXPECT_TRUE(minecraft::keep_jvm_argument(kept)) << kept;
}

TEST(GameCommand, HeapOptions) {
    skerry_test::ScratchDir dir;
    auto version = version_with({}, {});
    GameInputs in{.version = &version, .main_class = "M"};
    // The rows fit a starting heap of a quarter of the maximum, held between 512 and 2048: 4096 /
    // 4 = 1024, 16384 / 4 = 4096 is cut to 2048, and 1024 / 4 = 256 is raised to 512. A request
    // for 512 has its maximum raised to 1024.
    for (auto [heap, xms, xmx] : {std::tuple{1024u, "-Xms512M", "-Xmx1024M"},
                                  {4096u, "-Xms1024M", "-Xmx4096M"},
                                  {16384u, "-Xms2048M", "-Xmx16384M"},
                                  {512u, "-Xms512M", "-Xmx1024M"}}) {
        auto r = base_request(dir.path());
        r.memory_mb = heap;
        auto cmd = minecraft::build_game_command(r, in);
        EXPECT_EQ(options_with_prefix(cmd.args, "-Xms"), std::vector<std::string>{xms});
        EXPECT_EQ(options_with_prefix(cmd.args, "-Xmx"), std::vector<std::string>{xmx});
    }
}

TEST(GameCommand, OrderOfJvmOptionsAndOneClassPath) {
    skerry_test::ScratchDir dir;
    // The version's own -cp pair must vanish because the builder adds the class path itself, or
    // the JVM would get two. The -Xmx3G here and the loader's -Xmx8G both give way to memory_mb,
    // and the empty argument is left out.
    auto version = version_with({"-cp", "${classpath}", "-Dversion=${version_name}", "-Xmx3G", ""},
                                {"--u", "${auth_player_name}"});
    GameInputs in{.version = &version,
                  .main_class = "Main",
                  .class_path = {dir / "lib/a.jar", dir / "lib/b.jar"},
                  .natives_dir = dir / "natives",
                  .loader_jvm_args = {"-Xmx8G", "-Dloader=1"}};
    auto r = base_request(dir.path());
    r.companion = true;
    r.webosr_runtime_dir = dir / "web";
    r.panorama_dir = dir / "pano";
    r.renderer.jvm_args = {"-Drenderer=zink"};
    // The quotes keep the space inside one argument and are themselves removed, giving `-Dextra=a
    // b`. The two addMods options must be merged into one, since a repeated -D property keeps only
    // one value in the JVM.
    r.extra_jvm_args = "-Dextra=\"a b\" -Dfabric.addMods=/u1 -Dfabric.addMods=/u2";
    // Upper case on purpose: the loader name has to match whatever its case for the HUD JAR to be
    // added to the mods below.
    r.profile.mod_loader = "FABRIC";
    r.extra_mod_jars = {dir / "hud.jar"};
    auto cmd = minecraft::build_game_command(r, in);
    // The client JAR is not in class_path; the builder derives its path from the game folder and
    // version and puts it last, after the libraries.
    const auto cp = (dir / "lib/a.jar").string() + ":" + (dir / "lib/b.jar").string() + ":" +
                    (dir / "data/versions/1.21.4/1.21.4.jar").string();
    const auto n = (dir / "natives").string();
    // The whole list is compared, so a new option has to be added here in its exact place. The
    // order runs from version and loader options through heap, native folders and launcher
    // properties to the renderer's and then the user's own options. The class path, main class and
    // game arguments close it, because java hands everything after the main class to the game.
    std::vector<std::string> expected = {"-Dversion=1.21.4",
                                         "-Dloader=1",
                                         "-Xms1024M",
                                         "-Xmx4096M",
                                         "-Djava.library.path=" + n,
                                         "-Djna.tmpdir=" + n,
                                         "-Dorg.lwjgl.system.SharedLibraryExtractPath=" + n,
                                         "-Dio.netty.native.workdir=" + n,
                                         "-Dminecraft.launcher.brand=SkerryClient",
                                         "-Dminecraft.launcher.version=1.3.14",
                                         "-Dskerryclient.hud=true",
                                         "--enable-native-access=ALL-UNNAMED",
                                         "-Dskerryclient.webosr.runtime=" + (dir / "web").string(),
                                         "-Dskerryclient.panorama.preload=" + (dir / "pano").string(),
                                         "-Dskerryclient.panorama.launchLocked=true",
                                         "-Drenderer=zink",
                                         "-Dextra=a b",
                                         "-Dfabric.addMods=/u1:/u2:" + (dir / "hud.jar").string(),
                                         "-cp",
                                         cp,
                                         "Main",
                                         "--u",
                                         "Steve"};
    EXPECT_EQ(cmd.args, expected);
    EXPECT_EQ(cmd.working_dir, dir / "data/profiles/p1/game");

    // With another loader the HUD JAR is no longer appended, but the user's own two entries are
    // still joined into one option.
    r.profile.mod_loader = "forge";
    auto forge = minecraft::build_game_command(r, in);
    EXPECT_EQ(options_with_prefix(forge.args, "-Dfabric.addMods="),
              std::vector<std::string>{"-Dfabric.addMods=/u1:/u2"});
}

TEST(GameCommand, GameArgumentsLegacyServerAndEnvironment) {
    skerry_test::ScratchDir dir;
    // With no game list in the version, this text is split into the game arguments. The request
    // sets no xuid, and its empty value must survive as an argument of its own, or the following
    // option would be taken as the value of --x.
    auto legacy = version_with({}, {}, "--username ${auth_player_name} --uuid ${auth_uuid} --x ${auth_xuid}");
    GameInputs in{.version = &legacy, .main_class = "M"};
    auto r = base_request(dir.path());
    r.server_address = "  play.example  ";
    r.server_port = 25570;
    // A path of spaces counts as not set, so the program falls back to plain `java`.
    r.java_path = "   ";
    r.bridge_env = "4444:bridgetoken";
    r.cache_key = "cachekey";
    r.renderer.env = {{"GALLIUM_DRIVER", "zink"}};
    auto cmd = minecraft::build_game_command(r, in);
    EXPECT_EQ(cmd.program, "java");
    // Takes what follows the main class, which is exactly what the game itself receives.
    std::vector<std::string> game(std::find(cmd.args.begin(), cmd.args.end(), "M") + 1, cmd.args.end());
    EXPECT_EQ(game,
              (std::vector<std::string>{"--username", "Steve", "--uuid", "0123abcd00004000800000000000abcd",
                                        "--x", "", "--server", "play.example", "--port", "25570"}));
    using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
    // The vector compares order as well: the renderer's variables come first, then the bridge and
    // the cache key.
    EXPECT_EQ(cmd.env, (Env{{"GALLIUM_DRIVER", "zink"},
                            {"SKERRYCLIENT_ACCOUNT_BRIDGE", "4444:bridgetoken"},
                            {"SKERRYCLIENT_CACHE_KEY", "cachekey"}}));

    // Loader game arguments suppress the legacy text; an address of spaces adds nothing.
    in.loader_game_args = {"--fml"};
    r.server_address = "   ";
    cmd = minecraft::build_game_command(r, in);
    EXPECT_EQ(cmd.args.back(), "--fml");
    EXPECT_EQ(std::count(cmd.args.begin(), cmd.args.end(), "--server"), 0);

    auto line = minecraft::redacted_command_line(minecraft::build_game_command(r, in), r);
    EXPECT_EQ(line.find("tok-SECRET-123"), std::string::npos);
    // This is the part of bridge_env after the colon, so the check also fails if the value shows
    // up without its 4444 prefix.
    EXPECT_EQ(line.find("bridgetoken"), std::string::npos);
}

TEST(SpawnGame, StartsJavaWithTheCommandLineEnvironmentAndLog) {
    skerry_test::ScratchDir dir;
    auto r = base_request(dir.path());
    auto json = skerry_test::install_test_version(r.game_dir, "1.21.4");
    // Parsing the dumped text sends the version through the real JSON reader instead of a
    // hand-built structure.
    auto version = minecraft::parse_version_json(json.dump());
    ASSERT_TRUE(version) << version.error().chain();
    r.bridge_env = "1:tok";
    r.cache_key = "key";
    r.webosr_runtime_dir = dir / "web";
    r.renderer.env = {{"TESTGAME_RENDERER", "yes"}};
    GameInputs in{.version = &*version, .main_class = "TestGame", .natives_dir = dir / "natives"};
    std::filesystem::create_directories(r.profile_dir / "game");
    // The mode line names a file and the number 3. The checks below expect that file's text in the
    // log and 3 as the exit code.
    skerry_test::write_file(r.profile_dir / "game/testgame-mode.txt",
                            "log " + (dir / "out.txt").string() + " 3");
    skerry_test::write_file(dir / "out.txt", "hello from the game\n");
    // Old content shows that a launch replaces the log: appending would leave this text in front
    // of the game's line.
    skerry_test::write_file(r.log_file, "old log that must go");
    auto child = minecraft::spawn_game(r, in);
    ASSERT_TRUE(child) << child.error().chain();
    // The wait has to come before the log and the record are read, since the game writes them
    // while it runs.
    auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 3);
    EXPECT_EQ(skerry_test::read_file(r.log_file), "hello from the game\n");
    auto rec = skerry_test::read_game_record(r.profile_dir / "game");
    ASSERT_TRUE(rec.found);
    EXPECT_EQ(rec.cwd, (r.profile_dir / "game").string());
    EXPECT_EQ(rec.env["SKERRYCLIENT_ACCOUNT_BRIDGE"], "1:tok");
    EXPECT_EQ(rec.env["SKERRYCLIENT_CACHE_KEY"], "key");
    EXPECT_EQ(rec.env["TESTGAME_RENDERER"], "yes");
    // rfind with position 0 is a starts-with test: the runtime's bin folder must come before the
    // inherited PATH entries.
    EXPECT_EQ(rec.env["PATH"].rfind((dir / "web/bin").string() + ":", 0), 0u);
    EXPECT_EQ(rec.props["java.library.path"], (dir / "natives").string());
    EXPECT_EQ(rec.props["skerryclient.hud"], "false");
    EXPECT_EQ(rec.props["minecraft.launcher.brand"], "SkerryClient");
    // --demo is missing because its rule asks for a demo user. The empty client id and xuid keep
    // their places, and the version type is `release` although the JSON names none.
    std::vector<std::string> expected = {"--username",    "Steve",
                                         "--version",     "1.21.4",
                                         "--gameDir",     (r.profile_dir / "game").string(),
                                         "--assetsDir",   (r.game_dir / "assets").string(),
                                         "--assetIndex",  "test-index",
                                         "--uuid",        "0123abcd00004000800000000000abcd",
                                         "--accessToken", "tok-SECRET-123",
                                         "--clientId",    "",
                                         "--xuid",        "",
                                         "--userType",    "msa",
                                         "--versionType", "release"};
    EXPECT_EQ(rec.args, expected);
}

TEST(SpawnGame, MissingJavaIsReportedWithTheSettingsHint) {
    skerry_test::ScratchDir dir;
    auto r = base_request(dir.path());
    r.java_path = (dir / "no-java").string();
    minecraft::VersionJson v;
    GameInputs in{.version = &v, .main_class = "M"};
    auto child = minecraft::spawn_game(r, in);
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().message(),
              "Minecraft could not be started. Check the Java runtime in SkerryClient settings.");
    // The log exists although no process started, so it is created, along with its folder, before
    // the start is attempted.
    EXPECT_TRUE(std::filesystem::exists(r.log_file));
}

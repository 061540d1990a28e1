/*
 * Turns a launch request and the prepared game inputs into a Java command, then starts it with its
 * output going to a log file. The command is built without starting anything: placeholders are
 * filled from one table, and the JVM options, main class and game arguments are joined in the
 * order Java expects. Starting it creates the folders and an empty log, logs a redacted form of
 * the command, and spawns the process. The real command carries the access token, so only the
 * redacted form should be logged.
 */
#include "launch/spawn_game.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/logging.hpp"
#include "base/text.hpp"
#include "loaders/loader_profile.hpp"
#include "minecraft/library_paths.hpp"

namespace skerryclient_lib::minecraft {

namespace {

// Used both for the placeholders and for the brand and version properties, so the two agree.
constexpr const char* kLauncherName = "SkerryClient";
constexpr const char* kLauncherVersion = "1.3.14";

std::string path_text(const stdfs::path& p) {
    return text::from_utf8_lossy(p.native());
}

bool blank(std::string_view s) {
    return text::trim(s).empty();
}

// Here std::remove only moves the kept characters forward; erase then cuts off the leftover tail.
std::string without_dashes(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
    return s;
}

}  // namespace

// The class path text is passed in because the caller also needs the same string to recognise it
// among the expanded arguments. Without version data the asset index name is empty.
PlaceholderTable launch_placeholders(const launch::LaunchRequest& request, const GameInputs& inputs,
                                     const std::string& class_path_text) {
    const auto& id = request.identity;
    return {
        {"${auth_player_name}", id.username},
        {"${version_name}", request.profile.version},
        {"${game_directory}", path_text(request.profile_dir / "game")},
        {"${assets_root}", path_text(request.game_dir / "assets")},
        {"${assets_index_name}", inputs.version ? inputs.version->asset_index.id : std::string()},
        {"${auth_uuid}", without_dashes(id.uuid)},
        {"${auth_access_token}", id.access_token},
        {"${auth_session}", id.access_token},
        {"${user_type}", id.user_type},
        {"${version_type}", "release"},
        {"${natives_directory}", path_text(inputs.natives_dir)},
        {"${launcher_name}", kLauncherName},
        {"${launcher_version}", kLauncherVersion},
        // Longest first where one key starts another ("${classpath}" / "${classpath_separator}").
        {"${classpath_separator}", ":"},
        {"${classpath}", class_path_text},
        {"${library_directory}", path_text(request.game_dir / "libraries")},
        {"${user_properties}", "{}"},
        {"${clientid}", ""},
        {"${auth_xuid}", ""},
        {"${resolution_width}", "1280"},
        {"${resolution_height}", "720"},
    };
}

// Java reads options up to the main class and passes everything after it to the game, so the two
// groups are collected separately and joined at the end.
GameCommand build_game_command(const launch::LaunchRequest& request, const GameInputs& inputs) {
    GameCommand cmd;
    const auto game_folder = request.profile_dir / "game";
    const auto& version_id = request.profile.version;

    // Libraries come first and the client JAR last. The separator is added only after existing
    // text, because Java reads an empty class path element as the current folder.
    std::string class_path;
    for (const auto& entry : inputs.class_path) {
        if (!class_path.empty()) class_path += ':';
        class_path += path_text(entry);
    }
    if (!class_path.empty()) class_path += ':';
    class_path += path_text(client_jar_path(request.game_dir, version_id));
    const auto table = launch_placeholders(request, inputs, class_path);

    std::vector<std::string> jvm;
    std::vector<std::string> collected;
    if (inputs.version) collected = expand_arguments(inputs.version->arguments.jvm);
    collected.insert(collected.end(), inputs.loader_jvm_args.begin(), inputs.loader_jvm_args.end());
    for (const auto& raw : collected) {
        auto arg = substitute_placeholders(raw, table);
        // The class path is added once at the end, so the version's own "-cp" and its value are
        // dropped here. The comparison works only after substitution, when "${classpath}" has
        // become the full text. An empty argument would be taken for the main class.
        if (arg.empty() || arg == "-cp" || arg == class_path) continue;
        if (!keep_jvm_argument(arg)) continue;
#ifndef __APPLE__
        // Game rules are judged as on macOS, whose versions ask for this option; any other JVM
        // refuses to start with it.
        if (arg == "-XstartOnFirstThread") continue;
#endif
        jvm.push_back(std::move(arg));
    }

    const std::uint32_t heap = request.memory_mb;
    // The initial heap is a quarter of the memory, held between 512 and 2048 MB; the maximum is at
    // least 1024 MB. 4096 gives 1024 and 4096, and 1000 gives 512 and 1024. The initial size thus
    // never exceeds the maximum, which Java would refuse.
    jvm.push_back("-Xms" + std::to_string(std::clamp<std::uint32_t>(heap / 4, 512, 2048)) + "M");
    jvm.push_back("-Xmx" + std::to_string(std::max<std::uint32_t>(heap, 1024)) + "M");
    const auto natives = path_text(inputs.natives_dir);
    // Points Java, JNA, LWJGL and Netty at the same natives folder for loading or unpacking their
    // native libraries.
    for (const char* p : {"-Djava.library.path=", "-Djna.tmpdir=",
                          "-Dorg.lwjgl.system.SharedLibraryExtractPath=", "-Dio.netty.native.workdir="})
        jvm.push_back(p + natives);
    jvm.push_back(std::string("-Dminecraft.launcher.brand=") + kLauncherName);
    jvm.push_back(std::string("-Dminecraft.launcher.version=") + kLauncherVersion);
    jvm.push_back(std::string("-Dskerryclient.hud=") + (request.companion ? "true" : "false"));
    if (request.webosr_runtime_dir) {
        // Grants native access to code on the class path, which belongs to Java's unnamed module.
        jvm.push_back("--enable-native-access=ALL-UNNAMED");
        jvm.push_back("-Dskerryclient.webosr.runtime=" + path_text(*request.webosr_runtime_dir));
    }
    if (request.panorama_dir) {
        jvm.push_back("-Dskerryclient.panorama.preload=" + path_text(*request.panorama_dir));
        jvm.push_back("-Dskerryclient.panorama.launchLocked=true");
    }
    jvm.insert(jvm.end(), request.renderer.jvm_args.begin(), request.renderer.jvm_args.end());

    std::vector<std::string> add_mods;
    // The user's options come after the launcher's heap sizes, so an -Xmx given here takes effect,
    // as Java uses the last one.
    if (!blank(request.extra_jvm_args)) {
        constexpr std::string_view kAddMods = "-Dfabric.addMods=";
        for (auto& piece : split_legacy_arguments(request.extra_jvm_args)) {
            // A system property holds one value, so a second -Dfabric.addMods would replace the
            // first. The user's paths are therefore taken out and joined with the launcher's:
            // a.jar from the user and b.jar from the request give "-Dfabric.addMods=a.jar:b.jar".
            if (piece.starts_with(kAddMods)) {
                auto rest = piece.substr(kAddMods.size());
                if (!blank(rest)) add_mods.push_back(rest);
            } else {
                jvm.push_back(std::move(piece));
            }
        }
    }
    // The request's extra JARs are added only for Fabric, while paths from the user's own option
    // are kept with any loader.
    if (text::ascii_lower(request.profile.mod_loader) == "fabric")
        for (const auto& jar : request.extra_mod_jars) add_mods.push_back(path_text(jar));
    if (!add_mods.empty()) {
        std::string joined;
        for (const auto& m : add_mods) joined += (joined.empty() ? "" : ":") + m;
        jvm.push_back("-Dfabric.addMods=" + joined);
    }
    jvm.push_back("-cp");
    jvm.push_back(class_path);

    std::vector<std::string> game;
    if (inputs.version) game = expand_arguments(inputs.version->arguments.game);
    game.insert(game.end(), inputs.loader_game_args.begin(), inputs.loader_game_args.end());
    // The single argument string is a fallback, used only when neither the version's list nor the
    // loader supplied game arguments.
    if (game.empty() && inputs.version && !blank(inputs.version->minecraft_arguments))
        game = split_legacy_arguments(inputs.version->minecraft_arguments);
    // Substituting after the split keeps a value with spaces, such as a game folder named "my
    // games", in one argument.
    for (auto& arg : game) arg = substitute_placeholders(arg, table);
    // Added after substitution, so the address is passed on literally. A port without an address
    // is ignored.
    if (request.server_address && !blank(*request.server_address)) {
        game.push_back("--server");
        game.push_back(std::string(text::trim(*request.server_address)));
        if (request.server_port) {
            game.push_back("--port");
            game.push_back(std::to_string(*request.server_port));
        }
    }

    cmd.program = blank(request.java_path) ? "java" : request.java_path;
    cmd.args = std::move(jvm);
    cmd.args.push_back(inputs.main_class);
    cmd.args.insert(cmd.args.end(), game.begin(), game.end());
    cmd.working_dir = game_folder;

    for (const auto& [name, value] : request.renderer.env) cmd.env.emplace_back(name, value);
    if (request.bridge_env) cmd.env.emplace_back("SKERRYCLIENT_ACCOUNT_BRIDGE", *request.bridge_env);
    if (request.cache_key) cmd.env.emplace_back("SKERRYCLIENT_CACHE_KEY", *request.cache_key);
    // PATH has no way to escape a colon, so a folder containing one would be read as two; PATH is
    // then left alone. Otherwise the runtime's bin folder goes first and wins over programs of the
    // same name.
    if (request.webosr_runtime_dir && request.webosr_runtime_dir->native().find(':') == std::string::npos) {
        std::string path = (*request.webosr_runtime_dir / "bin").native();
        // An empty PATH is not appended, because a trailing colon would add the current folder to
        // the search.
        if (const char* own = std::getenv("PATH"); own && *own) path += std::string(":") + own;
        cmd.env.emplace_back("PATH", path);
    }
    return cmd;
}

// Gathers the secret values first, then replaces them in the finished line, so they are found
// wherever they appear within an argument.
std::string redacted_command_line(const GameCommand& command, const launch::LaunchRequest& request) {
    std::vector<std::string> secrets;
    const auto& token = request.identity.access_token;
    // The token "0" is left out, since replacing it would blot out every zero in the line.
    if (!token.empty() && token != "0") secrets.push_back(token);
    if (request.cache_key && !request.cache_key->empty()) secrets.push_back(*request.cache_key);
    if (request.bridge_env) {
        auto colon = request.bridge_env->find(':');
        // Only the part after the first colon is secret: "1234:abc" yields "abc". Without a colon
        // the whole value is hidden.
        auto bridge_token =
            colon == std::string::npos ? *request.bridge_env : request.bridge_env->substr(colon + 1);
        if (!bridge_token.empty()) secrets.push_back(bridge_token);
    }
    std::string line = command.program;
    for (const auto& a : command.args) line += " " + a;
    for (const auto& s : secrets) {
        // The search resumes 10 characters on, the length of "<redacted>". Otherwise a secret that
        // occurs inside that word, such as "red", would be found again without end.
        for (auto at = line.find(s); at != std::string::npos; at = line.find(s, at + 10))
            line.replace(at, s.size(), "<redacted>");
    }
    return line;
}

Result<process::Child> spawn_game(const launch::LaunchRequest& request, const GameInputs& inputs) {
    auto command = build_game_command(request, inputs);
    std::error_code ec;
    // The folder must exist before the start, as the child uses it as its working directory.
    stdfs::create_directories(command.working_dir, ec);
    if (ec) return fail(Error::os(ec));
    stdfs::create_directories(request.log_file.parent_path(), ec);
    if (ec) return fail(Error::os(ec));
    // Truncating here gives each start an empty log. The descriptor is closed again because the
    // child's output streams are set up from the path, in append mode.
    int fd = ::open(request.log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail("Could not create the Minecraft log", Error::os(errno));
    ::close(fd);

    process::Options options;
    options.working_dir = command.working_dir;
    options.env = command.env;
    options.stdin_ = process::Stdio::null();
    // Both streams append to the one log, as one shared handle would.
    options.stdout_ = process::Stdio::append_to(request.log_file);
    options.stderr_ = process::Stdio::append_to(request.log_file);
    // Logged before the spawn, so the command is on record even when Java cannot be started.
    logging::info("skerryclient_lib::minecraft",
                  "Starting Minecraft: " + redacted_command_line(command, request));
    auto child = process::spawn(command.program, command.args, options);
    if (!child)
        return fail("Minecraft could not be started. Check the Java runtime in SkerryClient settings.",
                    std::move(child.error()));
    return std::move(*child);
}

}  // namespace skerryclient_lib::minecraft

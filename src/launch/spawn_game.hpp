#pragma once
// The game's command line, working folder, environment and output, and its start.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/process.hpp"
#include "base/result.hpp"
#include "launch/arguments.hpp"
#include "launch/launch_records.hpp"
#include "minecraft/version_json.hpp"

namespace skerryclient_lib::minecraft {

namespace stdfs = std::filesystem;

// What the preparation gathered for one start.
struct GameInputs {
    const VersionJson* version = nullptr;
    std::string main_class = {};
    std::vector<stdfs::path> class_path = {};  // libraries in class-path order; the client JAR is added
    stdfs::path natives_dir = {};
    std::vector<std::string> loader_game_args = {};
    std::vector<std::string> loader_jvm_args = {};
};

struct GameCommand {
    std::string program;
    std::vector<std::string> args;  // without the program
    stdfs::path working_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;  // changes over the launcher's own
};

PlaceholderTable launch_placeholders(const launch::LaunchRequest& request, const GameInputs& inputs,
                                     const std::string& class_path_text);

// The whole command without starting anything.
GameCommand build_game_command(const launch::LaunchRequest& request, const GameInputs& inputs);

// The command line as it may be logged: the access token, the cache key and the bridge token
// are replaced by "<redacted>".
std::string redacted_command_line(const GameCommand& command, const launch::LaunchRequest& request);

// Creates the game folder and the log, then starts Java with standard input on the null device
// and both output streams in the log.
Result<process::Child> spawn_game(const launch::LaunchRequest& request, const GameInputs& inputs);

}  // namespace skerryclient_lib::minecraft

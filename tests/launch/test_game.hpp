#pragma once
// The small stand-in game the launch tests start: compiled once per test process with the JDK,
// installed as the client JAR of a version whose JSON names it as the main class.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "support/scratch_dir.hpp"

namespace skerry_test {

// The JAR's path (built on first use).
inline const std::filesystem::path& test_game_jar() {
    static const std::filesystem::path jar = [] {
        static ScratchDir build;  // lives for the whole process
        auto src = std::string(SKERRY_SOURCE_DIR) + "/tests/launch/game/TestGame.java";
        auto classes = build / "classes";
        std::filesystem::create_directories(classes);
        auto cmd = "javac -d '" + classes.string() + "' '" + src + "' && jar cf '" +
                   (build / "game.jar").string() + "' -C '" + classes.string() + "' .";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("could not build the test game");
        return build / "game.jar";
    }();
    return jar;
}

// Writes `bytes` to `path`, parents created.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string sha1_of_file(const std::filesystem::path& p) {
    return skerryclient_lib::digest::sha1_hex(read_file(p));
}

// Installs version `id` into `game_dir` with the test game as its client and an empty asset index,
// so a launch needs no network. `extra` members are merged over the version JSON.
inline nlohmann::json install_test_version(const std::filesystem::path& game_dir, const std::string& id,
                                           const nlohmann::json& extra = nlohmann::json::object()) {
    namespace fs = std::filesystem;
    auto dir = game_dir / "versions" / id;
    fs::create_directories(dir);
    fs::copy_file(test_game_jar(), dir / (id + ".jar"), fs::copy_options::overwrite_existing);
    std::string index = R"({"objects":{}})";
    fs::create_directories(game_dir / "assets/indexes");
    std::ofstream(game_dir / "assets/indexes/test-index.json") << index;
    nlohmann::json version = {
        {"id", id},
        {"mainClass", "TestGame"},
        {"assetIndex",
         {{"id", "test-index"},
          {"sha1", skerryclient_lib::digest::sha1_hex(index)},
          {"size", index.size()},
          {"url", "https://127.0.0.1:9/index.json"}}},
        {"downloads",
         {{"client",
           {{"url", "https://127.0.0.1:9/client.jar"},
            {"sha1", sha1_of_file(dir / (id + ".jar"))},
            {"size", fs::file_size(dir / (id + ".jar"))}}}}},
        {"libraries", nlohmann::json::array()},
        {"arguments",
         {{"game",
           {"--username",
            "${auth_player_name}",
            "--version",
            "${version_name}",
            "--gameDir",
            "${game_directory}",
            "--assetsDir",
            "${assets_root}",
            "--assetIndex",
            "${assets_index_name}",
            "--uuid",
            "${auth_uuid}",
            "--accessToken",
            "${auth_access_token}",
            "--clientId",
            "${clientid}",
            "--xuid",
            "${auth_xuid}",
            "--userType",
            "${user_type}",
            "--versionType",
            "${version_type}",
            {{"rules", {{{"action", "allow"}, {"features", {{"is_demo_user", true}}}}}},
             {"value", "--demo"}}}},
          {"jvm",
           {{{"rules", {{{"action", "allow"}, {"os", {{"name", "osx"}}}}}},
             {"value", {"-XstartOnFirstThread"}}},
            {{"rules", {{{"action", "allow"}, {"os", {{"name", "windows"}}}}}}, {"value", "-Dwin=1"}},
            "-Djava.library.path=${natives_directory}",
            "-Xmx9G",
            "-Dlauncher=${launcher_name}",
            "-cp",
            "${classpath}"}}}},
    };
    version.merge_patch(extra);
    std::ofstream(dir / (id + ".json")) << version.dump(2);
    return version;
}

// The record the test game wrote: "arg" values in order, and "env" and "prop" maps.
struct GameRecord {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::map<std::string, std::string> props;
    std::string cwd;
    bool found = false;
};

inline GameRecord read_game_record(const std::filesystem::path& game_folder) {
    GameRecord r;
    std::ifstream in(game_folder / "testgame-record.txt");
    std::string line;
    while (std::getline(in, line)) {
        r.found = true;
        auto tab = line.find('\t');
        auto kind = line.substr(0, tab);
        auto value = line.substr(tab + 1);
        if (kind == "arg")
            r.args.push_back(value);
        else if (kind == "cwd")
            r.cwd = value;
        else if (kind == "env" || kind == "prop") {
            auto eq = value.find('=');
            (kind == "env" ? r.env : r.props)[value.substr(0, eq)] = value.substr(eq + 1);
        }
    }
    return r;
}

}  // namespace skerry_test

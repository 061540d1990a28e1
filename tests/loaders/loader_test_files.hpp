#pragma once
// Fixture documents and folder helpers shared by the loader suites.
#include <sys/time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef SKERRY_FIXTURES_DIR
#error "SKERRY_FIXTURES_DIR is set by the test kit"
#endif

namespace skerry_test::loaders {

inline std::string fixture_path(const std::string& name) {
    return std::string(SKERRY_FIXTURES_DIR) + "/loaders/" + name;
}

inline std::string read_fixture(const std::string& name) {
    std::ifstream in(fixture_path(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// versions/{name}/{name}.json with the given text (an empty profile object by default).
inline std::filesystem::path add_version_folder(const std::filesystem::path& game_dir,
                                                const std::string& name, const std::string& profile = "{}") {
    auto file = game_dir / "versions" / name / (name + ".json");
    write_bytes(file, profile);
    return file.parent_path();
}

// Sets a folder's modification time to `seconds` after the epoch.
inline void set_mtime(const std::filesystem::path& path, long seconds) {
    timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimes(path.c_str(), times);
}

}  // namespace skerry_test::loaders

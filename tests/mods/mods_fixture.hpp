/*
 * Gives mod tests a scratch launcher home and short helpers to create profiles, records and jars
 * and to read them back. ModsHome builds its paths under a "root" folder of the scratch directory,
 * and the path helpers derive a profile's files from its id through the real game_dir. Transfer
 * state is shared by the whole process, so it is reset both before and after each test. A fixture
 * that overrides SetUp must call this one before it uses the paths.
 */
#pragma once
// A fresh launcher home per test, profiles made through the real store, and small helpers for
// records and jars.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/file_read.hpp"
#include "base/json.hpp"
#include "core/paths.hpp"
#include "core/profiles.hpp"
#include "mods/mod_paths.hpp"
#include "support/scratch_dir.hpp"
#include "transfer/transfer_control.hpp"

namespace mods_test {

namespace stdfs = std::filesystem;
using skerryclient_lib::Json;

// A file that is missing or cannot be read gives an empty string, so a comparison fails in the
// test instead of throwing.
inline std::string read_text(const stdfs::path& p) {
    return skerryclient_lib::read_whole_file(p).value_or(std::string());
}

// Exceptions are off: missing or malformed JSON yields a discarded value, not a throw.
inline Json read_json_file(const stdfs::path& p) {
    return Json::parse(read_text(p), nullptr, false);
}

inline Json fixture_json(const std::string& name) {
    return read_json_file(stdfs::path(SKERRY_FIXTURES_DIR) / "mods" / name);
}

class ModsHome : public ::testing::Test {
  protected:
    void SetUp() override {
        paths = skerryclient_lib::paths::AppPaths::for_root(home.path() / "root");
        ASSERT_TRUE(paths.ensure());
        skerryclient_lib::transfer_control::reset();
    }
    void TearDown() override { skerryclient_lib::transfer_control::reset(); }

    // A failed creation is reported with its error chain and yields an empty id, without stopping
    // the test.
    std::string make_profile(const std::string& name = "Test", const std::string& version = "1.21.1",
                             const std::string& loader = "fabric",
                             std::optional<std::string> preset = std::nullopt) {
        skerryclient_lib::profiles::NewProfile p;
        p.name = name;
        p.version = version;
        p.java_path = "java";
        p.memory = 2048;
        p.mod_loader = loader;
        p.mod_preset = preset;
        auto made = skerryclient_lib::profiles::create(paths, p);
        EXPECT_TRUE(made) << (made ? "" : made.error().chain());
        return made ? made->id : std::string();
    }

    stdfs::path game(const std::string& id) const { return skerryclient_lib::mods::game_dir(paths, id); }
    stdfs::path mods(const std::string& id) const { return game(id) / "mods"; }
    stdfs::path record(const std::string& id) const { return game(id) / ".skerryclient-managed-mods.json"; }

    void write_record(const std::string& id, const Json& value) {
        // An output stream does not create parent folders, and a new profile may not have its game
        // folder yet.
        stdfs::create_directories(game(id));
        std::ofstream(record(id)) << value.dump(2);
    }
    void write_mod(const std::string& id, const std::string& name, const std::string& bytes) {
        stdfs::create_directories(mods(id));
        // Binary mode keeps the bytes as given, so digests and sizes computed from the string
        // still match the file.
        std::ofstream(mods(id) / name, std::ios::binary) << bytes;
    }

    skerry_test::ScratchDir home;
    skerryclient_lib::paths::AppPaths paths;
};

}  // namespace mods_test

/*
 * Gives a test its own launcher home by pointing the environment at a scratch folder and deriving
 * the launcher's paths from it. The order of the fixture's members matters: the folder comes
 * first, then the variables, then the paths, and destruction in reverse restores the variables
 * before the folder's object goes.
 */
#pragma once
// A fresh launcher home per test: HOME and XDG_DATA_HOME point into a temporary folder for the
// test's lifetime, so nothing touches the developer's own files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/paths.hpp"
#include "support/scratch_dir.hpp"

namespace core_test {

namespace stdfs = std::filesystem;

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied because setenv may invalidate the pointer that getenv returned.
        // An unset variable leaves old_ empty, and the destructor then unsets it again.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, at the wrong moment.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Held as a bare pointer, so the name must outlive this object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

// A file that cannot be opened reads as "", the same as an empty one.
inline std::string read_file(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_file(const stdfs::path& p, const std::string& content) {
    stdfs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

class TempHome : public ::testing::Test {
protected:
    skerry_test::ScratchDir scratch;
    stdfs::path home = scratch.path();
    ScopedEnv home_env{"HOME", home.string()};
    ScopedEnv xdg_env{"XDG_DATA_HOME", (home / "data").string()};
    // The launcher root that discovery resolves to.
    stdfs::path root = home / "data" / "SkerryClient";
    stdfs::path data = root / ".skerryclient";

    skerryclient_lib::paths::AppPaths tree() {
        auto paths = skerryclient_lib::paths::AppPaths::for_root(root);
        EXPECT_TRUE(paths.ensure());
        return paths;
    }
};

}  // namespace core_test

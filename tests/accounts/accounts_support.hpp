#pragma once
// Shared set-up of the accounts suites: a fresh launcher tree and the PNG fixtures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/paths.hpp"
#include "support/scratch_dir.hpp"

namespace accounts_test {

inline std::string fixture(const std::string& name) {
    return skerry_test::read_file(std::filesystem::path(SKERRY_FIXTURES_DIR) / "accounts" / name);
}

// The file mode bits (permissions only).
inline unsigned mode_of(const std::filesystem::path& path) {
    std::error_code ec;
    return static_cast<unsigned>(std::filesystem::status(path, ec).permissions()) & 0777u;
}

struct LauncherHome {
    LauncherHome() {
        paths = skerryclient_lib::paths::AppPaths::for_root(dir.path() / "root");
        EXPECT_TRUE(paths.ensure());
    }
    skerry_test::ScratchDir dir;
    skerryclient_lib::paths::AppPaths paths;
};

}  // namespace accounts_test

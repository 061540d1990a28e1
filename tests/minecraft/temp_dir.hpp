/*
 * Ties a folder under the system's temp directory to the lifetime of a TempDir object, and adds
 * helpers that write and read whole files in binary mode.
 */
#pragma once
// A fresh folder per test, removed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace skerry_test::minecraft {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> n{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id separates test processes and the counter separates several objects within
        // one test. Outside a running test info is null and "x" is used.
        std::string name = std::string("skerry-mc-") + (info ? info->name() : "x") + "-" + std::to_string(::getpid()) +
                           "-" + std::to_string(n++);
        // Parameterised tests have names such as Resolves/3, whose slash would otherwise create a
        // nested folder.
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::temp_directory_path() / name;
        // Process ids are reused, so a folder left by an earlier run is cleared first.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code form does not throw on a failed removal; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A file that cannot be opened reads as an empty string.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace skerry_test::minecraft

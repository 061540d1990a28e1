#pragma once
// The file test over many files at once: hashing is the slow part of a cold check, and the stamp
// store lets several threads hash side by side.
#include <cstdint>
#include <string>
#include <vector>

namespace skerryclient_lib::minecraft {

struct FileCheck {
    std::string path;  // native form: thousands of these are checked, rarely shown
    std::string digest;
    std::uint64_t size{0};
};

// verify_file of each entry, answers in the entries' order.
std::vector<bool> verify_files(const std::vector<FileCheck>& checks);

}  // namespace skerryclient_lib::minecraft

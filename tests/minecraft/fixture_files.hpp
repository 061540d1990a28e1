/*
 * Finds fixture files under the folder given by SKERRY_FIXTURES_DIR and reads them whole, in
 * binary mode so that the bytes stay unchanged.
 */
#pragma once
// Reading the area's fixture documents.
#include <fstream>
#include <sstream>
#include <string>

#ifndef SKERRY_FIXTURES_DIR
#error "SKERRY_FIXTURES_DIR is set by the test kit"
#endif

namespace skerry_test::minecraft {

inline std::string fixture_path(const std::string& relative) {
    return std::string(SKERRY_FIXTURES_DIR) + "/minecraft/" + relative;
}

inline std::string read_fixture(const std::string& relative) {
    // A file that cannot be opened gives an empty string and no error.
    std::ifstream in(fixture_path(relative), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace skerry_test::minecraft

#pragma once
// Reads an NBT file with the tests' own Python reader (tests/launch/nbt_dump.py), independent of
// the launcher's, and returns its JSON description.
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace skerry_test {

inline nlohmann::json independent_nbt_dump(const std::filesystem::path& file) {
    std::string cmd = "python3 '" SKERRY_SOURCE_DIR "/tests/launch/nbt_dump.py' '" + file.string() + "' 2>&1";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (::pclose(p) != 0) return {{"error", out}};
    }
    return nlohmann::json::parse(out, nullptr, false);
}

// The tags of a dumped compound by name (first of each name).
inline nlohmann::json named(const nlohmann::json& compound_value, const std::string& name) {
    for (const auto& entry : compound_value)
        if (entry[0] == name) return entry[1];
    return nullptr;
}

}  // namespace skerry_test

#pragma once
// A synthetic game version shaped like a real one, written to disk for the fake server to serve.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench_install {

struct SyntheticVersion {
    std::string id;
    std::filesystem::path served;  // served at "/" of the fake
    std::vector<std::string> url_paths;  // every file the install fetches (version JSON excluded)
    std::uint64_t total_bytes{0};
    std::size_t assets{0};
    std::size_t libraries{0};
    std::uint64_t index_bytes{0};
};

// `assets` objects with a spread of sizes, `libraries` JARs and a client JAR, deterministic.
SyntheticVersion write_synthetic_version(const std::filesystem::path& dir, std::size_t assets, std::size_t libraries);

}  // namespace bench_install

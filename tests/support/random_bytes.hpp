#pragma once
// Bytes that neither compress nor repeat, the same for the same seed: files of a given size for
// downloads that must not fit in a connection's buffers or a zip's compression.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace skerry_test {

inline std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(out.data() + i, &v, std::min<std::size_t>(8, size - i));
    }
    return out;
}

}  // namespace skerry_test

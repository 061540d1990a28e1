#pragma once
// Message digests over OpenSSL EVP, written as lower-case hex. File digests stream through a large
// buffer because verifying thousands of game files sits on the install path.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace skerryclient_lib::digest {

namespace stdfs = std::filesystem;

enum class Algorithm { md5, sha1, sha256, sha512 };

using Bytes = std::vector<std::uint8_t>;

// Lower-case hex of raw bytes.
std::string to_hex(std::span<const std::uint8_t> bytes);

Bytes of_bytes(Algorithm algorithm, std::string_view data);
std::string hex_of_bytes(Algorithm algorithm, std::string_view data);

inline std::string md5_hex(std::string_view data) { return hex_of_bytes(Algorithm::md5, data); }
inline std::string sha1_hex(std::string_view data) { return hex_of_bytes(Algorithm::sha1, data); }
inline std::string sha256_hex(std::string_view data) { return hex_of_bytes(Algorithm::sha256, data); }
inline std::string sha512_hex(std::string_view data) { return hex_of_bytes(Algorithm::sha512, data); }

// Digest of a whole file, read in large blocks. Errors carry the path.
Result<std::string> hex_of_file(Algorithm algorithm, const stdfs::path& path);

inline Result<std::string> sha1_file(const stdfs::path& path) { return hex_of_file(Algorithm::sha1, path); }
inline Result<std::string> sha256_file(const stdfs::path& path) { return hex_of_file(Algorithm::sha256, path); }
inline Result<std::string> sha512_file(const stdfs::path& path) { return hex_of_file(Algorithm::sha512, path); }

// Incremental digest for data that arrives in blocks (downloads). Move-only.
class Hasher {
public:
    explicit Hasher(Algorithm algorithm);
    ~Hasher();
    Hasher(Hasher&&) noexcept;
    Hasher& operator=(Hasher&&) noexcept;
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void update(std::string_view data);
    void update(std::span<const std::uint8_t> data);

    // Ends the digest; the hasher starts over afterwards.
    Bytes finish();
    std::string finish_hex();

    Algorithm algorithm() const { return algorithm_; }

private:
    struct State;
    Algorithm algorithm_;
    std::unique_ptr<State> state_;
};

}  // namespace skerryclient_lib::digest

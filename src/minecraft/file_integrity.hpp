#pragma once
// Does a file have the expected size and digest? Files already proved are remembered by size and
// modification time, so an unchanged file is trusted on one metadata call. Stamp files carry the
// memory from one run to the next.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace skerryclient_lib::file_integrity {

namespace stdfs = std::filesystem;

struct Stamp {
    std::uint64_t size{0};
    // Nanoseconds since the Unix epoch (0 before it). 64 bits last until the year 2554.
    std::uint64_t modified{0};
    std::string digest;  // lower-case hex
};

// Merges a stamp file into the store, once per path per run; a missing or malformed file adds nothing.
void load_stamps(const stdfs::path& stamp_file);
// Writes the whole store to the stamp file through "{stem}.tmp"; failures are dropped.
void save(const stdfs::path& stamp_file);
// True when the file is a non-empty regular file of the expected size (0: any) whose digest
// (SHA-1 for 40 hex digits, SHA-256 for 64, SHA-512 for 128; case ignored) matches. An empty
// expected digest only checks the file. Never fails: every problem reads as false.
bool verify_file(const stdfs::path& path, std::string_view expected_digest, std::uint64_t expected_size);
// The same for a path held as its native string (spares building a path object per file).
bool verify_file_native(const std::string& path, std::string_view expected_digest, std::uint64_t expected_size);

// True when verify_file would answer true without reading the file: its size fits and, for an
// expected digest, the store's stamp for it still matches its size and modification time.
bool verified_without_reading(const stdfs::path& path, std::string_view expected_digest, std::uint64_t expected_size);

// The store's stamp for a path, if any (for tests and diagnostics).
std::optional<Stamp> stamp_for(const stdfs::path& path);

}  // namespace skerryclient_lib::file_integrity

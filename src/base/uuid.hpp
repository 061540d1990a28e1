#pragma once
// UUIDs: random version 4, text forms and parsing.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::uuid {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // Random, from the system's cryptographic generator. When the system gives no random bytes it
    // throws std::runtime_error("could not retrieve random bytes for uuid: <reason>"): ids and
    // secrets made from it must never be predictable, and a command body that meets it ends as a
    // failed task.
    static Uuid new_v4();
    // Name-based: the 16 bytes of an MD5 digest with the version set to 3 and the RFC 4122 variant.
    static Uuid from_md5_bytes(std::array<std::uint8_t, 16> md5);
    // The hyphenated (36 characters) or simple (32 hex digits) form, any letter case.
    static Result<Uuid> parse(std::string_view text);

    std::string hyphenated() const;  // lower case, 8-4-4-4-12
    std::string simple() const;      // lower case, 32 hex digits
    int version() const { return bytes[6] >> 4; }

    bool operator==(const Uuid&) const = default;
};

// Fills the bytes with random ones, or says why it could not.
using EntropySource = Result<void> (*)(std::span<std::uint8_t> out);
// The system's generator (OpenSSL, then the kernel).
Result<void> system_entropy(std::span<std::uint8_t> out);
// Replaces the source new_v4 draws from (tests of a failing system); returns the previous one.
EntropySource set_entropy_source(EntropySource source);

}  // namespace skerryclient_lib::uuid

#pragma once
// UUIDs: random version 4, text forms and parsing.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::uuid {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // Random, from the system's cryptographic generator.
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

}  // namespace skerryclient_lib::uuid

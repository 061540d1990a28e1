#pragma once
// Base64 with the standard and the URL-safe alphabet.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::base64 {

enum class Alphabet { standard, url_safe };
enum class Padding { with, without };

std::string encode(std::string_view bytes, Alphabet alphabet = Alphabet::standard,
                   Padding padding = Padding::with);
std::string encode(std::span<const std::uint8_t> bytes, Alphabet alphabet = Alphabet::standard,
                   Padding padding = Padding::with);

// Padding is optional; characters outside the alphabet, misplaced padding or a length that no
// encoding produces are errors.
Result<std::string> decode(std::string_view text, Alphabet alphabet = Alphabet::standard);

}  // namespace skerryclient_lib::base64

#pragma once
// A stable, pseudonymous machine identifier: it is derived from hardware identifiers and never
// contains them.
#include <string>
#include <string_view>

namespace skerryclient_lib::hardware {

inline constexpr std::string_view kHardwareScheme = "macos-hardware-v1";
inline constexpr std::string_view kMachineScheme = "macos-machine-v1";

// The text without ' ', '-', '.', '/', '_', '{' and '}', so identifiers that differ only in
// punctuation compare equal.
std::string normalize_identifier(std::string_view text);

// URL-safe unpadded Base64 of SHA-256("SkerryClient device identity" NUL scheme NUL value):
// always 43 characters.
std::string device_identity_digest(std::string_view scheme, std::string_view value);

}  // namespace skerryclient_lib::hardware

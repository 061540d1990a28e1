#pragma once
// The gate of every skin the launcher uploads, stores, stages or loads, and the small text rules
// shared by the skin operations.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/url.hpp"

namespace skerryclient_lib::skin {

inline constexpr std::size_t kMaxSkinBytes = 262'144;
inline constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";

// Size, signature, a decodable image, exactly 64x64 pixels, checked in that order. The
// dimensions are read from the header before anything is decoded.
Result<void> validate_skin_png(std::string_view bytes);

// "classic" or "slim" for the skin upload: trimmed, any ASCII case; "steve" and "wide" are
// classic, "alex" is slim; anything else is refused.
Result<std::string> upload_variant(std::string_view given);

// The stored variant: exactly "slim" or "alex" in any ASCII case is slim, anything else classic.
std::string stored_variant(std::string_view given);

// Standard Base64 with its "=" padding required.
Result<std::string> decode_padded_base64(std::string_view text);

// "data:image/png;base64," and the bytes in standard Base64.
std::string png_data_url(std::string_view bytes);

// A text that is "http://" + the official texture host + "/" + more becomes "https://...".
std::string upgrade_texture_url(const std::string& url);

// An https URL on the official skin texture host (its configured host or its real one; the port
// and path are not looked at).
bool is_official_texture_url(const url::Url& parsed);
// Where to fetch such a URL: a real-host URL goes to the configured host.
std::string texture_fetch_url(const url::Url& parsed);

}  // namespace skerryclient_lib::skin

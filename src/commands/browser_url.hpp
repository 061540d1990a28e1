#pragma once
// The web links the launcher hands to the browser: absolute http(s) URLs only, normalised.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::commands {

// The normalised URL (scheme and host in lower case, an empty path as "/"); fails with the
// parser's text for a URL that does not parse or has no scheme, and with
// "Only HTTP(S) links can be opened" for any other scheme.
Result<std::string> browser_url(std::string_view text);

}  // namespace skerryclient_lib::commands

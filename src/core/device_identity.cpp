#include "core/device_identity.hpp"

#include "base/base64.hpp"
#include "base/digest.hpp"

namespace skerryclient_lib::hardware {

namespace {
constexpr std::string_view kDomainPrefix = "SkerryClient device identity";
}

std::string normalize_identifier(std::string_view text) {
    // Every dropped character is ASCII, so a byte walk keeps multi-byte characters intact.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case ' ': case '-': case '.': case '/': case '_': case '{': case '}': break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string device_identity_digest(std::string_view scheme, std::string_view value) {
    std::string input;
    input.reserve(kDomainPrefix.size() + scheme.size() + value.size() + 2);
    input.append(kDomainPrefix);
    input.push_back('\0');
    input.append(scheme);
    input.push_back('\0');
    input.append(value);
    const digest::Bytes hash = digest::of_bytes(digest::Algorithm::sha256, input);
    return base64::encode(hash, base64::Alphabet::url_safe, base64::Padding::without);
}

}  // namespace skerryclient_lib::hardware

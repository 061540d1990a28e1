#include "base/url.hpp"

#include <curl/curl.h>

#include <memory>

#include "base/text.hpp"

namespace skerryclient_lib::url {
namespace {

struct HandleFree {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using Handle = std::unique_ptr<CURLU, HandleFree>;

// One part of a parsed URL, or empty when the URL has none.
std::string part(CURLU* h, CURLUPart which, unsigned flags = 0) {
    char* out = nullptr;
    if (curl_url_get(h, which, &out, flags) != CURLUE_OK || !out) return {};
    std::string s(out);
    curl_free(out);
    return s;
}

Result<Url> extract(CURLU* h) {
    Url u;
    u.scheme = text::ascii_lower(part(h, CURLUPART_SCHEME));
    u.host = text::ascii_lower(part(h, CURLUPART_HOST));
    u.port = part(h, CURLUPART_PORT);
    u.path = part(h, CURLUPART_PATH);
    if (u.path.empty()) u.path = "/";
    u.query = part(h, CURLUPART_QUERY);
    // Host names compare and serialise in lower case, as browsers write them.
    if (!u.host.empty()) curl_url_set(h, CURLUPART_HOST, u.host.c_str(), 0);
    u.text = part(h, CURLUPART_URL);
    if (u.scheme.empty() || u.text.empty()) return fail("URL has no scheme");
    return u;
}

Result<void> set_url(CURLU* h, std::string_view text) {
    const std::string s(text);
    // Non-default schemes are allowed so that callers can give their own message for them.
    const CURLUcode rc = curl_url_set(h, CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
    return {};
}

}  // namespace

std::string Url::effective_port() const {
    if (!port.empty()) return port;
    if (scheme == "https") return "443";
    if (scheme == "http") return "80";
    return {};
}

std::string Url::origin() const {
    std::string out = scheme + "://" + host;
    const bool default_port = (scheme == "https" && port == "443") || (scheme == "http" && port == "80");
    if (!port.empty() && !default_port) out += ":" + port;
    return out;
}

Result<Url> parse(std::string_view text) {
    Handle h(curl_url());
    if (!h) return fail("out of memory");
    SKERRY_CHECK(set_url(h.get(), text));
    return extract(h.get());
}

Result<Url> resolve(std::string_view base, std::string_view reference) {
    Handle h(curl_url());
    if (!h) return fail("out of memory");
    SKERRY_CHECK(set_url(h.get(), base));
    // Setting a URL on a handle that holds one resolves it as a reference against it.
    SKERRY_CHECK(set_url(h.get(), reference));
    return extract(h.get());
}

bool same_origin(const Url& a, const Url& b) {
    return a.scheme == b.scheme && a.host == b.host && a.effective_port() == b.effective_port();
}

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    // Dotted IPv4 with a first octet of 127; the parser has already normalised the address.
    if (!host.starts_with("127.")) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    return dots == 3;
}

bool is_https_or_loopback(const Url& url) {
    return url.scheme == "https" || (url.scheme == "http" && is_loopback_host(url.host));
}

}  // namespace skerryclient_lib::url

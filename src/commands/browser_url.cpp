#include "commands/browser_url.hpp"

#include <curl/curl.h>
#include <memory>

#include "base/text.hpp"

namespace skerryclient_lib::commands {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) { return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

std::string_view trim_controls(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
    return s;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct TextDeleter {
    void operator()(char* p) const { curl_free(p); }
};

}  // namespace

Result<std::string> browser_url(std::string_view raw) {
    auto text = trim_controls(raw);
    std::size_t colon = 0;
    while (colon < text.size() && is_scheme_char(text[colon]) && (colon > 0 || is_alpha(text[colon]))) ++colon;
    if (colon == 0 || colon >= text.size() || text[colon] != ':') return fail("relative URL without a base");
    const auto scheme = text::ascii_lower(text.substr(0, colon));
    if (scheme != "http" && scheme != "https") return fail("Only HTTP(S) links can be opened");

    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return fail("out of memory");
    const std::string input(text);
    if (auto rc = curl_url_set(url.get(), CURLUPART_URL, input.c_str(), 0); rc != CURLUE_OK)
        return fail(curl_url_strerror(rc));
    char* host = nullptr;
    if (auto rc = curl_url_get(url.get(), CURLUPART_HOST, &host, 0); rc != CURLUE_OK) return fail(curl_url_strerror(rc));
    std::unique_ptr<char, TextDeleter> host_owner(host);
    const auto lower_host = text::ascii_lower(host);
    if (auto rc = curl_url_set(url.get(), CURLUPART_HOST, lower_host.c_str(), 0); rc != CURLUE_OK)
        return fail(curl_url_strerror(rc));
    char* out = nullptr;
    if (auto rc = curl_url_get(url.get(), CURLUPART_URL, &out, 0); rc != CURLUE_OK) return fail(curl_url_strerror(rc));
    std::unique_ptr<char, TextDeleter> out_owner(out);
    return std::string(out);
}

}  // namespace skerryclient_lib::commands

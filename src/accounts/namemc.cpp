#include "accounts/namemc.hpp"

#include <poll.h>
#include <unistd.h>

#include <set>

#include "accounts/png_image.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "config/endpoints.hpp"

namespace skerryclient_lib::commands {

namespace {

constexpr const char* kPageAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr const char* kImageAccept = "image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8";
constexpr const char* kLanguage = "en-US,en;q=0.9";
// Pages and images from the site are small; nothing past this is kept.
constexpr std::size_t kMaxBody = 8 * 1024 * 1024;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<std::string> get_capped(http::Client& client, const http::Request& request) {
    std::string body;
    bool over = false;
    auto response = client.stream(request, [&](std::string_view block) -> Result<void> {
        if (body.size() + block.size() > kMaxBody) {
            over = true;
            return fail("too large");
        }
        body.append(block);
        return {};
    });
    if (!response || over || response->status >= 400) return std::nullopt;
    return body;
}

http::Request get(std::string url, http::Headers headers) {
    http::Request request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    return request;
}

bool is_accepted_skin(const std::string& bytes) {
    const auto size = png::header_size(bytes);
    if (!size || size->width != 64 || (size->height != 32 && size->height != 64)) return false;
    return png::decode_rgba(bytes, 64, 64).has_value();
}

// Runs one program with a cap on what it may write; nothing when it fails or writes nothing.
std::optional<std::string> run_capped(const std::string& program, const std::vector<std::string>& args) {
    process::Options options;
    options.stdout_ = process::Stdio::pipe();
    options.stderr_ = process::Stdio::null();
    options.stdin_ = process::Stdio::null();
    auto child = process::spawn(program, args, options);
    if (!child) return std::nullopt;
    std::string out;
    bool over = false;
    for (;;) {
        auto piece = child->stdout_pipe.read_some();
        if (!piece || piece->empty()) break;
        out += *piece;
        if (out.size() > kMaxBody) {
            over = true;
            break;
        }
    }
    if (over) {
        (void)child->kill();
        return std::nullopt;
    }
    // curl's own --max-time ends it; the limit here only guards against one that hangs.
    auto status = child->wait_for(std::chrono::seconds(40));
    if (!status || !*status) {
        (void)child->kill();
        return std::nullopt;
    }
    if (!(*status)->success() || out.empty()) return std::nullopt;
    return out;
}

std::string origin_of(const std::string& base) {
    auto parsed = url::parse(base);
    return parsed ? parsed->origin() : base;
}

}  // namespace

Result<http::Client> build_namemc_client(std::chrono::milliseconds total_timeout) {
    http::ClientOptions options;
    options.user_agent = kBrowserUserAgent;
    options.connect_timeout = std::chrono::seconds(8);
    options.total_timeout = total_timeout;
    options.max_redirects = 8;
    return http::Client(options);
}

bool is_namemc_skin_id(std::string_view id) {
    if (id.size() != 16) return false;
    for (char c : id)
        if (!is_hex(c)) return false;
    return true;
}

std::vector<std::string> curl_arguments(const std::string& url, const std::optional<std::string>& referer) {
    std::vector<std::string> args{"--location", "--fail", "--silent", "--show-error", "--compressed", "--retry", "2",
                                  "--connect-timeout", "8", "--max-time", "25", "--user-agent", kBrowserUserAgent,
                                  "--header", std::string("Accept-Language: ") + kLanguage, "--header",
                                  "Cache-Control: no-cache"};
    if (referer) {
        args.push_back("--referer");
        args.push_back(*referer);
    }
    args.push_back(url);
    return args;
}

std::optional<std::string> curl_fetch(const std::string& url, const std::optional<std::string>& referer) {
    // The URL is one argument of its own; curl never sees a shell. The tests' CA is trusted the
    // same way the HTTP client trusts it.
    auto args = curl_arguments(url, referer);
    if (const std::string ca = endpoints::ca_file(); !ca.empty()) args.insert(args.begin(), {"--cacert", ca});
    for (const char* program : {"curl.exe", "curl"})
        if (auto out = run_capped(program, args)) return out;
    return std::nullopt;
}

std::optional<std::string> fetch_namemc_skin_bytes(http::Client& client, const std::string& skin_id) {
    if (!is_namemc_skin_id(skin_id)) return std::nullopt;
    const std::string page = endpoints::url("namemc", "/skin/" + skin_id);
    const std::string texture = endpoints::url("namemcImages", "/i/" + skin_id + ".png");
    (void)get_capped(client, get(page, {{"Accept", kPageAccept}, {"Accept-Language", kLanguage}}));
    auto bytes = get_capped(client, get(texture, {{"Accept", kImageAccept},
                                                  {"Accept-Language", kLanguage},
                                                  {"Referer", page},
                                                  {"Origin", origin_of(endpoints::base("namemc"))},
                                                  {"Sec-Fetch-Dest", "image"},
                                                  {"Sec-Fetch-Mode", "no-cors"},
                                                  {"Sec-Fetch-Site", "same-site"}}));
    if (bytes && is_accepted_skin(*bytes)) return bytes;
    auto fallback = curl_fetch(texture, page);
    if (fallback && is_accepted_skin(*fallback)) return fallback;
    return std::nullopt;
}

std::optional<std::string> fetch_browser_text_with_fallback(http::Client& client, const std::string& url) {
    auto text = get_capped(client, get(url, {{"Accept", kPageAccept}, {"Accept-Language", kLanguage},
                                             {"Cache-Control", "no-cache"}}));
    if (text && text::is_valid_utf8(*text)) return text;
    // The root of the origin being tried.
    auto parsed = url::parse(url);
    auto fallback = curl_fetch(url, parsed ? std::optional(parsed->origin() + "/") : std::nullopt);
    if (fallback && text::is_valid_utf8(*fallback)) return fallback;
    return std::nullopt;
}

Result<Json> namemc_trending_skins() {
    SKERRY_TRY(client, build_namemc_client(std::chrono::seconds(22)));
    std::optional<std::string> page;
    for (const char* role : {"namemc", "namemcWww", "namemcEnglish"}) {
        page = fetch_browser_text_with_fallback(client, endpoints::url(role, "/minecraft-skins/trending/weekly"));
        if (page) break;
    }
    if (!page) return fail("Could not load NameMC weekly trending skins");

    // "/skin/" and 16 hex digits, match after match: a linear scan, no regex engine on the page.
    std::vector<std::string> ids;
    std::set<std::string> seen;
    const std::string_view text = *page;
    for (std::size_t at = text.find("/skin/"); at != std::string_view::npos && ids.size() < 64;) {
        const std::size_t start = at + 6;
        std::size_t n = 0;
        while (n < 16 && start + n < text.size() && is_hex(text[start + n])) ++n;
        if (n == 16) {
            std::string id = text::ascii_lower(text.substr(start, 16));
            if (seen.insert(id).second) ids.push_back(std::move(id));
            at = text.find("/skin/", start + 16);
        } else {
            at = text.find("/skin/", start);
        }
    }
    if (ids.empty()) return fail("NameMC returned no weekly skin ids");

    Json records = Json::array();
    for (std::size_t i = 0; i < ids.size() && i < 32; ++i) {
        const std::string& id = ids[i];
        const std::string texture = endpoints::url("namemcImages", "/i/" + id + ".png");
        records.push_back({{"id", id},
                           {"name", ""},
                           {"texture", texture},
                           {"variant", "classic"},
                           {"sourceUrl", endpoints::url("namemc", "/skin/" + id)},
                           {"textureSourceUrl", texture},
                           {"previewUrl", endpoints::url("namemcImages", "/3d/skin/body.png") + "?id=" + id +
                                              "&model=classic&theta=30&phi=18&time=90&width=360&height=520"},
                           {"resolved", false}});
    }
    return records;
}

}  // namespace skerryclient_lib::commands

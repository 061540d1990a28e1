#include "launch/bridge_accounts.hpp"

#include <png.h>

#include <cstring>

#include "base/base64.hpp"
#include "base/file_read.hpp"
#include "base/http.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "config/endpoints.hpp"
#include "core/slugify.hpp"
#include "launch/file_write.hpp"

namespace skerryclient_lib::account_bridge {

namespace {

namespace stdfs = std::filesystem;
constexpr std::string_view kDataUrl = "data:image/png;base64,";
constexpr std::string_view kTextureHost = "textures.minecraft.net";
constexpr std::size_t min_skin = 128, max_skin = 262'144;

const Json* member(const Json& v, const char* key) {
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

bool is_type(const Json& account, const char* type) {
    const Json* t = member(account, "type");
    return t && t->is_string() && t->get<std::string>() == type;
}

// "activeSkinUrl" when present (whatever it holds), else "skinUrl".
const Json* skin_member(const Json& account) {
    const Json* profile = member(account, "profile");
    if (!profile) return nullptr;
    if (const Json* a = member(*profile, "activeSkinUrl")) return a;
    return member(*profile, "skinUrl");
}

std::optional<std::string> decode_data_url(std::string_view text) {
    if (!text.starts_with(kDataUrl)) return std::nullopt;
    auto bytes = base64::decode(text.substr(kDataUrl.size()));
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

bool valid_cached_skin(const std::optional<std::string>& bytes) {
    if (!bytes || bytes->size() < min_skin || bytes->size() > max_skin) return false;
    auto size = png_size(*bytes);
    return size && size->first == 64 && size->second == 64;
}

std::optional<std::string> recorded_source(const stdfs::path& note) {
    auto text = read_whole_file(note);
    if (!text) return std::nullopt;
    auto parsed = parse_json(*text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto s = parsed->find("source");
    return s != parsed->end() && s->is_string() ? std::optional(s->get<std::string>()) : std::nullopt;
}

std::optional<std::string> read_opt(const stdfs::path& p) {
    auto r = read_whole_file(p);
    return r ? std::optional(std::move(*r)) : std::nullopt;
}

std::optional<std::string> download_skin(const std::string& address) {
    auto parsed = url::parse(address);
    if (!parsed || parsed->host != kTextureHost || (parsed->scheme != "http" && parsed->scheme != "https"))
        return std::nullopt;
    std::string https = "https://" + std::string(kTextureHost) + parsed->path +
                        (parsed->query.empty() ? "" : "?" + parsed->query);
    http::ClientOptions options;
    options.user_agent = "";
    options.total_timeout = std::chrono::seconds(3);
    http::Client client(options);
    http::Request req;
    req.url = endpoints::rewrite(https);
    req.headers = {{"Cache-Control", "no-cache, no-store, max-age=0"}};
    std::string body;
    auto r = client.stream(
        req,
        [&](std::string_view block) -> Result<void> {
            body.append(block);
            if (body.size() > max_skin + 1) return fail("skin too large");
            return {};
        },
        {},
        [](const http::Response& head) -> Result<void> {
            if (head.status >= 400) return fail("error status");
            return {};
        });
    if (!r || body.size() < min_skin || body.size() > max_skin) return std::nullopt;
    return body;
}

std::string data_url(std::string_view bytes) {
    return std::string(kDataUrl) + base64::encode(bytes);
}

std::optional<std::string> head_from_file(const stdfs::path& file) {
    auto bytes = read_opt(file);
    if (!bytes) return std::nullopt;
    auto image = decode_png(*bytes);
    if (!image) return std::nullopt;
    if (image->width != 8 || image->height != 8) return bytes;
    Rgba big{64, 64, std::string(64 * 64 * 4, '\0')};
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            big.pixels.replace((y * 64 + x) * 4, 4, image->pixels, ((y / 8) * 8 + x / 8) * 4, 4);
    return encode_png(big);
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::string_view b) {
    if (b.size() < 24 || b.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) ||
        b.substr(12, 4) != "IHDR")
        return std::nullopt;
    auto be = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
        return v;
    };
    return std::pair{be(16), be(20)};
}

std::optional<Rgba> decode_png(std::string_view bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    if (image.width == 0 || image.height == 0 || image.width > 8192 || image.height > 8192) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    Rgba out{image.width, image.height, std::string(PNG_IMAGE_SIZE(image), '\0')};
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> encode_png(const Rgba& in) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = in.width;
    image.height = in.height;
    image.format = PNG_FORMAT_RGBA;
    image.flags = PNG_IMAGE_FLAG_FAST;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, in.pixels.data(), 0, nullptr))
        return std::nullopt;
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, in.pixels.data(), 0, nullptr))
        return std::nullopt;
    out.resize(size);
    return out;
}

std::string account_skin_url(const Json& account) {
    const Json* m = skin_member(account);
    if (!m || !m->is_string()) return {};
    std::string u(text::trim(m->get<std::string>()));
    const std::string plain = "http://" + std::string(kTextureHost) + "/";
    if (u.starts_with(plain)) u = "https://" + std::string(kTextureHost) + "/" + u.substr(plain.size());
    return u;
}

std::optional<std::string> render_head_png(std::string_view skin) {
    if (skin.size() > max_reply_skin_bytes) return std::nullopt;
    auto size = png_size(skin);
    if (!size || size->first != 64 || (size->second != 32 && size->second != 64)) return std::nullopt;
    auto image = decode_png(skin);
    if (!image) return std::nullopt;
    auto px = [&](std::uint32_t x, std::uint32_t y) { return (y * image->width + x) * 4; };
    unsigned char head[8][8][4];
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            const auto* f = reinterpret_cast<const unsigned char*>(&image->pixels[px(8 + x, 8 + y)]);
            const auto* h = reinterpret_cast<const unsigned char*>(&image->pixels[px(40 + x, 8 + y)]);
            double ha = h[3] / 255.0, fa = f[3] / 255.0;
            double oa = ha + fa * (1 - ha);
            for (int c = 0; c < 3; ++c) {
                double v = oa > 0 ? (h[c] * ha + f[c] * fa * (1 - ha)) / oa : 0;
                head[y][x][c] = static_cast<unsigned char>(v + 0.5);
            }
            head[y][x][3] = static_cast<unsigned char>(oa * 255 + 0.5);
        }
    }
    Rgba out{64, 64, std::string(64 * 64 * 4, '\0')};
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            std::memcpy(&out.pixels[(y * 64 + x) * 4], head[y / 8][x / 8], 4);
    return encode_png(out);
}

std::optional<std::string> account_skin_bytes(const stdfs::path& cache_dir, const Json& account,
                                              const AccountSources& sources) {
    if (const Json* m = skin_member(account); m && m->is_string()) {
        auto decoded = decode_data_url(m->get<std::string>());
        if (decoded && valid_cached_skin(decoded)) return decoded;
    }
    const Json* id = member(account, "id");
    std::string slug = id && id->is_string() ? slugify(id->get<std::string>()) : std::string();
    auto skin_file = cache_dir / "account-skins" / (slug + ".png");
    if (!slug.empty()) {
        if (is_type(account, "MICROSOFT")) {
            auto url = account_skin_url(account);
            if (!url.empty() && recorded_source(cache_dir / "account-skins" / (slug + ".json")) == url) {
                auto cached = read_opt(skin_file);
                if (valid_cached_skin(cached)) return cached;
            }
        } else {
            auto cached = read_opt(skin_file);
            if (valid_cached_skin(cached)) return cached;
        }
    }
    if (is_type(account, "OFFLINE") && sources.default_skin) {
        auto d = sources.default_skin();
        if (!d.empty()) return d;
    }
    return std::nullopt;
}

void cache_account_skin(const paths::AppPaths& paths, const Json& account, const AccountSources& sources) {
    const Json* id = member(account, "id");
    if (!id || !id->is_string() || id->get<std::string>().empty()) return;
    auto slug = slugify(id->get<std::string>());
    // Two ids that slug to nothing would share one file; such an account gets no cache.
    if (slug.empty()) return;
    const auto skins = paths.cache_dir / "account-skins";
    const auto heads = paths.cache_dir / "account-heads";
    const auto skin_file = skins / (slug + ".png");
    const auto head_file = heads / (slug + ".png");
    const auto url = account_skin_url(account);
    std::error_code ec;

    if (!url.empty() && recorded_source(skins / (slug + ".json")) == url) {
        auto cached = read_opt(skin_file);
        if (valid_cached_skin(cached)) {
            if (stdfs::is_regular_file(head_file, ec)) return;
            if (auto head = render_head_png(*cached)) {
                stdfs::create_directories(heads, ec);
                (void)launch::write_synced(head_file, *head);
            }
            return;
        }
    }
    std::optional<std::string> candidate;
    if (url.starts_with(kDataUrl)) {
        candidate = decode_data_url(url);
        if (!candidate || candidate->size() < min_skin || candidate->size() > max_skin) return;
    } else if (is_type(account, "MICROSOFT")) {
        candidate = download_skin(url);
        if (!candidate) return;
    } else {
        if (!sources.default_skin) return;
        candidate = sources.default_skin();
        if (candidate->empty()) return;
    }
    auto size = png_size(*candidate);
    if (!size || size->first != 64 || size->second != 64) return;
    stdfs::create_directories(skins, ec);
    if (ec || !launch::write_synced(skin_file, *candidate)) return;
    if (auto head = render_head_png(*candidate)) {
        stdfs::create_directories(heads, ec);
        if (ec || !launch::write_synced(head_file, *head)) return;
    }
    if (!url.empty()) (void)launch::write_synced(skins / (slug + ".json"), Json{{"source", url}}.dump());
}

Json public_accounts(const paths::AppPaths& paths, const AccountSources& sources) {
    Json document = sources.load_accounts ? sources.load_accounts(paths) : Json();
    const Json* list = member(document, "accounts");
    const Json* active = member(document, "activeAccountId");
    Json views = Json::array();
    std::size_t total = 0;
    if (list && list->is_array()) {
        for (const auto& account : *list) {
            const Json* id = member(account, "id");
            const Json* profile = member(account, "profile");
            auto copy = [&](const Json* m) { return m ? *m : Json(); };
            const bool microsoft = is_type(account, "MICROSOFT");
            const auto url = account_skin_url(account);
            std::string slug = id && id->is_string() ? slugify(id->get<std::string>()) : std::string();

            std::optional<std::string> avatar;
            const Json* sm = skin_member(account);
            std::optional<std::string> decoded =
                sm && sm->is_string() ? decode_data_url(sm->get<std::string>()) : std::nullopt;
            if (decoded) avatar = render_head_png(*decoded);
            if (!avatar && !slug.empty()) {
                bool skip = microsoft && (url.empty() || recorded_source(paths.cache_dir / "account-skins" /
                                                                         (slug + ".json")) != url);
                if (!skip) avatar = head_from_file(paths.cache_dir / "account-heads" / (slug + ".png"));
            }
            auto skin = account_skin_bytes(paths.cache_dir, account, sources);
            if (skin && total + skin->size() <= max_reply_skin_bytes)
                total += skin->size();
            else
                skin.reset();

            const Json* variant = profile ? member(*profile, "skinVariant") : nullptr;
            views.push_back(Json{
                {"accountType", microsoft ? "Microsoft" : "Offline"},
                {"active", copy(id) == copy(active)},
                {"avatar", avatar ? Json(data_url(*avatar)) : Json()},
                {"capeUrl", microsoft && profile ? copy(member(*profile, "capeUrl")) : Json()},
                {"id", copy(id)},
                {"name", profile ? copy(member(*profile, "username")) : Json()},
                {"skin", skin ? Json(data_url(*skin)) : Json()},
                {"skinCached", skin.has_value()},
                {"skinSource", url},
                {"uuid", profile ? copy(member(*profile, "uuid")) : Json()},
                {"variant", variant && variant->is_string() ? *variant : Json("classic")},
            });
        }
    }
    return Json{
        {"accounts", views}, {"activeAccountId", active ? *active : Json()}, {"handled", true}, {"ok", true}};
}

}  // namespace skerryclient_lib::account_bridge

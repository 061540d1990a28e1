#include "launch/panorama_cache.hpp"

#include <algorithm>
#include <set>

#include "base/digest.hpp"
#include "base/file_read.hpp"
#include "base/http.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "core/storage.hpp"
#include "launch/file_write.hpp"
#include "launch/panorama_preview.hpp"
#include "minecraft/download.hpp"

namespace skerryclient_lib::panorama {

namespace {

namespace stdfs = std::filesystem;
constexpr std::size_t max_face_bytes = 5'000'000;

bool is_lower_hex64(std::string_view h) {
    return h.size() == 64 && h.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::uint32_t be32_at(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Writes through a uniquely named temporary file, copying when the rename fails.
Result<void> place(const stdfs::path& temp, const stdfs::path& target, std::string_view bytes) {
    SKERRY_CHECK(launch::write_synced(temp, bytes));
    std::error_code ec;
    stdfs::rename(temp, target, ec);
    if (!ec) return {};
    stdfs::copy_file(temp, target, stdfs::copy_options::overwrite_existing, ec);
    if (ec) return fail(Error::os(ec));
    stdfs::remove(temp, ec);
    if (ec) return fail(Error::os(ec));
    return {};
}

Json result(const stdfs::path& dir, std::size_t count) {
    return Json{{"count", count}, {"directory", text::from_utf8_lossy(dir.native())}};
}

}  // namespace

Result<std::vector<PreloadAsset>> assets_from_json(const Json& value) {
    if (!value.is_array()) return fail("invalid type: expected a sequence");
    std::vector<PreloadAsset> out;
    for (const auto& e : value) {
        const Json *index = nullptr, *hash = nullptr, *url = nullptr;
        if (e.is_object()) {
            auto get = [&](const char* k) -> const Json* {
                auto it = e.find(k);
                return it == e.end() ? nullptr : &*it;
            };
            index = get("index");
            hash = get("hash");
            url = get("url");
            if (!index) return fail("missing field `index`");
            if (!hash) return fail("missing field `hash`");
            if (!url) return fail("missing field `url`");
        } else if (e.is_array() && e.size() == 3) {
            index = &e[0];
            hash = &e[1];
            url = &e[2];
        } else {
            return fail("invalid type: expected struct PanoramaPreloadAsset");
        }
        if (!index->is_number_unsigned() || index->get<std::uint64_t>() > 255)
            return fail("invalid value for `index`");
        if (!hash->is_string()) return fail("invalid type for `hash`: expected a string");
        if (!url->is_string()) return fail("invalid type for `url`: expected a string");
        out.push_back({static_cast<std::uint8_t>(index->get<std::uint64_t>()), hash->get<std::string>(),
                       url->get<std::string>()});
    }
    return out;
}

bool is_https_or_local(const url::Url& u) {
    if (u.host.empty()) return false;
    if (u.scheme == "https") return true;
    return u.scheme == "http" && (u.host == "localhost" || u.host == "127.0.0.1" || u.host == "[::1]");
}

stdfs::path cache_dir(const paths::AppPaths& paths) {
    return paths.hud_cache_dir / "panorama-preload";
}

Result<Json> preload_panorama_assets_inner(const paths::AppPaths& paths, std::vector<PreloadAsset> assets) {
    const auto dir = cache_dir(paths);
    std::error_code ec;
    stdfs::create_directories(dir, ec);
    if (ec) return fail(Error::os(ec));

    if (assets.empty()) {
        stdfs::remove(dir / "manifest.json", ec);
        for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (text::from_utf8_lossy(it->path().filename().native()).ends_with(".png")) {
                std::error_code ignored;
                stdfs::remove(it->path(), ignored);
            }
        }
        return result(dir, 0);
    }
    if (assets.size() != 6) return fail("A custom panorama must contain all six faces");
    std::stable_sort(assets.begin(), assets.end(),
                     [](const auto& a, const auto& b) { return a.index < b.index; });
    for (std::size_t i = 0; i < 6; ++i) {
        if (assets[i].index != i) return fail("Panorama faces must be indexed 0 through 5");
        if (!is_lower_hex64(assets[i].hash)) return fail("Invalid panorama asset hash");
    }

    http::ClientOptions options;
    options.user_agent = "SkerryClient/1.3.14";
    options.connect_timeout = std::chrono::seconds(5);
    options.total_timeout = std::chrono::seconds(20);
    http::Client client(options);

    std::set<std::string> keep;
    Json faces = Json::array();
    std::string preview;
    for (const auto& face : assets) {
        SKERRY_TRY(u, url::parse(face.url));
        if (!is_https_or_local(u))
            return fail("Panorama assets must use HTTPS (HTTP is allowed only for localhost development)");
        if (!u.path.ends_with("/api/v1/assets/" + face.hash))
            return fail("Panorama asset URL does not match its hash");
        const auto name = face.hash + ".png";
        const auto file = dir / name;
        const auto label = "panorama_" + std::to_string(face.index) + ".png";

        std::string bytes;
        bool cached = false;
        if (auto existing = read_whole_file(file);
            existing && minecraft::is_preview_png(*existing) && digest::sha256_hex(*existing) == face.hash) {
            bytes = std::move(*existing);
            cached = true;
        } else {
            http::Request req;
            req.url = face.url;
            req.https_redirects_only = true;
            SKERRY_TRY(response, client.send(req));
            if (response.status >= 400) return fail(minecraft::status_error(response.status, face.url));
            if (response.body.size() < 24 || response.body.size() > max_face_bytes)
                return fail(label + " is not a valid PNG");
            bytes = std::move(response.body);
        }
        if (!minecraft::is_preview_png(bytes)) return fail(label + " is not a valid PNG");
        if (digest::sha256_hex(bytes) != face.hash) return fail(label + " hash mismatch");
        if (face.index == 0) preview = bytes;
        if (!cached) {
            auto temp = dir / (face.hash + "." + uuid::Uuid::new_v4().hyphenated() + ".tmp");
            SKERRY_CHECK(place(temp, file, bytes));
        }
        keep.insert(name);
        faces.push_back(Json{{"file", name},
                             {"hash", face.hash},
                             {"height", be32_at(bytes, 20)},
                             {"index", face.index},
                             {"width", be32_at(bytes, 16)}});
    }

    stdfs::directory_iterator it(dir, ec);
    if (ec) return fail(Error::os(ec));
    for (stdfs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return fail(Error::os(ec));
        auto name = text::from_utf8_lossy(it->path().filename().native());
        if (name.ends_with(".png") && !keep.contains(name)) {
            std::error_code ignored;
            stdfs::remove(it->path(), ignored);
        }
    }
    if (ec) return fail(Error::os(ec));
    SKERRY_CHECK(fs::write_json_atomic(dir / "manifest.json", Json{{"faces", faces}}));
    SKERRY_CHECK(place(dir / ("loading-preview." + uuid::Uuid::new_v4().hyphenated() + ".tmp"),
                       dir / "loading-preview.png", preview));
    return result(dir, 6);
}

}  // namespace skerryclient_lib::panorama

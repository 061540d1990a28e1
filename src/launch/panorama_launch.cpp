#include "launch/panorama_launch.hpp"

#include <algorithm>
#include <thread>

#include "base/digest.hpp"
#include "base/file_read.hpp"
#include "base/http.hpp"
#include "base/logging.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "base/uuid.hpp"
#include "core/storage.hpp"
#include "launch/file_write.hpp"
#include "launch/panorama_preview.hpp"
#include "minecraft/download.hpp"

namespace skerryclient_lib::panorama {

namespace {

namespace stdfs = std::filesystem;
constexpr const char* kLog = "skerryclient_lib::commands";

bool is_lower_hex64(std::string_view h) {
    return h.size() == 64 && h.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string lowered_hash(const Json& face, const char* key) {
    auto it = face.find(key);
    return it != face.end() && it->is_string() ? text::ascii_lower(it->get<std::string>()) : std::string();
}

std::optional<std::uint64_t> non_negative(const Json& face, const char* key) {
    auto it = face.find(key);
    if (it == face.end()) return std::nullopt;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return std::nullopt;
}

std::string prepared_base(const std::string& raw) {
    std::string_view v = text::trim(raw);
    while (!v.empty() && v.back() == '/') v.remove_suffix(1);
    return std::string(v);
}

Result<url::Url> checked_base(const std::string& base) {
    auto parsed = url::parse(base);
    if (!parsed) return fail("SkerryClient API URL is invalid");
    if (!is_https_or_local(*parsed))
        return fail("SkerryClient API must use HTTPS (HTTP is allowed only for localhost development)");
    return parsed;
}

bool has_credentials(const std::string& base) {
    auto start = base.find("://");
    if (start == std::string::npos) return false;
    auto authority = base.substr(start + 3, base.find_first_of("/?#", start + 3) - (start + 3));
    return authority.find('@') != std::string::npos;
}

}  // namespace

Result<std::optional<CachedPanorama>> read_cached_panorama(const stdfs::path& cache) {
    const auto manifest_path = cache / "manifest.json";
    std::error_code ec;
    if (!stdfs::is_regular_file(manifest_path, ec)) return std::nullopt;
    SKERRY_TRY(text, read_whole_file(manifest_path));
    if (text.size() > 32'000) return std::nullopt;
    SKERRY_TRY(manifest, parse_json(text));
    if (!manifest.is_object()) return std::nullopt;
    auto faces = manifest.find("faces");
    if (faces == manifest.end() || !faces->is_array() || faces->size() != 6) return std::nullopt;
    std::array<std::optional<CachedFace>, 6> slots;
    for (const auto& face : *faces) {
        if (!face.is_object()) return std::nullopt;
        auto index = non_negative(face, "index");
        auto hash = lowered_hash(face, "hash");
        if (!index || *index > 5 || !is_lower_hex64(hash)) return std::nullopt;
        auto file = cache / (hash + ".png");
        if (!stdfs::is_regular_file(file, ec)) return std::nullopt;
        SKERRY_TRY(image, read_whole_file(file));
        if (!minecraft::is_preview_png(image) || digest::sha256_hex(image) != hash) return std::nullopt;
        if (slots[*index]) return std::nullopt;
        slots[*index] = CachedFace{hash, static_cast<int>(*index), std::move(image)};
    }
    CachedPanorama out{std::move(manifest), {}};
    for (auto& s : slots) out.faces.push_back(std::move(*s));
    return out;
}

Result<stdfs::path> stage_panorama_launch(const stdfs::path& hud_cache,
                                          std::optional<CachedPanorama> panorama) {
    const auto target = hud_cache / "panorama-launch";
    const auto staging = hud_cache / ("panorama-launch." + uuid::Uuid::new_v4().hyphenated() + ".tmp");
    std::error_code ec;
    stdfs::remove_all(staging, ec);
    stdfs::create_directories(staging, ec);
    if (ec) return fail(Error::os(ec));
    if (panorama) {
        for (const auto& face : panorama->faces)
            SKERRY_CHECK(launch::write_synced(staging / (face.hash + ".png"), face.image));
        SKERRY_CHECK(fs::write_json_atomic(staging / "manifest.json", panorama->manifest));
        SKERRY_CHECK(launch::write_synced(staging / "loading-preview.png", panorama->faces.front().image));
    }
    if (stdfs::exists(target, ec)) {
        stdfs::remove_all(target, ec);
        if (ec) return fail(Error::os(ec));
    }
    stdfs::rename(staging, target, ec);
    if (ec) {
        stdfs::create_directories(target, ec);
        if (ec) return fail(Error::os(ec));
        for (stdfs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code e2;
            if (it->is_regular_file(e2)) {
                stdfs::copy_file(it->path(), target / it->path().filename(),
                                 stdfs::copy_options::overwrite_existing, e2);
                if (e2) return fail(Error::os(e2));
            }
        }
        if (ec) return fail(Error::os(ec));
        stdfs::remove_all(staging, ec);
        if (ec) return fail(Error::os(ec));
    }
    return target;
}

Result<std::vector<PreloadAsset>> panorama_assets_from_home(const std::string& base_url) {
    auto base = prepared_base(base_url);
    if (base.empty()) return std::vector<PreloadAsset>{};
    SKERRY_TRY(parsed, checked_base(base));
    // Refused before the request: a user name and password in the URL would go out as Basic auth.
    if (has_credentials(base)) return fail("SkerryClient API URL must not contain credentials");
    SKERRY_TRY(home_url, url::resolve(parsed.text, "/api/v1/home"));
    http::ClientOptions options;
    options.user_agent = "SkerryClient/1.3.14 panorama-launch";
    options.connect_timeout = std::chrono::seconds(4);
    options.total_timeout = std::chrono::seconds(12);
    http::Client client(options);
    http::Request req;
    req.url = home_url.text;
    req.headers = {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}};
    SKERRY_TRY(response, client.send(req));
    if (response.status >= 400) return fail(minecraft::status_error(response.status, req.url));
    SKERRY_TRY(home, parse_json(response.body));

    if (!home.is_object()) return std::vector<PreloadAsset>{};
    auto panorama = home.find("panorama");
    if (panorama == home.end() || panorama->is_null() || (panorama->is_array() && panorama->empty()))
        return std::vector<PreloadAsset>{};
    if (!panorama->is_array()) return fail("SkerryClient panorama metadata is malformed");
    if (panorama->size() != 6) return fail("SkerryClient panorama metadata is incomplete");
    std::vector<PreloadAsset> out;
    for (const auto& face : *panorama) {
        auto index = face.is_object() ? non_negative(face, "index") : std::nullopt;
        if (!index) return fail("Panorama face index is missing");
        auto hash = lowered_hash(face, "imageHash");
        if (*index > 5 || !is_lower_hex64(hash))
            return fail("SkerryClient panorama metadata contains an invalid face");
        SKERRY_TRY(asset, url::resolve(parsed.text, "/api/v1/assets/" + hash));
        out.push_back({static_cast<std::uint8_t>(*index), hash, asset.text});
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i].index != i) return fail("SkerryClient panorama faces must cover slots 0 through 5");
    return out;
}

void refresh_panorama_cache_background(std::string base_url, paths::AppPaths paths) {
    try {
        std::thread([base_url = std::move(base_url), paths = std::move(paths)] {
            auto assets = panorama_assets_from_home(base_url);
            if (!assets) {
                logging::log(logging::Level::Debug, kLog,
                             "Panorama background revalidation skipped: " + assets.error().message());
                return;
            }
            bool clearing = assets->empty();
            auto done = preload_panorama_assets_inner(paths, std::move(*assets));
            if (!done)
                logging::warn(
                    kLog, std::string(clearing ? "Could not clear the stale panorama cache in background: "
                                               : "Could not refresh the panorama cache in background: ") +
                              done.error().message());
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the cache stays as it is until the next launch.
    }
}

Result<LaunchPanorama> prepare_launch_panorama(const paths::AppPaths& paths,
                                               const std::optional<std::string>& base_url) {
    const auto cache = cache_dir(paths);
    std::error_code ec;
    stdfs::create_directories(cache, ec);
    if (ec) return fail(Error::os(ec));
    SKERRY_TRY(cached, read_cached_panorama(cache));
    std::optional<std::string> base;
    if (base_url && !text::trim(*base_url).empty()) base = std::string(text::trim(*base_url));

    if (cached) {
        SKERRY_TRY(snapshot, stage_panorama_launch(paths.hud_cache_dir, std::move(cached)));
        if (base) refresh_panorama_cache_background(*base, paths);
        return LaunchPanorama{snapshot, "cached-custom"};
    }
    if (base) {
        auto assets = panorama_assets_from_home(*base);
        if (!assets) {
            logging::warn(kLog,
                          "Could not populate the first-run panorama cache: " + assets.error().message());
        } else if (assets->empty()) {
            (void)preload_panorama_assets_inner(paths, {});
            SKERRY_TRY(snapshot, stage_panorama_launch(paths.hud_cache_dir, std::nullopt));
            return LaunchPanorama{snapshot, "vanilla"};
        } else if (auto filled = preload_panorama_assets_inner(paths, std::move(*assets)); !filled) {
            logging::warn(kLog,
                          "Could not populate the first-run panorama cache: " + filled.error().message());
        } else {
            SKERRY_TRY(fresh, read_cached_panorama(cache));
            if (fresh) {
                SKERRY_TRY(snapshot, stage_panorama_launch(paths.hud_cache_dir, std::move(fresh)));
                return LaunchPanorama{snapshot, "custom-first-run"};
            }
        }
    }
    SKERRY_TRY(snapshot, stage_panorama_launch(paths.hud_cache_dir, std::nullopt));
    return LaunchPanorama{snapshot, "vanilla"};
}

}  // namespace skerryclient_lib::panorama

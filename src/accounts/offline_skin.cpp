#include "accounts/offline_skin.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "accounts/builtin_skins.hpp"
#include "accounts/png_image.hpp"
#include "accounts/skin_check.hpp"
#include "base/digest.hpp"
#include "base/text.hpp"
#include "core/slugify.hpp"
#include "core/storage.hpp"
#include "base/file_write.hpp"

namespace skerryclient_lib::skin {

namespace {

Result<void> create_dirs(const stdfs::path& dir) {
    std::error_code ec;
    stdfs::create_directories(dir, ec);
    if (ec) return fail(Error::os(ec));
    return {};
}

bool is_file(const stdfs::path& path) {
    std::error_code ec;
    return stdfs::is_regular_file(stdfs::status(path, ec));
}

void remove_quietly(const stdfs::path& path) {
    std::error_code ec;
    stdfs::remove(path, ec);
}

std::string username_or_player(const std::optional<std::string>& username) {
    return username ? *username : std::string("Player");
}

// The last component of a name the marker recorded, if it is an ordinary file name.
std::optional<std::string> plain_file_name(const std::string& recorded) {
    const stdfs::path name = stdfs::path(recorded).filename();
    const std::string text = name.string();
    if (text.empty() || text == "." || text == ".." || !text::is_valid_utf8(text)) return std::nullopt;
    return text;
}

// The skin file name of a player, or nothing when the name keeps no letter or digit (its slug
// would be empty; slugify then gives a stand-in name that belongs to nobody).
std::optional<std::string> player_file_name(std::string_view username) {
    const std::string_view trimmed = text::trim(username);
    bool named = false;
    for (char c : trimmed) named = named || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!named) return std::nullopt;
    return slugify(trimmed) + ".png";
}

}  // namespace

stdfs::path offline_skin_path(const stdfs::path& offline_skins_dir, const std::string& account_id) {
    return offline_skins_dir / (slugify(account_id) + ".png");
}

Result<Json> save_offline_skin(const paths::AppPaths& paths, const std::string& account_id, const std::string& data_url,
                               const std::optional<std::string>& variant) {
    if (!data_url.starts_with(kPngDataUrlPrefix)) return fail("Offline skin data must be a PNG data URL");
    auto bytes = decode_padded_base64(std::string_view(data_url).substr(kPngDataUrlPrefix.size()));
    if (!bytes) return fail("Offline skin PNG data is invalid", bytes.error());
    SKERRY_CHECK(validate_skin_png(*bytes));
    const std::string stored = stored_variant(variant.value_or(""));

    auto image = png::decode_rgba(*bytes, 64, 64);
    if (!image) return fail("Offline skin PNG could not be decoded", image.error());
    auto normalised = png::encode_rgba(*image);
    if (!normalised) return fail("Could not normalize offline skin PNG", normalised.error());
    if (normalised->size() > kMaxSyncedSkinBytes)
        return fail("Normalized skin PNG is too large for SkerryClient sync (max 64 KB)");

    SKERRY_CHECK(create_dirs(paths.offline_skins_dir));
    const stdfs::path path = offline_skin_path(paths.offline_skins_dir, account_id);
    if (auto written = write_fresh_file(path, *normalised); !written)
        return fail("Could not save offline skin at " + path.string(), written.error());
    return Json{{"saved", true},
                {"sha256", digest::sha256_hex(*normalised)},
                {"size", normalised->size()},
                {"variant", stored}};
}

Result<stdfs::path> ensure_offline_skin_file(const stdfs::path& offline_skins_dir, const std::string& account_id) {
    const stdfs::path path = offline_skin_path(offline_skins_dir, account_id);
    if (is_file(path)) {
        auto bytes = fs::read_file_bytes(path);
        if (!bytes) return fail("Could not read offline skin " + path.string());
        if (validate_skin_png(*bytes)) return path;
        remove_quietly(path);
    }
    const std::string& fallback = default_offline_skin_png();
    if (auto checked = validate_skin_png(fallback); !checked)
        return fail("Bundled SkerryClient offline skin is invalid", checked.error());
    SKERRY_CHECK(create_dirs(offline_skins_dir));
    if (auto written = write_fresh_file(path, fallback); !written)
        return fail("Could not create default offline skin at " + path.string(), written.error());
    return path;
}

void clear_custom_skin_loader_staging(const stdfs::path& game_dir, const std::optional<std::string>& username) {
    const stdfs::path root = game_dir / "CustomSkinLoader";
    const stdfs::path marker = root / ".skerryclient-local-skin.json";

    std::vector<std::string> names;
    std::optional<std::string> marked;
    const Json recorded = fs::read_json(marker, Json(nullptr));
    if (recorded.is_object()) {
        auto filename = recorded.find("filename");
        if (filename != recorded.end() && filename->is_string()) marked = plain_file_name(filename->get<std::string>());
    }
    if (marked) names.push_back(*marked);
    if (auto name = username ? player_file_name(*username) : std::nullopt) {
        bool listed = false;
        for (const auto& n : names) listed = listed || text::ascii_equals_ignoring_case(n, *name);
        if (!listed) names.push_back(*name);
    }
    for (const auto& name : names) {
        for (const char* v : {"classic", "slim"}) {
            remove_quietly(root / "SkerryClient" / v / "skins" / name);
            remove_quietly(root / "SkerryClient" / v / "capes" / name);
        }
        remove_quietly(root / "SkerryClient" / "skins" / name);
        remove_quietly(root / "SkerryClient" / "capes" / name);
    }
    if (marked) {
        remove_quietly(root / "LocalSkin" / "skins" / *marked);
        remove_quietly(root / "LocalSkin" / "capes" / *marked);
    }
    remove_quietly(root / "ExtraList" / "SkerryClientLocalSkin.json");
    remove_quietly(marker);
}

namespace {

Result<void> stage_for_custom_skin_loader(const StagingRequest& request, std::string_view skin, const std::string& sha) {
    const std::string username = username_or_player(request.username);
    clear_custom_skin_loader_staging(request.game_dir, username);
    const auto file_name = player_file_name(username);
    if (!file_name) return fail("Offline account username is missing");
    const std::string& name = *file_name;
    const std::string v = stored_variant(request.variant.value_or(""));

    const stdfs::path root = request.game_dir / "CustomSkinLoader";
    const stdfs::path skins = root / "SkerryClient" / v / "skins";
    const stdfs::path capes = root / "SkerryClient" / v / "capes";
    SKERRY_CHECK(create_dirs(skins));
    SKERRY_CHECK(create_dirs(capes));
    if (auto w = write_fresh_file(skins / name, skin); !w)
        return fail("Could not stage SkerryClient local skin at " + (skins / name).string(), w.error());
    if (auto w = write_fresh_file(capes / name, no_cape_guard_png()); !w)
        return fail("Could not stage SkerryClient no-cape guard at " + (capes / name).string(), w.error());

    const std::string skin_source = "SkerryClient/" + v + "/skins/{USERNAME}.png";
    const std::string cape_source = "SkerryClient/" + v + "/capes/{USERNAME}.png";
    SKERRY_CHECK(create_dirs(root / "ExtraList"));
    SKERRY_CHECK(fs::write_json_atomic(root / "ExtraList" / "SkerryClientLocalSkin.json",
                                       Json{{"cape", cape_source},
                                            {"checkPNG", true},
                                            {"model", v == "slim" ? "slim" : "default"},
                                            {"name", "SkerryClientLocalSkin-" + v},
                                            {"skin", skin_source},
                                            {"type", "Legacy"}}));
    SKERRY_CHECK(fs::write_json_atomic(root / ".skerryclient-local-skin.json",
                                       Json{{"capeSource", cape_source},
                                            {"filename", name},
                                            {"managedBy", "SkerryClient"},
                                            {"sha256", sha},
                                            {"source", skin_source},
                                            {"username", username},
                                            {"variant", v}}));
    return {};
}

}  // namespace

Result<Json> prepare_offline_skin_for_game(const paths::AppPaths& paths, const StagingRequest& request) {
    const stdfs::path staging = request.game_dir / "skerryclient";
    SKERRY_CHECK(create_dirs(staging));
    const stdfs::path active = staging / "active-skin.png";
    const stdfs::path description = staging / "skin.json";

    if (!request.account_id || text::trim(*request.account_id).empty()) {
        remove_quietly(active);
        remove_quietly(description);
        clear_custom_skin_loader_staging(request.game_dir, request.username);
        return Json{{"enabled", false}};
    }

    SKERRY_TRY(path, ensure_offline_skin_file(paths.offline_skins_dir, *request.account_id));
    auto bytes = fs::read_file_bytes(path);
    if (!bytes) return fail("Could not read saved offline skin " + path.string());
    SKERRY_CHECK(validate_skin_png(*bytes));
    if (bytes->size() > kMaxSyncedSkinBytes) return fail("Saved offline skin is too large for SkerryClient companion sync");
    if (auto w = write_fresh_file(active, *bytes); !w) return fail("Could not stage offline skin at " + active.string(), w.error());
    const std::string sha = digest::sha256_hex(*bytes);

    if (request.stage_for_custom_skin_loader) {
        SKERRY_CHECK(stage_for_custom_skin_loader(request, *bytes, sha));
    } else {
        clear_custom_skin_loader_staging(request.game_dir, request.username);
    }

    Json staged{{"accountId", *request.account_id},
                {"enabled", true},
                {"png", "active-skin.png"},
                {"protocol", 2},
                {"sha256", sha},
                {"useLocalSkinOnMultiplayer", request.use_local_skin_on_multiplayer},
                {"username", username_or_player(request.username)},
                {"variant", stored_variant(request.variant.value_or(""))}};
    auto text = to_pretty_json(staged);
    if (!text) return fail("Could not write offline skin metadata at " + description.string(), text.error());
    if (auto w = write_fresh_file(description, *text); !w)
        return fail("Could not write offline skin metadata at " + description.string(), w.error());
    return staged;
}

}  // namespace skerryclient_lib::skin

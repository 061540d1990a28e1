// Skin, cape and skin-manager commands. A change to an account is made at the service first,
// then written into the accounts document reloaded under the accounts lock, so a slow upload
// never holds other writers back and never writes over what they saved meanwhile.
#include <sys/stat.h>

#include <cerrno>

#include "accounts/accounts_file.hpp"
#include "accounts/http_fetch.hpp"
#include "accounts/minecraft_profile.hpp"
#include "accounts/namemc.hpp"
#include "accounts/oauth.hpp"
#include "accounts/offline_skin.hpp"
#include "accounts/skin_check.hpp"
#include "accounts/skin_library.hpp"
#include "accounts/skin_upload.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "config/endpoints.hpp"
#include "commands/account_commands.hpp"
#include "core/app_state.hpp"

namespace skerryclient_lib::commands {

namespace {

namespace stdfs = std::filesystem;

constexpr const char* kSessionExpired = "Microsoft session expired. Reconnect the account and try again.";
// Remote files the page asks for are skins and renders; nothing larger is held for it.
constexpr std::size_t kMaxRemoteBytes = 16 * 1024 * 1024;

Result<Json> account_copy(const paths::AppPaths& paths, const std::string& id) {
    Json document = accounts::load(paths);
    const Json* account = accounts::find_account(document, id);
    if (!account) return fail("Account not found");
    return *account;
}

bool is_type(const Json& account, std::string_view type) {
    auto it = account.find("type");
    return it != account.end() && it->is_string() && it->get_ref<const std::string&>() == type;
}

// The untrimmed access token, when it has content.
Result<std::string> access_token(const Json& account) {
    const Json::json_pointer pointer("/tokens/accessToken");
    if (!account.contains(pointer) || !account.at(pointer).is_string()) return fail(kSessionExpired);
    const std::string token = account.at(pointer);
    if (text::trim(token).empty()) return fail(kSessionExpired);
    return token;
}

Result<std::string> microsoft_token(const Json& account, const char* wrong_type) {
    if (!is_type(account, "MICROSOFT")) return fail(wrong_type);
    return access_token(account);
}

// A "profile" that is not an object (none the launcher writes) is replaced by one.
Json& profile_of(Json& account) {
    Json& profile = account["profile"];
    if (!profile.is_object()) profile = Json::object();
    return profile;
}

// Applies `change` to the account in the freshly loaded document and saves it.
Result<void> change_account(const paths::AppPaths& paths, const std::string& id, const std::function<void(Json&)>& change) {
    return accounts::update(paths, [&](Json& document) -> Result<void> {
        Json* account = accounts::find_account(document, id);
        if (!account) return fail("Account not found");
        change(*account);
        return {};
    });
}

// After an upload: the new URL and the variant as asked, then the service's own view of the profile.
Reply finish_upload(const paths::AppPaths& paths, const std::string& id, const std::string& token,
                    const std::string& skin_url, const std::string& variant) {
    const auto profile = oauth::minecraft_profile(token);
    SKERRY_CHECK(change_account(paths, id, [&](Json& account) {
        Json& p = profile_of(account);
        p["skinUrl"] = skin_url;
        p["activeSkinUrl"] = skin_url;
        p["skinVariant"] = skin::stored_variant(variant);
        if (profile) apply_minecraft_profile(account, *profile);
    }));
    return OrderedJson(skin_url);
}

using Upload = Result<std::string> (*)(const std::string&, const std::string&, std::string_view);

Reply upload(Call& call, const char* source_key, const char* wrong_type, Upload operation) {
    const auto paths = call.state().paths;
    const std::string& id = call.args.text("accountId");
    const std::string& variant = call.args.text("variant");
    SKERRY_TRY(account, account_copy(paths, id));
    SKERRY_TRY(token, microsoft_token(account, wrong_type));
    auto url = operation(token, call.args.text(source_key), variant);
    if (!url) return fail(url.error().message());
    return finish_upload(paths, id, token, *url, variant);
}

Reply set_account_cape(Call& call) {
    const auto paths = call.state().paths;
    const std::string& id = call.args.text("accountId");
    SKERRY_TRY(account, account_copy(paths, id));
    SKERRY_TRY(token, microsoft_token(account, "Cape selection requires a Microsoft Minecraft account"));
    auto profile = skin::set_microsoft_cape(token, call.args.optional_text("capeId"));
    if (!profile) return fail(profile.error().message());
    SKERRY_CHECK(change_account(paths, id, [&](Json& a) { apply_minecraft_profile(a, *profile); }));
    return OrderedJson(*profile);
}

Reply set_offline_account_skin(Call& call) {
    const auto paths = call.state().paths;
    const std::string& id = call.args.text("accountId");
    const std::string& data_url = call.args.text("dataUrl");
    SKERRY_TRY(account, account_copy(paths, id));
    if (!is_type(account, "OFFLINE")) return fail("Local SkerryClient skins are only stored for offline accounts");
    auto saved = skin::save_offline_skin(paths, id, data_url, call.args.text("variant"));
    if (!saved) return fail(saved.error().message());
    const Json result = *saved;
    SKERRY_CHECK(change_account(paths, id, [&](Json& a) {
        Json& p = profile_of(a);
        p["skinVariant"] = result["variant"].is_string() ? result["variant"] : Json("classic");
        p["offlineSkinHash"] = result["sha256"].is_string() ? result["sha256"] : Json("");
        p["offlineSkinEnabled"] = true;
        p["skinUrl"] = data_url;
        p["activeSkinUrl"] = data_url;
    }));
    return result;
}

Reply update_account_active_skin(Call& call) {
    const auto skin_url = call.args.optional_text("skinUrl");
    SKERRY_CHECK(change_account(call.state().paths, call.args.text("accountId"), [&](Json& a) {
        profile_of(a)["activeSkinUrl"] = skin_url ? Json(*skin_url) : Json(nullptr);
    }));
    return nullptr;
}

Json byte_array(std::string_view bytes) {
    Json out = Json::array();
    for (unsigned char b : bytes) out.push_back(b);
    return out;
}

// The NameMC texture route: https, the image host exactly, "/i/" + 16 hex digits + ".png".
std::optional<std::string> namemc_texture_id(const url::Url& parsed) {
    auto images = url::parse(endpoints::base("namemcImages"));
    if (parsed.scheme != "https" || !images || parsed.host != images->host) return std::nullopt;
    // An overridden image host may carry a path prefix of its own.
    std::string path = parsed.path;
    if (images->path != "/" && path.starts_with(images->path)) path = path.substr(images->path.size());
    if (path.size() != 23 || !path.starts_with("/i/") || !path.ends_with(".png")) return std::nullopt;
    const std::string id = path.substr(3, 16);
    if (!is_namemc_skin_id(id)) return std::nullopt;
    return id;
}

Reply fetch_remote_bytes(Call& call) {
    SKERRY_TRY(parsed, url::parse(call.args.text("url")));
    if (parsed.scheme != "https") return fail("Remote files must use HTTPS");
    if (auto id = namemc_texture_id(parsed)) {
        SKERRY_TRY(client, build_namemc_client(std::chrono::seconds(30)));
        auto bytes = fetch_namemc_skin_bytes(client, *id);
        if (!bytes) return fail("NameMC skin texture could not be downloaded");
        return byte_array(*bytes);
    }
    http::ClientOptions options;
    options.total_timeout = std::chrono::seconds(60);
    http::Client client(options);
    http::Request request;
    request.url = parsed.text;
    std::string body;
    bool too_large = false;
    auto response = client.stream(request, [&](std::string_view block) -> Result<void> {
        if (body.size() + block.size() > kMaxRemoteBytes) {
            too_large = true;
            return fail("Remote file is larger than 16 MiB");
        }
        body.append(block);
        return {};
    });
    if (!response) return fail(response.error().message());
    if (response->status >= 400)
        return fail("HTTP status " + std::string(response->status >= 500 ? "server" : "client") + " error (" +
                    skin::status_text(response->status) + ") for url (" + parsed.text + ")");
    return byte_array(body);
}

Reply clear_skin_loader_cache(const stdfs::path& cache_dir) {
    const stdfs::path skins = cache_dir / "skins";
    std::error_code ec;
    const auto status = stdfs::status(skins, ec);
    if (!ec && stdfs::is_directory(status)) {
        // A link in the folder's place is removed itself; its target is left alone.
        if (stdfs::is_symlink(stdfs::symlink_status(skins, ec))) {
            stdfs::remove(skins, ec);
        } else {
            stdfs::remove_all(skins, ec);
        }
        if (ec) return fail(Error::os(ec));
    }
    stdfs::create_directories(cache_dir, ec);
    if (ec) return fail(Error::os(ec));
    if (::mkdir(skins.c_str(), 0777) != 0) {
        const int err = errno;
        if (!(err == EEXIST && stdfs::is_directory(skins, ec))) return fail(Error::os(err));
    }
    return nullptr;
}

Reply json_or_message(Result<Json> result) {
    if (!result) return fail(result.error().message());
    return OrderedJson(std::move(*result));
}

}  // namespace

void add_account_skin_commands(CommandTable& table) {
    table.add({.name = "upload_account_skin",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"accountId", Kind::text}, {"filePath", Kind::text}, {"variant", Kind::text}},
               .body = [](Call& call) {
                   return upload(call, "filePath", "Skin upload requires a premium Microsoft Minecraft account",
                                 skin::upload_microsoft_skin);
               }});
    table.add({.name = "upload_account_skin_url",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"accountId", Kind::text}, {"skinUrl", Kind::text}, {"variant", Kind::text}},
               .body = [](Call& call) {
                   return upload(call, "skinUrl", "Skin upload requires a Microsoft Minecraft account",
                                 skin::upload_microsoft_skin_url);
               }});
    table.add({.name = "upload_account_skin_data",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"accountId", Kind::text}, {"dataUrl", Kind::text}, {"variant", Kind::text}},
               .body = [](Call& call) {
                   return upload(call, "dataUrl", "Skin upload requires a premium Microsoft Minecraft account",
                                 skin::upload_microsoft_skin_data_url);
               }});
    table.add({.name = "set_account_cape",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"accountId", Kind::text}, {"capeId", Kind::optional_text}},
               .body = set_account_cape});
    table.add({.name = "update_account_active_skin",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"accountId", Kind::text}, {"skinUrl", Kind::optional_text}},
               .body = update_account_active_skin});
    table.add({.name = "set_offline_account_skin",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"accountId", Kind::text}, {"dataUrl", Kind::text}, {"variant", Kind::text}},
               .body = set_offline_account_skin});
    table.add({.name = "get_account_skin_library",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"accountId", Kind::text}},
               .body = [](Call& call) -> Reply {
                   return OrderedJson(skin::read_account_skin_library(call.state().paths, call.args.text("accountId")));
               }});
    table.add({.name = "save_account_skin_library",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"accountId", Kind::text}, {"skins", Kind::json}},
               .body = [](Call& call) -> Reply {
                   auto saved = skin::write_account_skin_library(call.state().paths, call.args.text("accountId"),
                                                                 call.args.json("skins"));
                   if (!saved) return fail(saved.error().message());
                   return nullptr;
               }});
    table.add({.name = "read_skin_file_data_url",
               .mode = Mode::async,
               .params = {{"filePath", Kind::text}},
               .body = [](Call& call) -> Reply {
                   auto url = skin::read_skin_data_url(call.args.text("filePath"));
                   if (!url) return fail(url.error().message());
                   return OrderedJson(*url);
               }});
    table.add({.name = "fetch_remote_bytes", .mode = Mode::async, .params = {{"url", Kind::text}}, .body = fetch_remote_bytes});
    table.add({.name = "resolve_skin_head_data_url",
               .mode = Mode::async,
               .params = {{"skinUrl", Kind::text}},
               .body = [](Call& call) -> Reply {
                   auto url = skin::render_skin_head_data_url(call.args.text("skinUrl"));
                   if (!url) return fail(url.error().message());
                   return OrderedJson(*url);
               }});
    table.add({.name = "resolve_public_player_skin",
               .mode = Mode::async,
               .params = {{"username", Kind::text}},
               .body = [](Call& call) { return json_or_message(skin::resolve_public_player_skin(call.args.text("username"))); }});
    table.add({.name = "fetch_namemc_weekly_skins",
               .mode = Mode::async,
               .body = [](Call&) { return json_or_message(namemc_trending_skins()); }});
    table.add({.name = "clear_skin_loader_cache",
               .mode = Mode::async,
               .takes = Takes::state,
               .body = [](Call& call) { return clear_skin_loader_cache(call.state().paths.cache_dir); }});
}

}  // namespace skerryclient_lib::commands

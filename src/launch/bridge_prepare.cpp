#include "launch/bridge_prepare.hpp"

#include <algorithm>
#include <limits>

#include "base/base64.hpp"

namespace skerryclient_lib::account_bridge {

namespace {

const Json* at(const Json& v, const char* key) {
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

std::optional<std::string> text_at(const Json& v, const char* key) {
    const Json* m = at(v, key);
    return m && m->is_string() ? std::optional(m->get<std::string>()) : std::nullopt;
}

Json copy_or_null(const Json& v, const char* key) {
    const Json* m = at(v, key);
    return m ? *m : Json();
}

std::int64_t integer_or(const Json* v, std::int64_t fallback) {
    if (!v) return fallback;
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_unsigned() &&
        v->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(v->get<std::uint64_t>());
    return fallback;
}

std::string undashed(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
    return s;
}

Json* find_account(Json& document, const std::string& id) {
    if (!document.is_object()) return nullptr;
    auto accounts = document.find("accounts");
    if (accounts == document.end() || !accounts->is_array()) return nullptr;
    for (auto& a : *accounts)
        if (a.is_object() && text_at(a, "id") == id) return &a;
    return nullptr;
}

Result<void> renew(Json& account, const SessionServices& s) {
    const Json* tokens = at(account, "tokens");
    auto refresh_token = tokens ? text_at(*tokens, "refreshToken") : std::nullopt;
    if (!refresh_token) return fail("Reconnect this account");
    SKERRY_TRY(ms, s.refresh(*refresh_token));
    auto ms_access = text_at(ms, "access_token");
    if (!ms_access) return fail("Microsoft authentication failed");
    SKERRY_TRY(xbl, s.xbox_live(*ms_access));
    auto xbl_token = text_at(xbl, "Token");
    if (!xbl_token) return fail("Xbox authentication failed");
    SKERRY_TRY(xsts, s.xsts(*xbl_token));
    auto xsts_token = text_at(xsts, "Token");
    if (!xsts_token) return fail("Xbox authorization failed");
    const Json* claims = at(xsts, "DisplayClaims");
    const Json* xui = claims ? at(*claims, "xui") : nullptr;
    const Json* first = xui && xui->is_array() && !xui->empty() ? &(*xui)[0] : nullptr;
    auto uhs = first ? text_at(*first, "uhs") : std::nullopt;
    if (!uhs) return fail("Xbox identity missing");
    SKERRY_TRY(mc, s.minecraft(*xsts_token, *uhs));
    auto xid = first ? text_at(*first, "xid") : std::nullopt;
    account["tokens"] = Json{
        {"accessToken", copy_or_null(mc, "access_token")},
        {"refreshToken", text_at(ms, "refresh_token").value_or(*refresh_token)},
        {"expiresAt", s.now_seconds() + integer_or(at(mc, "expires_in"), 3600)},
        {"xuid", xid ? Json(*xid) : Json()},
    };
    return {};
}

void apply_profile(Json& account, const Json& reply) {
    if (!account.contains("profile") || !account["profile"].is_object()) account["profile"] = Json::object();
    Json& profile = account["profile"];
    profile["uuid"] = copy_or_null(reply, "id");
    profile["username"] = copy_or_null(reply, "name");
    if (const Json* skins = at(reply, "skins"); skins && skins->is_array() && !skins->empty()) {
        const Json* chosen = &(*skins)[0];
        for (const auto& s : *skins)
            if (text_at(s, "state") == "ACTIVE") {
                chosen = &s;
                break;
            }
        profile["skinUrl"] = copy_or_null(*chosen, "url");
        profile["activeSkinUrl"] = copy_or_null(*chosen, "url");
        profile["skinVariant"] = text_at(*chosen, "variant") == "slim" ? "slim" : "classic";
    }
    Json cape;
    if (const Json* capes = at(reply, "capes"); capes && capes->is_array())
        for (const auto& c : *capes)
            if (text_at(c, "state") == "ACTIVE") {
                cape = copy_or_null(c, "url");
                break;
            }
    profile["capeUrl"] = cape;
    account["authState"] = "authenticated";
}

}  // namespace

Result<Json> prepare(const paths::AppPaths& paths, const std::string& id, const SessionServices& s) {
    Json document = s.sources.load_accounts(paths);
    Json* found = find_account(document, id);
    if (!found) return fail("Account no longer exists");
    Json account = *found;
    const bool online = text_at(account, "type") == "MICROSOFT";

    if (online) {
        const Json* tokens = at(account, "tokens");
        std::int64_t expires = integer_or(tokens ? at(*tokens, "expiresAt") : nullptr, 0);
        if (!(expires > s.now_seconds() + 300)) SKERRY_CHECK(renew(account, s));
        auto access = text_at(account["tokens"], "accessToken");
        if (!access) return fail("Reconnect this account");
        SKERRY_TRY(reply, s.minecraft_profile(*access));
        const Json* profile = at(account, "profile");
        if (auto stored = profile ? text_at(*profile, "uuid") : std::nullopt; stored && !stored->empty())
            if (undashed(*stored) != undashed(text_at(reply, "id").value_or("")))
                return fail("Account identity mismatch");
        apply_profile(account, reply);
        cache_account_skin(paths, account, s.sources);
        Json fresh = s.sources.load_accounts(paths);
        Json* slot = find_account(fresh, id);
        if (!slot) return fail("Account was removed");
        *slot = account;
        SKERRY_CHECK(s.save_accounts(paths, fresh));
    }

    const Json* profile = at(account, "profile");
    const Json* tokens = at(account, "tokens");
    auto skin = account_skin_bytes(paths.cache_dir, account, s.sources);
    auto variant = profile ? text_at(*profile, "skinVariant") : std::nullopt;
    auto xuid = tokens ? text_at(*tokens, "xuid") : std::nullopt;
    return Json{
        {"accessToken", online ? copy_or_null(*tokens, "accessToken") : Json("0")},
        {"id", id},
        {"name", profile ? copy_or_null(*profile, "username") : Json()},
        {"ok", true},
        {"online", online},
        {"skin", skin ? Json("data:image/png;base64," + base64::encode(*skin)) : Json()},
        {"skinCached", skin.has_value()},
        {"skinSource", account_skin_url(account)},
        {"uuid", profile ? copy_or_null(*profile, "uuid") : Json()},
        {"variant", variant ? Json(*variant) : Json("classic")},
        {"xuid", xuid ? Json(*xuid) : Json()},
    };
}

}  // namespace skerryclient_lib::account_bridge

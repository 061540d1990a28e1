#include "accounts/minecraft_profile.hpp"

#include "accounts/skin_check.hpp"
#include "base/text.hpp"

namespace skerryclient_lib::commands {

namespace {

bool is_active(const Json& entry) {
    if (!entry.is_object()) return false;
    auto state = entry.find("state");
    return state != entry.end() && state->is_string() && state->get_ref<const std::string&>() == "ACTIVE";
}

}  // namespace

void apply_minecraft_profile(Json& account, const Json& reply) {
    Json& profile = account["profile"];
    if (!profile.is_object()) profile = Json::object();
    if (!reply.is_object()) {
        profile["capeUrl"] = nullptr;
        profile["availableCapes"] = Json::array();
        return;
    }

    if (auto skins = reply.find("skins"); skins != reply.end() && skins->is_array() && !skins->empty()) {
        const Json* chosen = &(*skins)[0];
        for (const auto& entry : *skins)
            if (is_active(entry)) {
                chosen = &entry;
                break;
            }
        if (chosen->is_object()) {
            if (auto url = chosen->find("url"); url != chosen->end() && url->is_string()) {
                const std::string upgraded = skin::upgrade_texture_url(url->get<std::string>());
                profile["skinUrl"] = upgraded;
                profile["activeSkinUrl"] = upgraded;
            }
            if (auto variant = chosen->find("variant"); variant != chosen->end() && variant->is_string()) {
                const auto& v = variant->get_ref<const std::string&>();
                profile["skinVariant"] = v.size() == 4 && text::ascii_equals_ignoring_case(v, "slim") ? "slim" : "classic";
            }
        }
    }
    if (auto name = reply.find("name"); name != reply.end() && name->is_string()) profile["username"] = *name;
    if (auto id = reply.find("id"); id != reply.end() && id->is_string()) profile["uuid"] = *id;

    auto capes = reply.find("capes");
    if (capes == reply.end() || (capes->is_array() && capes->empty())) {
        profile["availableCapes"] = Json::array();
        profile["capeUrl"] = nullptr;
        return;
    }
    Json copy = *capes;
    Json cape_url = nullptr;
    if (copy.is_array()) {
        for (auto& entry : copy)
            if (entry.is_object())
                if (auto url = entry.find("url"); url != entry.end() && url->is_string())
                    *url = skin::upgrade_texture_url(url->get<std::string>());
        for (const auto& entry : copy)
            if (is_active(entry)) {
                auto url = entry.find("url");
                if (url != entry.end() && url->is_string()) cape_url = *url;
                break;
            }
    }
    profile["availableCapes"] = std::move(copy);
    profile["capeUrl"] = std::move(cape_url);
}

}  // namespace skerryclient_lib::commands

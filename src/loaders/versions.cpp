#include "loaders/versions.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/json.hpp"
#include "base/text.hpp"
#include "loaders/loader_http.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::loaders {

namespace {

constexpr std::size_t kForgeLimit = 30;
constexpr std::size_t kNeoForgeLimit = 40;

// Decimal digits with an optional "+", within 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Result<std::vector<std::string>> fabric_versions(std::string_view minecraft_version) {
    SKERRY_TRY(body, fetch_text(fabric_list_url(minecraft_version)));
    // The JSON reader's own text would mean nothing to a player.
    auto list = parse_json(body);
    if (!list) return fail("Fabric returned an invalid loader list", list.error());
    if (!list->is_array()) return fail("Fabric returned an invalid loader list");
    std::vector<std::string> out;
    for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        auto loader = entry.find("loader");
        if (loader == entry.end() || !loader->is_object()) continue;
        auto version = loader->find("version");
        if (version != loader->end() && version->is_string()) out.push_back(version->get<std::string>());
    }
    return out;
}

Result<std::vector<std::string>> forge_versions(std::string_view minecraft_version) {
    SKERRY_TRY(body, fetch_text(forge_promotions_url()));
    auto document = parse_json(body);
    if (!document) return fail("Forge promotions response is invalid", document.error());
    auto promos = document->is_object() ? document->find("promos") : document->end();
    if (!document->is_object() || promos == document->end() || !promos->is_object())
        return fail("Forge promotions response is invalid");

    std::vector<std::string> out;
    auto add = [&out](const std::string& v) {
        if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    };
    for (const char* kind : {"-recommended", "-latest"}) {
        auto promo = promos->find(std::string(minecraft_version) + kind);
        if (promo != promos->end() && promo->is_string()) add(promo->get<std::string>());
    }

    // The Maven list only adds to the promotions; without it they are the answer.
    auto metadata = fetch_text(forge_metadata_url());
    if (!metadata) {
        // A cancel is no missing list: the promotions are not the answer then.
        if (transfer_control::cancelled()) return fail(std::move(metadata.error()));
        return out;
    }
    const std::string prefix = std::string(minecraft_version) + "-";
    std::vector<std::string> builds;
    for (auto& v : maven_versions(*metadata))
        if (v.starts_with(prefix)) builds.push_back(v.substr(prefix.size()));
    for (auto it = builds.rbegin(); it != builds.rend() && out.size() < kForgeLimit; ++it) add(*it);
    return out;
}

Result<std::vector<std::string>> neoforge_versions(std::string_view minecraft_version) {
    SKERRY_TRY(metadata, fetch_text(neoforge_metadata_url()));
    auto prefix = neoforge_prefix(minecraft_version);
    if (!prefix) return fail("NeoForge is not available for this Minecraft version");
    std::vector<std::string> kept;
    for (auto& v : maven_versions(metadata))
        if (v.starts_with(*prefix)) kept.push_back(std::move(v));
    std::reverse(kept.begin(), kept.end());
    if (kept.size() > kNeoForgeLimit) kept.resize(kNeoForgeLimit);
    return kept;
}

}  // namespace

Result<std::vector<std::string>> versions(std::string_view minecraft_version, std::string_view loader) {
    const std::string name = text::ascii_lower(loader);
    if (name == "none" || name == "vanilla") return std::vector<std::string>{};
    if (name == "fabric") return fabric_versions(minecraft_version);
    if (name == "forge") return forge_versions(minecraft_version);
    if (name == "neoforge") return neoforge_versions(minecraft_version);
    return fail("Unknown mod loader: " + name);
}

std::optional<std::string> neoforge_prefix(std::string_view minecraft_version) {
    std::string_view rest = text::trim(minecraft_version);
    while (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        auto dot = rest.find('.', start);
        parts.push_back(
            rest.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    auto major = parse_u32(parts[0]);
    if (!major || parts.size() < 2) return std::nullopt;
    auto minor = parse_u32(parts[1]);
    if (!minor) return std::nullopt;
    if (*major == 1) {
        const std::uint32_t patch = parts.size() > 2 ? parse_u32(parts[2]).value_or(0) : 0;
        return std::to_string(*minor) + "." + std::to_string(patch) + ".";
    }
    return std::to_string(*major) + "." + std::to_string(*minor) + ".";
}

std::vector<std::string> maven_versions(std::string_view metadata) {
    constexpr std::string_view open = "<version>";
    constexpr std::string_view close = "</version>";
    std::vector<std::string> out;
    std::size_t pos = 0;
    while ((pos = metadata.find(open, pos)) != std::string_view::npos) {
        const std::size_t start = pos + open.size();
        const std::size_t end = std::min(metadata.find('<', start), metadata.size());
        if (end > start && metadata.substr(end).starts_with(close)) {
            out.emplace_back(metadata.substr(start, end - start));
            pos = end + close.size();
        } else {
            pos = start;
        }
    }
    return out;
}

}  // namespace skerryclient_lib::loaders

/*
 * Chooses the release of a preset mod and works out from that whether a preset can be used on a
 * game version. A lookup takes the per-preset table where it covers the preset and version, and
 * otherwise the table for 26.2; both hold for Fabric only. Where no pin is found, the general
 * release selection decides. The compatibility report makes this choice for each required mod of
 * the loader's presets and collects the failures.
 */
#include "mods/preset_pins.hpp"

#include <fmt/format.h>

#include <array>

#include "base/text.hpp"
#include "mods/preset_catalog.hpp"

namespace skerryclient_lib::mods {

namespace {

// A pin that holds whatever the preset is.
struct Pin {
    std::string_view slug;
    std::string_view version;
};

// A pin for one preset on one game version; both are compared exactly, so "1.21" does not cover
// "1.21.1".
struct PinRow {
    std::string_view preset;
    std::string_view minecraft;
    std::string_view slug;
    std::string_view version;
};

// Rows are read only for the pairs of preset and version that `has_preset_rows` accepts, so a row
// for a new pair needs a change there too. 1.21 and 1.21.1 share their releases but need a row
// each.
constexpr std::array kPresetPins{
    PinRow{"performance-plus", "1.21", "sodium", "mc1.21.1-0.6.13-fabric"},
    PinRow{"performance-plus", "1.21.1", "sodium", "mc1.21.1-0.6.13-fabric"},
    PinRow{"performance-plus", "1.21", "moreculling", "1.0.9"},
    PinRow{"performance-plus", "1.21.1", "moreculling", "1.0.9"},
    PinRow{"performance-plus", "1.21.4", "fabric-api", "0.119.4+1.21.4"},
    PinRow{"performance-plus", "1.21.4", "sodium", "mc1.21.4-0.6.13-fabric"},
    PinRow{"performance-plus", "1.21.4", "moreculling", "1.2.5"},
    PinRow{"performance-plus", "1.21.11", "fabric-api", "0.141.6+1.21.11"},
    PinRow{"performance-plus", "1.21.11", "sodium", "mc1.21.11-0.8.14-fabric"},
    PinRow{"performance-plus", "1.21.11", "moreculling", "1.6.2"},
    PinRow{"visual", "1.21.11", "iris", "1.10.7+1.21.11-fabric"},
    PinRow{"visual", "1.21.11", "sodium", "mc1.21.11-0.8.7-fabric"},
};

constexpr std::array k26_2Pins{
    Pin{"fabric-api", "0.160.0+26.2"},      Pin{"sodium", "mc26.2-0.9.1-fabric"},
    Pin{"lithium", "mc26.2-0.25.3-fabric"}, Pin{"iris", "1.11.2+26.2-fabric"},
    Pin{"entityculling", "1.10.5"},         Pin{"immediatelyfast", "1.16.4+26.2-fabric"},
    Pin{"ferrite-core", "9.0.0-fabric"},
};

bool is_fabric(std::string_view loader) {
    return text::ascii_lower(loader) == "fabric";
}

// Must agree with `kPresetPins`: a "visual" row for 1.21.4 would never be reached while this
// returns false for that pair.
bool has_preset_rows(std::string_view preset, std::string_view mc) {
    if (preset == "performance-plus")
        return mc == "1.21" || mc == "1.21.1" || mc == "1.21.4" || mc == "1.21.11";
    if (preset == "visual") return mc == "1.21.11";
    return false;
}

}  // namespace

// The preset plays no part here. The game version must match exactly, the loader in any case.
std::optional<std::string> pinned_version_26_2(std::string_view minecraft_version, std::string_view loader,
                                               std::string_view slug) {
    if (minecraft_version != "26.2" || !is_fabric(loader)) return std::nullopt;
    for (const auto& pin : k26_2Pins)
        if (pin.slug == slug) return std::string(pin.version);
    return std::nullopt;
}

std::optional<std::string> pinned_preset_version(std::string_view preset_id,
                                                 std::string_view minecraft_version, std::string_view loader,
                                                 std::string_view slug) {
    // Once a pair has rows, they alone decide. For performance-plus on Fabric 1.21.4, "sodium"
    // gives its pin, while "lithium" has no row and gives nothing, which leaves it to the release
    // selection.
    if (has_preset_rows(preset_id, minecraft_version) && is_fabric(loader)) {
        for (const auto& row : kPresetPins)
            if (row.preset == preset_id && row.minecraft == minecraft_version && row.slug == slug)
                return std::string(row.version);
        return std::nullopt;
    }
    // Takes the remaining pairs: "performance" with "26.2", "Fabric" and "sodium" gives
    // "mc26.2-0.9.1-fabric".
    return pinned_version_26_2(minecraft_version, loader, slug);
}

// A pin is binding: if that version cannot be found, the error is returned and no other release is
// tried.
Result<Json> preset_mod_release(const ModrinthClient& client, std::string_view preset_id,
                                std::string_view minecraft_version, std::string_view loader,
                                std::string_view slug) {
    if (auto pin = pinned_preset_version(preset_id, minecraft_version, loader, slug))
        return find_pinned_version(client, slug, minecraft_version, loader, *pin);
    return select_modrinth_release(client, slug, minecraft_version, loader);
}

Result<OrderedJson> preset_compatibility_with_client(const ModrinthClient& client,
                                                     std::string_view minecraft_version,
                                                     std::string_view loader) {
    OrderedJson out = OrderedJson::array();
    for (const Json& descriptor : preset_catalog()) {
        const std::string id = descriptor["id"].get<std::string>();
        // Presets of other loaders are left out, not marked unsupported, so a loader without
        // presets gives an empty list.
        if (!text::ascii_equals_ignoring_case(descriptor["loader"].get<std::string>(), loader) ||
            descriptor["loader"].get<std::string>().size() != loader.size())
            continue;
        SKERRY_TRY(resolved, resolve_preset(id, loader));
        OrderedJson missing = OrderedJson::array();
        std::string names;
        for (const auto& mod : resolved.mods) {
            if (!mod.required) continue;
            // Optional mods were passed over above and cannot make a preset unsupported. Whatever
            // the cause of a failure, the mod counts as missing and the row keeps the message.
            auto release = preset_mod_release(client, id, minecraft_version, loader, mod.slug);
            if (release) continue;
            OrderedJson row = OrderedJson::object();
            row["error"] = release.error().message();
            row["name"] = mod.name;
            row["slug"] = mod.slug;
            missing.push_back(std::move(row));
            names += (names.empty() ? "" : ", ") + std::string(mod.name);
        }
        OrderedJson entry = OrderedJson::object();
        entry["id"] = id;
        // Read before the move below, which would leave `missing` without its rows.
        const bool supported = missing.empty();
        entry["missing"] = std::move(missing);
        // With required mods A and B missing on 1.21.4 this reads "Not supported on Minecraft
        // 1.21.4: missing a compatible A, B release"; a supported preset has null.
        entry["reason"] =
            supported
                ? OrderedJson(nullptr)
                : OrderedJson(fmt::format("Not supported on Minecraft {}: missing a compatible {} release",
                                          minecraft_version, names));
        entry["supported"] = supported;
        out.push_back(std::move(entry));
    }
    return out;
}

Result<OrderedJson> preset_compatibility(std::string_view minecraft_version, std::string_view loader) {
    SKERRY_TRY(client, modrinth_client());
    return preset_compatibility_with_client(client, minecraft_version, loader);
}

}  // namespace skerryclient_lib::mods

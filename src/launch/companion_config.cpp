#include "launch/companion_config.hpp"

#include <algorithm>
#include <array>

#include "base/file_read.hpp"
#include "base/text.hpp"
#include "core/device_identity.hpp"
#include "core/storage.hpp"

namespace skerryclient_lib::companion {

namespace {

constexpr std::array<std::string_view, 7> rejected_uuids = {
    "03000200040005000006000700080009", "00020003000400050006000700080009",
    "01020304050607080910111213141516", "12345678123456781234567812345678",
    "12345678123456789012345678901234", "00000000000000000000000000000001",
    "4C4C4544000000000000000000000000"};

constexpr std::array<std::string_view, 22> placeholders = {"NONE",
                                                           "NULL",
                                                           "EMPTY",
                                                           "SERIAL",
                                                           "ABCDEF",
                                                           "UNKNOWN",
                                                           "DEFAULT",
                                                           "INVALID",
                                                           "123456789",
                                                           "1234567890",
                                                           "0123456789",
                                                           "ABCDEFGHIJ",
                                                           "SERIALNUMBER",
                                                           "NOTSPECIFIED",
                                                           "NOTAVAILABLE",
                                                           "DEFAULTSTRING",
                                                           "NOTAPPLICABLE",
                                                           "TOBEFILLEDBYOEM",
                                                           "SYSTEMPRODUCTNAME",
                                                           "SYSTEMSERIALNUMBER",
                                                           "CHASSISSERIALNUMBER",
                                                           "BASEBOARDSERIALNUMBER"};

std::string_view strip(std::string_view s, char c) {
    while (!s.empty() && s.front() == c) s.remove_prefix(1);
    while (!s.empty() && s.back() == c) s.remove_suffix(1);
    return s;
}

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (auto& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

}  // namespace

Json DeviceIdentity::to_json() const {
    auto or_null = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(); };
    return Json{{"hardwareId", or_null(hardware_id)},
                {"hardwareSource", hardware_id ? "uuid" : "none"},
                {"id", hardware_id ? *hardware_id : machine_id.value_or("")},
                {"machineId", or_null(machine_id)},
                {"provider", hardware_id ? "macos-hardware-v1" : "macos-machine-v1"}};
}

std::optional<std::string> ioreg_property_value(std::string_view output, std::string_view key) {
    const std::string needle = "\"" + std::string(key) + "\"";
    for (std::size_t start = 0; start <= output.size();) {
        auto nl = output.find('\n', start);
        auto line = output.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (line.find(needle) != std::string_view::npos) {
            auto eq = line.rfind('=');
            if (eq == std::string_view::npos) return std::nullopt;
            auto v = text::trim(line.substr(eq + 1));
            v = text::trim(strip(v, '"'));
            v = text::trim(strip(v, '\0'));
            if (v.empty()) return std::nullopt;
            auto upper = ascii_upper(v);
            auto normalized = hardware::normalize_identifier(upper);
            if (normalized.size() <= 3) return std::nullopt;
            if (std::find(placeholders.begin(), placeholders.end(), normalized) != placeholders.end())
                return std::nullopt;
            if (std::all_of(normalized.begin(), normalized.end(), [&](char c) { return c == normalized[0]; }))
                return std::nullopt;
            return upper;
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return std::nullopt;
}

Result<DeviceIdentity> identity_from_report(std::string_view report) {
    auto uuid = ioreg_property_value(report, "IOPlatformUUID");
    if (uuid) {
        auto normalized = hardware::normalize_identifier(*uuid);
        if (normalized.size() == 32 &&
            std::find(rejected_uuids.begin(), rejected_uuids.end(), normalized) != rejected_uuids.end())
            uuid.reset();
    }
    DeviceIdentity id;
    if (uuid) id.hardware_id = hardware::device_identity_digest("macos-hardware-v1", "SYSTEM_UUID=" + *uuid);
    auto serial = ioreg_property_value(report, "IOPlatformSerialNumber");
    auto machine_value = serial ? serial : uuid;
    if (machine_value) id.machine_id = hardware::device_identity_digest("macos-machine-v1", *machine_value);
    if (!id.hardware_id && !id.machine_id) return fail("macOS machine identity is unavailable");
    return id;
}

std::string platform_expert_report() {
    // Linux has no platform-expert listing; the firmware's own identifiers play its part.
    auto first_line = [](const char* path) -> std::string {
        auto bytes = read_whole_file(path);
        if (!bytes) return {};
        auto line = bytes->substr(0, bytes->find('\n'));
        return std::string(text::trim(line));
    };
    std::string uuid = first_line("/sys/class/dmi/id/product_uuid");
    if (uuid.empty()) uuid = first_line("/etc/machine-id");
    std::string serial = first_line("/sys/class/dmi/id/product_serial");
    std::string out;
    if (!uuid.empty()) out += "    \"IOPlatformUUID\" = \"" + uuid + "\"\n";
    if (!serial.empty()) out += "    \"IOPlatformSerialNumber\" = \"" + serial + "\"\n";
    return out;
}

Result<DeviceIdentity> machine_identity() {
    return identity_from_report(platform_expert_report());
}

std::string api_base(const std::optional<std::string>& client_api_base_url) {
    std::string_view v = client_api_base_url ? text::trim(*client_api_base_url) : std::string_view();
    while (!v.empty() && v.back() == '/') v.remove_suffix(1);
    return std::string(v);
}

Result<void> write_client_config(const std::filesystem::path& profile_game_dir, const std::string& api_base,
                                 bool companion, bool use_local_skin,
                                 const std::optional<DeviceIdentity>& identity) {
    const bool api = !api_base.empty();
    Json config = {
        {"apiBaseUrl", api_base},
        {"deviceIdentity", identity ? identity->to_json() : Json()},
        {"features",
         {{"multiplayerSkins", api && use_local_skin},
          {"serverBridge", true},
          {"skerryClientHud", companion},
          {"tabPeerBadges", api}}},
        {"launcherVersion", "1.3.14"},
        {"protocol", 2},
        {"transport", api ? "api" : "disabled"},
    };
    // Written afresh before every start, so the wait for the disk would buy nothing.
    return fs::write_json_replacing_unsynced(profile_game_dir / "skerryclient" / "client.json", config);
}

}  // namespace skerryclient_lib::companion

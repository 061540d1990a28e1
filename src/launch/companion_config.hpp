#pragma once
// client.json for the in-game companion, with a one-way identity of this machine.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::companion {

struct DeviceIdentity {
    std::optional<std::string> hardware_id;
    std::optional<std::string> machine_id;
    Json to_json() const;
};

// The value of `"key" = value` in the platform report, upper case, unless it is a placeholder.
std::optional<std::string> ioreg_property_value(std::string_view output, std::string_view key);

// The identity from a platform report in the form of the platform-expert listing.
Result<DeviceIdentity> identity_from_report(std::string_view report);

// This machine's report: its DMI product UUID (else its machine id) and its DMI serial number.
std::string platform_expert_report();

// The identity of this machine, or "macOS machine identity is unavailable".
Result<DeviceIdentity> machine_identity();

// API base: trimmed, every trailing "/" removed.
std::string api_base(const std::optional<std::string>& client_api_base_url);

Result<void> write_client_config(const std::filesystem::path& profile_game_dir, const std::string& api_base,
                                 bool companion, bool use_local_skin,
                                 const std::optional<DeviceIdentity>& identity);

}  // namespace skerryclient_lib::companion

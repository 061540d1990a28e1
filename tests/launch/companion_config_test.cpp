#include "launch/companion_config.hpp"

#include <gtest/gtest.h>

#include "core/device_identity.hpp"
#include "support/scratch_dir.hpp"

using namespace skerryclient_lib;
using nlohmann::json;

TEST(CompanionConfig, PropertyValues) {
    const char* report =
        "+-o Mac  <class IOPlatformExpertDevice>\n"
        "    \"IOPlatformUUID\" = \"4c4c4544-0000-0000-0000-000000000000\"\n"
        "    \"IOPlatformSerialNumber\" = \"Not Specified\"\n"
        "    \"board-id\" = <\"Mac-1\">\n"
        "    \"NoEquals\" \"x\"\n"
        "    \"Short\" = \"N/A\"\n"
        "    \"Zeros\" = \"00000000-0000-0000-0000-000000000000\"\n"
        "    \"Good\" = \"  c02xk1abjg5h\\0\"\n";
    EXPECT_EQ(companion::ioreg_property_value(report, "IOPlatformUUID"),
              "4C4C4544-0000-0000-0000-000000000000");
    EXPECT_EQ(companion::ioreg_property_value(report, "IOPlatformSerialNumber"), std::nullopt);
    EXPECT_EQ(companion::ioreg_property_value(report, "NoEquals"), std::nullopt);
    EXPECT_EQ(companion::ioreg_property_value(report, "Short"), std::nullopt);
    EXPECT_EQ(companion::ioreg_property_value(report, "Zeros"), std::nullopt);
    EXPECT_EQ(companion::ioreg_property_value(report, "Missing"), std::nullopt);
    EXPECT_EQ(companion::ioreg_property_value(std::string("\"Good\" = \"  c02xk1abjg5h\0\"", 26), "Good"),
              "C02XK1ABJG5H");
}

TEST(CompanionConfig, IdentityFromUuidAndSerial) {
    const std::string uuid = "12AB34CD-0000-4000-8000-00000000ABCD";
    auto both = companion::identity_from_report("\"IOPlatformUUID\" = \"" + uuid +
                                                "\"\n\"IOPlatformSerialNumber\" = \"C02XK1ABJG5H\"\n");
    ASSERT_TRUE(both);
    auto j = both->to_json();
    EXPECT_EQ(j["hardwareId"], hardware::device_identity_digest("macos-hardware-v1", "SYSTEM_UUID=" + uuid));
    EXPECT_EQ(j["machineId"], hardware::device_identity_digest("macos-machine-v1", "C02XK1ABJG5H"));
    EXPECT_EQ(j["id"], j["hardwareId"]);
    EXPECT_EQ(j["provider"], "macos-hardware-v1");
    EXPECT_EQ(j["hardwareSource"], "uuid");

    // A placeholder serial: the machine id comes from the UUID.
    auto no_serial = companion::identity_from_report("\"IOPlatformUUID\" = \"" + uuid +
                                                     "\"\n\"IOPlatformSerialNumber\" = \"SERIAL\"\n");
    ASSERT_TRUE(no_serial);
    EXPECT_EQ(no_serial->to_json()["machineId"], hardware::device_identity_digest("macos-machine-v1", uuid));

    // A rejected UUID with a good serial.
    auto rejected = companion::identity_from_report(
        "\"IOPlatformUUID\" = \"4c4c4544-0000-0000-0000-000000000000\"\n\"IOPlatformSerialNumber\" = "
        "\"C02XK1ABJG5H\"\n");
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->to_json()["hardwareId"], nullptr);
    EXPECT_EQ(rejected->to_json()["provider"], "macos-machine-v1");
    EXPECT_EQ(rejected->to_json()["hardwareSource"], "none");

    auto none = companion::identity_from_report("");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "macOS machine identity is unavailable");
}

TEST(CompanionConfig, ClientJson) {
    skerry_test::ScratchDir dir;
    auto base = companion::api_base(std::string("  https://api.example/v1/// "));
    EXPECT_EQ(base, "https://api.example/v1");
    ASSERT_TRUE(companion::write_client_config(dir.path(), base, false, true, std::nullopt));
    EXPECT_EQ(skerry_test::read_file(dir / "skerryclient/client.json"), R"({
  "apiBaseUrl": "https://api.example/v1",
  "deviceIdentity": null,
  "features": {
    "multiplayerSkins": true,
    "serverBridge": true,
    "skerryClientHud": false,
    "tabPeerBadges": true
  },
  "launcherVersion": "1.3.14",
  "protocol": 2,
  "transport": "api"
})");
    ASSERT_TRUE(companion::write_client_config(dir.path(), companion::api_base(std::nullopt), true, true,
                                               std::nullopt));
    auto j = json::parse(skerry_test::read_file(dir / "skerryclient/client.json"));
    EXPECT_EQ(j["transport"], "disabled");
    EXPECT_EQ(j["features"]["multiplayerSkins"], false);
    EXPECT_EQ(j["features"]["tabPeerBadges"], false);
    EXPECT_EQ(j["features"]["skerryClientHud"], true);
}

// Offline players' identities: the name-based UUID of "OfflinePlayer:" + name.
#include <gtest/gtest.h>

#include "accounts/offline_identity.hpp"

namespace {

using skerryclient_lib::accounts::get_offline_uuid_command;

const char* kRefused = "Username must be 3–16 characters and use only letters, numbers, or underscores.";

struct Vector {
    const char* name;
    const char* uuid;
};

class OfflineUuidVectors : public ::testing::TestWithParam<Vector> {};

// Values from an independent RFC 4122 version-3 implementation (Python's uuid over hashlib.md5).
TEST_P(OfflineUuidVectors, MatchTheNameBasedUuid) {
    auto got = get_offline_uuid_command(GetParam().name);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, GetParam().uuid);
    EXPECT_EQ((*got)[14], '3');
    EXPECT_NE(std::string("89ab").find((*got)[19]), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Names, OfflineUuidVectors,
                         ::testing::Values(Vector{"Notch", "b50ad385-829d-3141-a216-7e7d7539ba7f"},
                                           Vector{"Steve", "5627dd98-e6be-3c21-b8a8-e92344183641"},
                                           Vector{"steve", "53909932-f794-33c0-9329-948045a4c1ce"},
                                           Vector{"abc", "3d5cec06-bd15-31fa-982f-5dac8c06f1c7"},
                                           Vector{"ABCDEFGHIJKLMNOP", "2b74a1cc-0832-35db-8638-abf7e029466d"},
                                           Vector{"_x_", "fa7246b5-41db-3b84-837a-3c43e5cca127"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

class OfflineUuidRefusals : public ::testing::TestWithParam<const char*> {};

TEST_P(OfflineUuidRefusals, AreRefusedWithTheNameRule) {
    auto got = get_offline_uuid_command(GetParam());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), kRefused);
}

INSTANTIATE_TEST_SUITE_P(Names, OfflineUuidRefusals,
                         ::testing::Values("ab", "ABCDEFGHIJKLMNOPQ", "", "has space", "has-hyphen", "Jürgen", " Steve",
                                           "Steve\n"),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace

/*
 * Checks the device digest against the openssl command line, which hashes the same bytes on its
 * own, and then what goes into it: the scheme, and the value exactly as given. Normalizing an
 * identifier is a separate step that the digest does not do for its caller.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/process.hpp"
#include "core/device_identity.hpp"
#include "core_test_home.hpp"

namespace core_test {
namespace {

using namespace skerryclient_lib;
using hardware::device_identity_digest;
using hardware::normalize_identifier;

// The same digest through the openssl command line, from the exact input bytes.
std::string openssl_identity(const std::string& scheme, const std::string& value) {
    const skerry_test::ScratchDir scratch;
    const stdfs::path dir = scratch.path();
    std::string input = "SkerryClient device identity";
    // The zero bytes keep the parts apart. Without them, scheme "ab" with value "c" would give the
    // same input as "a" with "bc". push_back is used because a literal's zero byte would end the
    // text being appended.
    input.push_back('\0');
    input += scheme;
    input.push_back('\0');
    input += value;
    write_file(dir / "input", input);
    // After the script, sh takes the next argument as $0 and the one after it as $1, so the extra
    // "sh" fills the first place and the path arrives as $1.
    auto out = process::run("sh", {"-c", "openssl dgst -sha256 -binary \"$1\" | openssl base64 -A", "sh",
                                   (dir / "input").string()});
    EXPECT_TRUE(out && out->status.success());
    if (!out) return {};
    std::string b64 = out->stdout_text;
    while (!b64.empty() && (b64.back() == '=' || b64.back() == '\n')) b64.pop_back();
    // Turns standard base64 into its URL-safe alphabet; the padding is already gone.
    for (char& c : b64) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return b64;
}

TEST(DeviceIdentity, DigestMatchesAnIndependentComputation) {
    const std::pair<std::string, std::string> vectors[] = {
        {"macos-hardware-v1", "SYSTEM_UUID=00000000-0000-1000-8000-0123456789AB"},
        {"macos-machine-v1", "C02XK1ZZJG5H"},
        {"macos-machine-v1", ""},
        {"macos-hardware-v1", "SYSTEM_UUID=\xC3\xA9T\xC3\xA9"},
    };
    for (const auto& [scheme, value] : vectors) {
        const std::string id = device_identity_digest(scheme, value);
        // SHA-256 gives 32 bytes, which base64 writes as 44 characters with one "=" at the end, so
        // 43 remain.
        EXPECT_EQ(id.size(), 43u);
        EXPECT_EQ(id.find_first_of("=+/"), std::string::npos);
        EXPECT_EQ(id, openssl_identity(scheme, value)) << scheme << " " << value;
    }
}

TEST(DeviceIdentity, SchemeAndExactValueEnterTheDigest) {
    const std::string uuid = "SYSTEM_UUID=00000000-0000-1000-8000-0123456789AB";
    EXPECT_NE(device_identity_digest("macos-hardware-v1", "X"), device_identity_digest("macos-machine-v1", "X"));
    // Dashes and the "_" of SYSTEM_UUID vanish in normalizing, so equal digests here would mean
    // that the digest normalizes by itself.
    EXPECT_NE(device_identity_digest("macos-hardware-v1", uuid),
              device_identity_digest("macos-hardware-v1", normalize_identifier(uuid)));
    EXPECT_EQ(device_identity_digest("macos-machine-v1", "A"), device_identity_digest("macos-machine-v1", "A"));
}

// Braces, dashes, dots, slashes, underscores and spaces go; letter case and the bytes of non-ASCII
// characters stay. An identifier made of separators alone becomes empty.
TEST(DeviceIdentity, NormalizingDropsOnlyTheSeparators) {
    EXPECT_EQ(normalize_identifier("{0a1B2c3D-0000-1000-8000-0123456789AB}"), "0a1B2c3D0000100080000123456789AB");
    EXPECT_EQ(normalize_identifier("a.b/c_d e-f"), "abcdef");
    EXPECT_EQ(normalize_identifier("x\xC3\xA9-y"), "x\xC3\xA9y");
    EXPECT_EQ(normalize_identifier(" -./_{}"), "");
    EXPECT_EQ(normalize_identifier(""), "");
}

}  // namespace
}  // namespace core_test

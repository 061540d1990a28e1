// The skin gate: size, signature, header dimensions and decoding, in that order, and the PNG codec.
#include <gtest/gtest.h>

#include "accounts/builtin_skins.hpp"
#include "accounts/png_image.hpp"
#include "accounts/skin_check.hpp"
#include "accounts/skin_upload.hpp"
#include "accounts_support.hpp"

namespace {

using namespace accounts_test;
namespace skin = skerryclient_lib::skin;
namespace png = skerryclient_lib::png;

std::string check(const std::string& bytes) {
    auto r = skin::validate_skin_png(bytes);
    return r ? "ok" : r.error().message();
}

TEST(SkinCheck, RefusesInTheDocumentedOrder) {
    const std::string too_large = "\x89PNG\r\n\x1a\n" + std::string(262'145 - 8, 'x');
    const std::string gif = "GIF89a" + std::string(100, '\0');
    struct Case {
        std::string bytes;
        const char* expected;
    } cases[] = {
        {fixture("skin_64x64.png"), "ok"},
        {fixture("skin_64x64_rgb.png"), "ok"},
        {fixture("skin_64x64_100k.png"), "ok"},
        {too_large, "Skin PNG is unexpectedly large (max 256 KB)"},
        {std::string(262'145, 'x'), "Skin PNG is unexpectedly large (max 256 KB)"},
        {gif, "Minecraft skins must be PNG files"},
        {"\x89PNG", "Minecraft skins must be PNG files"},
        {"", "Minecraft skins must be PNG files"},
        {fixture("truncated_64x64.png"), "Skin PNG could not be decoded"},
        {std::string(png::kSignature) + "garbage that is no chunk", "Skin PNG could not be decoded"},
        {fixture("skin_64x32.png"), "Use a standard 64×64 Minecraft Java skin PNG"},
        {fixture("skin_128x128.png"), "Use a standard 64×64 Minecraft Java skin PNG"},
        // Refused from its header alone: nothing is allocated for 3.6 billion pixels.
        {fixture("huge_header.png"), "Use a standard 64×64 Minecraft Java skin PNG"},
    };
    for (const auto& c : cases) EXPECT_EQ(check(c.bytes), c.expected) << c.bytes.size() << " bytes";
}

TEST(PngCodec, DecodeRefusesHeadersAboveTheLimitBeforeDecoding) {
    auto huge = png::decode_rgba(fixture("huge_header.png"), 4096, 4096);
    ASSERT_FALSE(huge);
    EXPECT_NE(huge.error().message().find("60000x60000"), std::string::npos);
}

TEST(PngCodec, EncodedPixelsDecodeToTheSameValues) {
    auto original = png::decode_rgba(fixture("skin_64x64_rgb.png"), 64, 64);
    ASSERT_TRUE(original);
    auto encoded = png::encode_rgba(*original);
    ASSERT_TRUE(encoded);
    auto back = png::decode_rgba(*encoded, 64, 64);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgba, original->rgba);
    EXPECT_EQ(original->pixel(3, 5)[3], 255) << "RGB input gains an opaque alpha channel";
}

TEST(BuiltinSkins, TheDefaultSkinPassesTheCheckAndTheGuardIsTransparent) {
    EXPECT_EQ(check(skin::default_offline_skin_png()), "ok");
    auto guard = png::decode_rgba(skin::no_cape_guard_png(), 64, 64);
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->width, 64u);
    EXPECT_EQ(guard->height, 32u);
    for (std::size_t i = 3; i < guard->rgba.size(); i += 4) ASSERT_EQ(guard->rgba[i], 0);
}

TEST(SkinVariants, UploadAndStoredRulesDiffer) {
    struct Case {
        const char* given;
        const char* upload;  // or the refusal
        const char* stored;
    } cases[] = {
        {" Alex ", "slim", "classic"}, {"ALEX", "slim", "slim"},   {"Slim", "slim", "slim"},
        {"steve", "classic", "classic"}, {"wide", "classic", "classic"}, {"classic", "classic", "classic"},
        {"", "Skin model must be Classic/Steve or Slim/Alex", "classic"},
        {"default", "Skin model must be Classic/Steve or Slim/Alex", "classic"},
    };
    for (const auto& c : cases) {
        auto up = skin::upload_variant(c.given);
        EXPECT_EQ(up ? *up : up.error().message(), c.upload) << '"' << c.given << '"';
        EXPECT_EQ(skin::stored_variant(c.given), c.stored) << '"' << c.given << '"';
    }
}

TEST(SkinTexts, PaddedBase64AndTextureUrlUpgrade) {
    EXPECT_TRUE(skin::decode_padded_base64("aGk="));
    EXPECT_FALSE(skin::decode_padded_base64("aGk"));
    EXPECT_EQ(skin::upgrade_texture_url("http://textures.minecraft.net/texture/ab"), "https://textures.minecraft.net/texture/ab");
    EXPECT_EQ(skin::upgrade_texture_url("http://textures.minecraft.net/"), "http://textures.minecraft.net/");
    EXPECT_EQ(skin::upgrade_texture_url("http://example.com/texture/ab"), "http://example.com/texture/ab");
    EXPECT_EQ(skin::upgrade_texture_url("http://textures.minecraft.net.example.com/x"),
              "http://textures.minecraft.net.example.com/x");
}

}  // namespace

namespace {

TEST(SkinUploadForm, HoldsTheVariantThenTheFile) {
    const std::string form = skerryclient_lib::skin::skin_upload_form("B", "slim", "PNGDATA", "my \"skin\".png");
    EXPECT_EQ(form,
              "--B\r\nContent-Disposition: form-data; name=\"variant\"\r\n\r\nslim\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"my _skin_.png\"\r\n"
              "Content-Type: image/png\r\n\r\nPNGDATA\r\n--B--\r\n");
}

}  // namespace

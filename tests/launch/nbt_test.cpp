/*
 * Checks the NBT reader and writer against real files, against hand-made bytes and against a
 * second reader. Captured server lists must come through a read and a write unchanged, while a
 * tree built in memory is written and then judged by the Python reader, so a mistake shared by the
 * library's two halves would still show. Malformed documents are put together from raw bytes with
 * be32 and root_with. The tests share no state and can run in any order.
 */
#include "base/nbt.hpp"

#include <gtest/gtest.h>

#include <string>

#include "nbt_reader.hpp"
#include "support/scratch_dir.hpp"

using namespace skerryclient_lib;
using skerry_test::independent_nbt_dump;
using skerry_test::named;

namespace {

std::string fixture(const std::string& name) {
    return skerry_test::read_file(std::string(SKERRY_FIXTURES_DIR) + "/launch/" + name);
}

// Gives the big-endian form NBT uses. Going through the unsigned type keeps the shifts of a
// negative count well defined: -1 gives ff ff ff ff, and 1 gives 00 00 00 01.
std::string be32(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
            static_cast<char>(u)};
}

// A root compound around `body` (named tags, End appended).
std::string root_with(const std::string& body) {
    // The length 3 is passed because the literal holds NULs, where a plain conversion from const
    // char* would stop. The bytes are type 0x0a (compound) and a two-byte name length of zero.
    return std::string("\x0a\x00\x00", 3) + body + std::string(1, '\0');
}

}  // namespace

TEST(Nbt, RealServersFilesRoundTripByteForByte) {
    for (const char* name :
         {"servers-legacy-utf8-icons.dat", "servers-modern-hidden-icons.dat", "servers-minimal-hidden.dat"}) {
        SCOPED_TRACE(name);
        auto bytes = fixture(name);
        auto root = nbt::read(bytes);
        ASSERT_TRUE(root) << root.error().chain();
        auto again = nbt::write(*root);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, bytes);
    }
}

TEST(Nbt, ReadsTheGameWrittenUtf8Name) {
    auto root = nbt::read(fixture("servers-legacy-utf8-icons.dat"));
    ASSERT_TRUE(root);
    const auto* servers = root->find("servers")->list();
    ASSERT_NE(servers, nullptr);
    ASSERT_EQ(servers->items.size(), 7u);
    bool found = false;
    for (const auto& s : servers->items)
        if (const auto* n = s.compound()->find("name"); n && *n->string() == "Minecraft 服务器") found = true;
    EXPECT_TRUE(found);
}

TEST(Nbt, ModifiedUtf8BothWays) {
    // NUL and a character beyond U+FFFF, in the forms the game writes.
    std::string utf8 = std::string("a\0b", 3) + "\xF0\x9F\x98\x80";
    // The literal is split because a hex escape swallows every hex digit after it, and b is one.
    // NUL becomes C0 80, and U+1F600 becomes the surrogates D83D and DE00 at three bytes each, so
    // 7 bytes grow to 10.
    std::string modified = std::string(
                               "a\xC0\x80"
                               "b") +
                           "\xED\xA0\xBD\xED\xB8\x80";
    EXPECT_EQ(nbt::encode_modified_utf8(utf8), modified);
    auto back = nbt::decode_modified_utf8(modified);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, utf8);
    // A lone surrogate comes back as it was written.
    std::string lone =
        "\xED\xA0\xBD"
        "x";
    auto decoded = nbt::decode_modified_utf8(lone);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(nbt::encode_modified_utf8(*decoded), lone);
    // 0x80 is a continuation byte with no lead byte, and E0 opens a three-byte form that stops
    // after two.
    EXPECT_FALSE(nbt::decode_modified_utf8("\x80"));
    EXPECT_FALSE(nbt::decode_modified_utf8("\xE0\x80"));
}

TEST(Nbt, WrittenTreeReadsBackWithTheIndependentReader) {
    nbt::Compound inner;
    inner.entries.push_back({"s", nbt::Tag{std::string("x\0\xF0\x9F\x98\x80", 6)}});
    inner.entries.push_back({"d", nbt::Tag{2.5}});
    inner.entries.push_back({"f", nbt::Tag{-1.25f}});
    inner.entries.push_back({"l", nbt::Tag{std::int64_t{-5000000000}}});
    inner.entries.push_back({"sh", nbt::Tag{std::int16_t{-2}}});
    inner.entries.push_back({"ba", nbt::Tag{std::vector<std::int8_t>{1, -1}}});
    inner.entries.push_back({"ia", nbt::Tag{std::vector<std::int32_t>{7, -70000}}});
    inner.entries.push_back({"la", nbt::Tag{std::vector<std::int64_t>{1LL << 40}}});
    nbt::Compound root;
    root.entries.push_back({"inner", nbt::Tag{inner}});
    // An empty list has no element to take a type from, so it carries End, which the dump shows as
    // 0 under "of".
    root.entries.push_back({"empty", nbt::Tag{nbt::List{nbt::TagType::end, {}}}});
    auto bytes = nbt::write(root);
    ASSERT_TRUE(bytes);
    skerry_test::ScratchDir dir;
    auto dump = independent_nbt_dump(dir.write("t.dat", *bytes));
    ASSERT_FALSE(dump.contains("error")) << dump.dump();
    EXPECT_EQ(dump["name"], "");
    EXPECT_EQ(dump["trailing"], 0);
    // The dump holds a compound as [name, tag] pairs and a tag as an object with "t" and "v", so
    // each level down takes named and then ["v"].
    auto in = named(dump["v"], "inner")["v"];
    EXPECT_EQ(named(in, "s")["v"], std::string("x\0\xF0\x9F\x98\x80", 6));
    EXPECT_EQ(named(in, "d")["v"], 2.5);
    EXPECT_EQ(named(in, "f")["v"], -1.25);
    // JSON does not tell a float from a double, so the type id 5 has to.
    EXPECT_EQ(named(in, "f")["t"], 5);
    EXPECT_EQ(named(in, "l")["v"], -5000000000LL);
    EXPECT_EQ(named(in, "sh")["v"], -2);
    EXPECT_EQ(named(in, "ba")["v"], nlohmann::json::array({1, -1}));
    EXPECT_EQ(named(in, "ia")["v"], nlohmann::json::array({7, -70000}));
    EXPECT_EQ(named(in, "la")["v"], nlohmann::json::array({1LL << 40}));
    EXPECT_EQ(named(dump["v"], "empty")["v"]["of"], 0);
}

TEST(Nbt, HostileDocumentsAreRefusedWithoutAllocating) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string deep("\x0a\x00\x00", 3);
    for (int i = 0; i < 600; ++i)
        deep += std::string(
            "\x0a\x00\x01"
            "a",
            4);
    std::string deep_lists = std::string("\x0a\x00\x00", 3) + std::string(
                                                                  "\x09\x00\x01"
                                                                  "a",
                                                                  4);
    // A list element has no type or name of its own, so a level is five bytes: the element type
    // (list again) and a count of 1.
    for (int i = 0; i < 600; ++i) deep_lists += "\x09" + be32(1);
    // Some counts go far past the data: 100,000,000 longs would need 800 MB where little more than
    // eight bytes follow. The count has to be held against what is left before room is reserved
    // for it.
    const Case cases[] = {
        {"empty file", ""},
        {"root is not a compound", std::string("\x08\x00\x00\x00\x00", 5)},
        {"truncated root", std::string("\x0a\x00\x00\x01\x00\x01", 6)},
        {"unknown tag type", root_with(std::string("\x0d\x00\x01x", 4))},
        {"byte array count past the end", root_with(std::string("\x07\x00\x01x", 4) + be32(0x7fffffff))},
        {"long array count past the end",
         root_with(std::string("\x0c\x00\x01x", 4) + be32(100000000) + "12345678")},
        {"negative count", root_with(std::string("\x0b\x00\x01x", 4) + be32(-1))},
        {"list count past the end", root_with(std::string("\x09\x00\x01x\x0a", 5) + be32(0x7fffffff))},
        {"non-empty list of End", root_with(std::string("\x09\x00\x01x\x00", 5) + be32(3))},
        {"string past the end", root_with(std::string("\x08\x00\x01x\xff\xff", 6))},
        {"compounds nested too deep", deep},
        {"lists nested too deep", deep_lists},
        {"bad modified UTF-8 name", root_with(std::string("\x01\x00\x01\xff\x05", 5))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(nbt::read(c.bytes));
    }
    // Nesting within the bound reads.
    std::string ok("\x0a\x00\x00", 3);
    for (int i = 0; i < 500; ++i)
        ok += std::string(
            "\x0a\x00\x01"
            "a",
            4);
    // The root and the 500 compounds inside it each need an End byte, hence 501.
    ok += std::string(501, '\0');
    EXPECT_TRUE(nbt::read(ok));
}

TEST(Nbt, WriterRefusesWhatTheFormatCannotHold) {
    nbt::Compound long_string;
    // A string's length is an unsigned 16-bit field, so 65535 encoded bytes is the most it holds.
    // This one is a byte over; the last case below fills it exactly.
    long_string.entries.push_back({"s", nbt::Tag{std::string(65536, 'a')}});
    EXPECT_FALSE(nbt::write(long_string));
    // NUL takes two bytes once encoded, so 40,000 of them no longer fit.
    nbt::Compound nul_string;
    nul_string.entries.push_back({"s", nbt::Tag{std::string(40000, '\0')}});
    EXPECT_FALSE(nbt::write(nul_string));
    nbt::Compound mixed;
    // A list states one type for its elements, which are written without their own, so a byte
    // among ints could not be read back.
    mixed.entries.push_back({"l", nbt::Tag{nbt::List{nbt::TagType::int_, {nbt::Tag{std::int8_t{1}}}}}});
    EXPECT_FALSE(nbt::write(mixed));
    nbt::Compound fits;
    fits.entries.push_back({"s", nbt::Tag{std::string(65535, 'a')}});
    EXPECT_TRUE(nbt::write(fits));
}

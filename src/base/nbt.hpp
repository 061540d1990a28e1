#pragma once
// Uncompressed, big-endian NBT: the game's own binary tree format (servers.dat and friends).
// The reader refuses anything it cannot hold safely: nesting deeper than `max_depth`, counts that
// ask for more bytes than are left, unknown tag types. Strings are converted between NBT's
// modified UTF-8 and UTF-8 both ways, so unusual names survive a read and a write unchanged.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace skerryclient_lib::nbt {

enum class TagType : std::uint8_t {
    end = 0,
    byte = 1,
    short_ = 2,
    int_ = 3,
    long_ = 4,
    float_ = 5,
    double_ = 6,
    byte_array = 7,
    string = 8,
    list = 9,
    compound = 10,
    int_array = 11,
    long_array = 12,
};

inline constexpr int max_depth = 512;

struct Tag;
struct NamedTag;

struct List {
    TagType element_type = TagType::end;
    std::vector<Tag> items;
};

// Named tags in file order; names are not required to be unique by the format, so none are merged.
struct Compound {
    std::vector<NamedTag> entries;

    const Tag* find(std::string_view name) const;
    Tag* find(std::string_view name);
};

struct Tag {
    using Value = std::variant<std::monostate, std::int8_t, std::int16_t, std::int32_t, std::int64_t, float,
                               double, std::vector<std::int8_t>, std::string, List, Compound,
                               std::vector<std::int32_t>, std::vector<std::int64_t>>;
    Value value;

    // The variant's index equals the tag type byte (monostate stands for End).
    TagType type() const { return static_cast<TagType>(value.index()); }
    const std::string* string() const { return std::get_if<std::string>(&value); }
    const Compound* compound() const { return std::get_if<Compound>(&value); }
    const List* list() const { return std::get_if<List>(&value); }
};

struct NamedTag {
    std::string name;
    Tag tag;
};

// Reads a whole document: a Compound root whose name is skipped. Bytes after the root are ignored.
Result<Compound> read(std::string_view bytes);
// Writes a Compound root with an empty name. Fails on a string over 65,535 encoded bytes, a list
// whose items are not all of its element type, or an array or list over 2^31-1 items.
Result<std::string> write(const Compound& root);

// NBT's modified UTF-8: U+0000 as C0 80 and characters beyond U+FFFF as two three-byte surrogates.
// Lone surrogates travel as their three-byte forms, so a string the game wrote comes back as it was.
Result<std::string> decode_modified_utf8(std::string_view bytes);
std::string encode_modified_utf8(std::string_view utf8);

}  // namespace skerryclient_lib::nbt

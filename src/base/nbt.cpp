#include "base/nbt.hpp"

#include <bit>
#include <cstring>
#include <limits>

namespace skerryclient_lib::nbt {

const Tag* Compound::find(std::string_view name) const {
    for (const auto& e : entries)
        if (e.name == name) return &e.tag;
    return nullptr;
}

Tag* Compound::find(std::string_view name) {
    for (auto& e : entries)
        if (e.name == name) return &e.tag;
    return nullptr;
}

namespace {

void append_unit(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_high(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

Result<std::string> decode_modified_utf8(std::string_view bytes) {
    // First into UTF-16 code units, exactly as the game's reader sees them.
    std::vector<std::uint32_t> units;
    units.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        auto c = static_cast<unsigned char>(bytes[i]);
        auto cont = [&](std::size_t k) {
            return i + k < bytes.size() && (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        };
        auto at = [&](std::size_t k) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + k]));
        };
        switch (c >> 4) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            case 6:
            case 7:
                units.push_back(c);
                i += 1;
                break;
            case 12:
            case 13:
                if (!cont(1)) return fail("Malformed modified UTF-8 at byte " + std::to_string(i));
                units.push_back(((c & 0x1Fu) << 6) | (at(1) & 0x3F));
                i += 2;
                break;
            case 14:
                if (!cont(1) || !cont(2))
                    return fail("Malformed modified UTF-8 at byte " + std::to_string(i));
                units.push_back(((c & 0x0Fu) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F));
                i += 3;
                break;
            default:
                return fail("Malformed modified UTF-8 at byte " + std::to_string(i));
        }
    }
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (is_high(units[i]) && i + 1 < units.size() && is_low(units[i + 1])) {
            append_unit(out, 0x10000 + ((units[i] - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            append_unit(out, units[i]);
        }
    }
    return out;
}

std::string encode_modified_utf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    auto cont = [&](std::size_t i) { return i < utf8.size() && (byte(i) & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = byte(i);
        if (c == 0) {
            out += "\xC0\x80";
            i += 1;
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2 && cont(i + 1)) {
            out.append(utf8.substr(i, 2));
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
            // Three-byte forms, surrogates included (they come from a lone surrogate read earlier).
            out.append(utf8.substr(i, 3));
            i += 3;
        } else if ((c & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            std::uint32_t cp = ((c & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) |
                               ((byte(i + 2) & 0x3Fu) << 6) | (byte(i + 3) & 0x3Fu);
            if (cp < 0x10000 || cp > 0x10FFFF) {
                out += "\xEF\xBF\xBD";
            } else {
                cp -= 0x10000;
                append_unit(out, 0xD800 + (cp >> 10));
                append_unit(out, 0xDC00 + (cp & 0x3FF));
            }
            i += 4;
        } else {
            out += "\xEF\xBF\xBD";
            i += 1;
        }
    }
    return out;
}

namespace {

class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::size_t left() const { return bytes_.size() - pos_; }

    Result<std::string_view> take(std::size_t n) {
        if (n > left()) return fail("NBT data ends early at byte " + std::to_string(pos_));
        auto out = bytes_.substr(pos_, n);
        pos_ += n;
        return out;
    }

    template <typename T>
    Result<T> number() {
        SKERRY_TRY(raw, take(sizeof(T)));
        using U = std::conditional_t<
            sizeof(T) == 1, std::uint8_t,
            std::conditional_t<sizeof(T) == 2, std::uint16_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        U v = 0;
        for (char ch : raw) v = static_cast<U>((v << 8) | static_cast<unsigned char>(ch));
        return std::bit_cast<T>(v);
    }

    Result<std::string> string() {
        SKERRY_TRY(length, number<std::uint16_t>());
        SKERRY_TRY(raw, take(length));
        return decode_modified_utf8(raw);
    }

    Result<std::size_t> count(std::size_t min_item_bytes) {
        SKERRY_TRY(n, number<std::int32_t>());
        if (n < 0) return fail("NBT count is negative at byte " + std::to_string(pos_ - 4));
        auto size = static_cast<std::size_t>(n);
        // A corrupt count must not make us allocate: every item needs at least this many bytes.
        if (min_item_bytes > 0 && size > left() / min_item_bytes)
            return fail("NBT count " + std::to_string(size) + " exceeds the data left at byte " +
                        std::to_string(pos_ - 4));
        return size;
    }

    template <typename T>
    Result<std::vector<T>> array() {
        SKERRY_TRY(n, count(sizeof(T)));
        std::vector<T> out;
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            SKERRY_TRY(v, number<T>());
            out.push_back(v);
        }
        return out;
    }

    Result<Tag> payload(TagType type, int depth) {
        switch (type) {
            case TagType::byte:
                return wrap(number<std::int8_t>());
            case TagType::short_:
                return wrap(number<std::int16_t>());
            case TagType::int_:
                return wrap(number<std::int32_t>());
            case TagType::long_:
                return wrap(number<std::int64_t>());
            case TagType::float_:
                return wrap(number<float>());
            case TagType::double_:
                return wrap(number<double>());
            case TagType::byte_array:
                return wrap(array<std::int8_t>());
            case TagType::string:
                return wrap(string());
            case TagType::int_array:
                return wrap(array<std::int32_t>());
            case TagType::long_array:
                return wrap(array<std::int64_t>());
            case TagType::list:
                return list(depth);
            case TagType::compound:
                return compound(depth);
            case TagType::end:
                break;
        }
        return fail("NBT End tag where a value was expected");
    }

    Result<TagType> tag_type() {
        SKERRY_TRY(raw, number<std::uint8_t>());
        if (raw > static_cast<std::uint8_t>(TagType::long_array))
            return fail("Unknown NBT tag type " + std::to_string(raw) + " at byte " +
                        std::to_string(pos_ - 1));
        return static_cast<TagType>(raw);
    }

    Result<Tag> compound(int depth) {
        if (depth >= max_depth) return fail("NBT nesting is deeper than " + std::to_string(max_depth));
        Compound out;
        while (true) {
            SKERRY_TRY(type, tag_type());
            if (type == TagType::end) break;
            SKERRY_TRY(name, string());
            SKERRY_TRY(value, payload(type, depth + 1));
            out.entries.push_back({std::move(name), std::move(value)});
        }
        return Tag{std::move(out)};
    }

  private:
    static std::size_t min_payload(TagType type) {
        switch (type) {
            case TagType::end:
                return 0;
            case TagType::byte:
                return 1;
            case TagType::short_:
            case TagType::string:
                return 2;
            case TagType::int_:
            case TagType::float_:
            case TagType::byte_array:
            case TagType::int_array:
            case TagType::long_array:
                return 4;
            case TagType::long_:
            case TagType::double_:
                return 8;
            case TagType::list:
                return 5;
            case TagType::compound:
                return 1;
        }
        return 1;
    }

    Result<Tag> list(int depth) {
        if (depth >= max_depth) return fail("NBT nesting is deeper than " + std::to_string(max_depth));
        SKERRY_TRY(element, tag_type());
        SKERRY_TRY(n, count(std::max<std::size_t>(min_payload(element), 1)));
        if (element == TagType::end && n > 0) return fail("NBT list of End tags is not empty");
        List out{element, {}};
        out.items.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            SKERRY_TRY(item, payload(element, depth + 1));
            out.items.push_back(std::move(item));
        }
        return Tag{std::move(out)};
    }

    template <typename T>
    static Result<Tag> wrap(Result<T> r) {
        if (!r) return std::unexpected(std::move(r.error()));
        return Tag{std::move(*r)};
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

class Writer {
  public:
    template <typename T>
    void number(T v) {
        using U = std::conditional_t<
            sizeof(T) == 1, std::uint8_t,
            std::conditional_t<sizeof(T) == 2, std::uint16_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        auto u = std::bit_cast<U>(v);
        for (int shift = (sizeof(T) - 1) * 8; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((u >> shift) & 0xFF));
    }

    Result<void> string(std::string_view utf8) {
        auto encoded = encode_modified_utf8(utf8);
        if (encoded.size() > std::numeric_limits<std::uint16_t>::max())
            return fail("NBT string is longer than 65,535 bytes");
        number(static_cast<std::uint16_t>(encoded.size()));
        out += encoded;
        return {};
    }

    Result<void> count(std::size_t n) {
        if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            return fail("NBT list or array is too long");
        number(static_cast<std::int32_t>(n));
        return {};
    }

    template <typename T>
    Result<void> array(const std::vector<T>& values) {
        SKERRY_CHECK(count(values.size()));
        for (T v : values) number(v);
        return {};
    }

    Result<void> payload(const Tag& tag, int depth) {
        if (depth > max_depth) return fail("NBT nesting is deeper than " + std::to_string(max_depth));
        return std::visit(
            [&](const auto& v) -> Result<void> {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::monostate>) {
                    return fail("NBT End tag cannot be written as a value");
                } else if constexpr (std::is_same_v<V, std::string>) {
                    return string(v);
                } else if constexpr (std::is_same_v<V, List>) {
                    number(static_cast<std::uint8_t>(v.element_type));
                    SKERRY_CHECK(count(v.items.size()));
                    for (const auto& item : v.items) {
                        if (item.type() != v.element_type)
                            return fail("NBT list holds a tag of another type");
                        SKERRY_CHECK(payload(item, depth + 1));
                    }
                    return {};
                } else if constexpr (std::is_same_v<V, Compound>) {
                    for (const auto& e : v.entries) {
                        if (e.tag.type() == TagType::end) return fail("NBT End tag cannot be named");
                        number(static_cast<std::uint8_t>(e.tag.type()));
                        SKERRY_CHECK(string(e.name));
                        SKERRY_CHECK(payload(e.tag, depth + 1));
                    }
                    number(static_cast<std::uint8_t>(TagType::end));
                    return {};
                } else if constexpr (std::is_arithmetic_v<V>) {
                    number(v);
                    return {};
                } else {
                    return array(v);
                }
            },
            tag.value);
    }

    std::string out;
};

}  // namespace

Result<Compound> read(std::string_view bytes) {
    Reader reader(bytes);
    SKERRY_TRY(type, reader.tag_type());
    if (type != TagType::compound) return fail("NBT root is not a Compound");
    SKERRY_TRY(name, reader.string());
    (void)name;
    SKERRY_TRY(root, reader.compound(0));
    return std::get<Compound>(std::move(root.value));
}

Result<std::string> write(const Compound& root) {
    Writer writer;
    writer.number(static_cast<std::uint8_t>(TagType::compound));
    writer.number(static_cast<std::uint16_t>(0));
    SKERRY_CHECK(writer.payload(Tag{root}, 0));
    return std::move(writer.out);
}

}  // namespace skerryclient_lib::nbt

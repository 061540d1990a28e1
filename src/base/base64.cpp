#include "base/base64.hpp"

#include <array>

namespace skerryclient_lib::base64 {

namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<std::int8_t, 256> reverse_of(std::string_view alphabet) {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kStandardReverse = reverse_of(kStandard);
constexpr auto kUrlSafeReverse = reverse_of(kUrlSafe);

}  // namespace

std::string encode(std::string_view bytes, Alphabet alphabet, Padding padding) {
    const std::string_view digits = alphabet == Alphabet::standard ? kStandard : kUrlSafe;
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out.push_back(digits[v >> 18 & 63]);
        out.push_back(digits[v >> 12 & 63]);
        out.push_back(digits[v >> 6 & 63]);
        out.push_back(digits[v & 63]);
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
        out.push_back(digits[v >> 18 & 63]);
        out.push_back(digits[v >> 12 & 63]);
        if (rest == 2) out.push_back(digits[v >> 6 & 63]);
        if (padding == Padding::with) out.append(rest == 2 ? "=" : "==");
    }
    return out;
}

std::string encode(std::span<const std::uint8_t> bytes, Alphabet alphabet, Padding padding) {
    return encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), alphabet, padding);
}

Result<std::string> decode(std::string_view text, Alphabet alphabet) {
    const auto& reverse = alphabet == Alphabet::standard ? kStandardReverse : kUrlSafeReverse;
    std::size_t data_length = text.size();
    while (data_length > 0 && text[data_length - 1] == '=') --data_length;
    std::size_t pad = text.size() - data_length;
    if (pad > 2 || (pad > 0 && text.size() % 4 != 0)) return fail("Invalid Base64 padding");
    if (data_length % 4 == 1) return fail("Invalid Base64 length");

    std::string out;
    out.reserve(data_length * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < data_length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::int8_t v = reverse[c];
        if (v < 0) return fail("Invalid Base64 character at offset " + std::to_string(i));
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xff));
        }
    }
    // Left-over bits must be zero, or two texts would decode to the same bytes.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return fail("Invalid Base64 trailing bits");
    return out;
}

}  // namespace skerryclient_lib::base64

#pragma once
// UTF-8 and Unicode helpers. Texts are UTF-8 byte strings throughout; functions that take a text
// from outside say how they treat invalid sequences.
#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace skerryclient_lib::text {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

bool is_valid_utf8(std::string_view bytes);

// Invalid sequences become U+FFFD, one per maximal invalid prefix (as Rust's from_utf8_lossy does).
std::string from_utf8_lossy(std::string_view bytes);

// The next code point at `pos`; invalid sequences decode as U+FFFD. `pos` advances past what was
// read (at least one byte). Returns nullopt at the end.
std::optional<char32_t> next_code_point(std::string_view bytes, std::size_t& pos);
std::u32string decode_code_points(std::string_view bytes);
void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view code_points);

// The Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// Trimming of Unicode white space; the result is a view into the argument.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Full Unicode lower-case mapping (one code point may become several; final sigma is contextual).
std::string to_unicode_lower(std::string_view text);
// Only A-Z change.
std::string ascii_lower(std::string_view text);
// The value of one hex digit (either case), or -1 for any other character.
constexpr int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Equal when only the letters A-Z differ in case.
bool ascii_equals_ignoring_case(std::string_view a, std::string_view b);

// Byte-order comparison: byte by byte (unsigned), the shorter text first on a tie.
std::strong_ordering compare_bytes(std::string_view a, std::string_view b);
inline bool bytes_less(std::string_view a, std::string_view b) { return compare_bytes(a, b) < 0; }

// At most `max_chars` Unicode scalar values of the text (an invalid sequence counts as one).
std::string_view truncate_chars(std::string_view text, std::size_t max_chars);
std::size_t count_chars(std::string_view text);

}  // namespace skerryclient_lib::text

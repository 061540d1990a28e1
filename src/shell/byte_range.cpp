/*
 * Turns a Range header and a file size into an answer, and that answer into Content-Range text.
 * Parsing narrows the header step by step: unit, single range, then the numbers on either side of
 * the dash. Whatever fails to parse falls back to the whole file, while a well-formed range that
 * selects no byte is unsatisfiable.
 */
#include "shell/byte_range.hpp"

#include <charconv>

namespace skerryclient_lib::shell {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Digits only: from_chars alone would take a sign or stop early.
std::optional<std::uint64_t> number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // A value beyond 64 bits, such as 18446744073709551616, sets ec and counts as malformed.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return out;
}

bool unit_is_bytes(std::string_view unit) {
    constexpr std::string_view kBytes = "bytes";
    if (unit.size() != kBytes.size()) return false;
    // Setting bit 0x20 folds ASCII capitals, so "Bytes" matches too.
    for (std::size_t i = 0; i < unit.size(); ++i)
        if ((unit[i] | 0x20) != kBytes[i]) return false;
    return true;
}

// Both ends are inclusive and first must not exceed last: 0 to 99 gives length 100.
ByteRangeAnswer slice(std::uint64_t first, std::uint64_t last) {
    return {ByteRangeAnswer::Kind::Slice, first, last - first + 1};
}

constexpr ByteRangeAnswer kWhole{};
constexpr ByteRangeAnswer kUnsatisfiable{ByteRangeAnswer::Kind::Unsatisfiable, 0, 0};

}  // namespace

ByteRangeAnswer answer_range(std::optional<std::string_view> header, std::uint64_t size) {
    if (!header) return kWhole;
    std::string_view value = trim(*header);
    auto eq = value.find('=');
    if (eq == std::string_view::npos || !unit_is_bytes(trim(value.substr(0, eq)))) return kWhole;
    std::string_view spec = trim(value.substr(eq + 1));
    if (spec.find(',') != std::string_view::npos) return kWhole;
    auto dash = spec.find('-');
    if (dash == std::string_view::npos) return kWhole;
    std::string_view left = spec.substr(0, dash), right = spec.substr(dash + 1);

    if (left.empty()) {  // the last n bytes
        auto n = number(right);
        if (!n) return kWhole;
        if (*n == 0) return kUnsatisfiable;
        if (size == 0) return kWhole;  // nothing to slice: the (empty) file itself
        // For 1000 bytes, "-200" gives first 800 and length 200; "-5000" is longer than the file
        // and starts at 0.
        return slice(*n >= size ? 0 : size - *n, size - 1);
    }
    auto first = number(left);
    if (!first) return kWhole;
    std::optional<std::uint64_t> last;
    if (!right.empty()) {
        last = number(right);
        if (!last || *last < *first) return kWhole;
    }
    // This also catches an empty file, so size - 1 below cannot wrap around.
    if (*first >= size) return kUnsatisfiable;
    // An end past the file is clamped: "900-5000" of 1000 bytes serves 900 to 999.
    return slice(*first, last && *last < size ? *last : size - 1);
}

std::string content_range(const ByteRangeAnswer& answer, std::uint64_t size) {
    if (answer.kind != ByteRangeAnswer::Kind::Slice) return "bytes */" + std::to_string(size);
    return "bytes " + std::to_string(answer.first) + "-" + std::to_string(answer.first + answer.length - 1) + "/" +
           std::to_string(size);
}

}  // namespace skerryclient_lib::shell

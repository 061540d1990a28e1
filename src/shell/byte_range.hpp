#pragma once
// What a "Range" request header asks of a file of a known size: the whole file, one slice, or
// nothing it can have.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skerryclient_lib::shell {

struct ByteRangeAnswer {
    enum class Kind { Whole, Slice, Unsatisfiable };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0;   // Slice: first byte served
    std::uint64_t length = 0;  // Slice: bytes served (at least one)
};

// Only one "bytes=" range is honoured (a-b, a-, -n); a missing, malformed or multi-range header
// asks for the whole file, as a server may ignore what it does not serve.
ByteRangeAnswer answer_range(std::optional<std::string_view> header, std::uint64_t size);

// "bytes FIRST-LAST/SIZE" for a slice, "bytes */SIZE" for an unsatisfiable request.
std::string content_range(const ByteRangeAnswer& answer, std::uint64_t size);

}  // namespace skerryclient_lib::shell

// What the "asset" scheme serves for a Range header over a file of a given size.
#include <gtest/gtest.h>

#include "shell/byte_range.hpp"

namespace {

using skerryclient_lib::shell::answer_range;
using skerryclient_lib::shell::ByteRangeAnswer;
using skerryclient_lib::shell::content_range;
using Kind = ByteRangeAnswer::Kind;

struct Case {
    const char* header;  // nullptr: no header
    std::uint64_t size;
    Kind kind;
    std::uint64_t first = 0;
    std::uint64_t length = 0;
    const char* content_range = "";  // for Slice and Unsatisfiable
};

const Case kCases[] = {
    {nullptr, 100, Kind::Whole},
    {"bytes=0-9", 100, Kind::Slice, 0, 10, "bytes 0-9/100"},
    {"bytes=10-10", 100, Kind::Slice, 10, 1, "bytes 10-10/100"},
    {"bytes=90-", 100, Kind::Slice, 90, 10, "bytes 90-99/100"},
    {"bytes=-5", 100, Kind::Slice, 95, 5, "bytes 95-99/100"},
    // A last position or suffix past the end is cut to the file.
    {"bytes=50-1000", 100, Kind::Slice, 50, 50, "bytes 50-99/100"},
    {"bytes=-500", 100, Kind::Slice, 0, 100, "bytes 0-99/100"},
    {"bytes=99-99", 100, Kind::Slice, 99, 1, "bytes 99-99/100"},
    {" Bytes = 1-2 ", 100, Kind::Slice, 1, 2, "bytes 1-2/100"},
    {"bytes=18446744073709551614-", 18446744073709551615ull, Kind::Slice, 18446744073709551614ull, 1,
     "bytes 18446744073709551614-18446744073709551614/18446744073709551615"},
    // Nothing of the file is in the range.
    {"bytes=100-", 100, Kind::Unsatisfiable, 0, 0, "bytes */100"},
    {"bytes=100-200", 100, Kind::Unsatisfiable, 0, 0, "bytes */100"},
    {"bytes=-0", 100, Kind::Unsatisfiable, 0, 0, "bytes */100"},
    {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0, "bytes */0"},
    // An empty file has no last bytes to slice; it is served as it is.
    {"bytes=-5", 0, Kind::Whole},
    // Malformed, another unit or several ranges: the header is ignored.
    {"bytes=9-1", 100, Kind::Whole},
    {"bytes=0-1,5-6", 100, Kind::Whole},
    {"bytes=-", 100, Kind::Whole},
    {"bytes=", 100, Kind::Whole},
    {"bytes=a-b", 100, Kind::Whole},
    {"bytes=+1-2", 100, Kind::Whole},
    {"bytes=1--2", 100, Kind::Whole},
    {"bytes=1-2-3", 100, Kind::Whole},
    {"bytes=--5", 100, Kind::Whole},
    {"bytes 0-9", 100, Kind::Whole},
    {"items=0-9", 100, Kind::Whole},
    {"bytes=99999999999999999999-", 100, Kind::Whole},
    {"", 100, Kind::Whole},
};

TEST(ByteRangeTest, AnswersEachHeader) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.header ? c.header : "(no header)");
        auto header = c.header ? std::optional<std::string_view>(c.header) : std::nullopt;
        auto got = answer_range(header, c.size);
        EXPECT_EQ(got.kind, c.kind);
        if (c.kind == Kind::Whole) continue;
        EXPECT_EQ(content_range(got, c.size), c.content_range);
        if (c.kind != Kind::Slice) continue;
        EXPECT_EQ(got.first, c.first);
        EXPECT_EQ(got.length, c.length);
    }
}

}  // namespace

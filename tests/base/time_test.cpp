/*
 * Checks the conversion between nanosecond time points and RFC 3339 text in both directions.
 * Writing has one form, UTC with +00:00, while reading accepts other offsets and separators and
 * maps them to the same instant. The current time is written, parsed back and compared with the
 * clock.
 */
#include "base/time.hpp"

#include <gtest/gtest.h>

using namespace skerryclient_lib;
using namespace std::chrono;

namespace {

timeutil::SysNanos at(long long seconds, long long nanos = 0) {
    return timeutil::SysNanos{std::chrono::seconds(seconds) + nanoseconds(nanos)};
}

TEST(Time, WritesUtcWithPlusZeroOffsetAndShortestFraction) {
    // The fraction takes 0, 3, 6 or 9 digits, the fewest that lose nothing: half a second gives
    // .500 and one nanosecond gives .000000001.
    const std::pair<timeutil::SysNanos, std::string> cases[] = {
        {at(0), "1970-01-01T00:00:00+00:00"},
        {at(1714566605), "2024-05-01T12:30:05+00:00"},
        {at(1714566605, 500000000), "2024-05-01T12:30:05.500+00:00"},
        {at(1714566605, 123456000), "2024-05-01T12:30:05.123456+00:00"},
        {at(1714566605, 1), "2024-05-01T12:30:05.000000001+00:00"},
        {at(951782400), "2000-02-29T00:00:00+00:00"},
        {at(-1), "1969-12-31T23:59:59+00:00"},
    };
    for (const auto& [time, expected] : cases) EXPECT_EQ(timeutil::to_rfc3339_utc(time), expected);
}

TEST(Time, NowIsInTheStoredForm) {
    const auto before = timeutil::now_ms();
    const std::string now = timeutil::now_rfc3339_utc();
    EXPECT_TRUE(now.ends_with("+00:00")) << now;
    EXPECT_EQ(now.find('Z'), std::string::npos);
    auto parsed = timeutil::parse_rfc3339(now);
    ASSERT_TRUE(parsed);
    const auto ms = duration_cast<milliseconds>(parsed->time_since_epoch()).count();
    // Readings taken before and after enclose the parsed time, so the test holds however long the
    // calls take.
    EXPECT_GE(ms, before);
    EXPECT_LE(ms, timeutil::now_ms());
}

TEST(Time, ParsesAnyOffset) {
    // The offset is subtracted to reach UTC: 14:30:05 at +02:00 and 07:00:05 at -05:30 are both
    // 12:30:05. Digits beyond the ninth are dropped, so .1234567891 gives 123456789 ns.
    const std::pair<std::string, timeutil::SysNanos> cases[] = {
        {"2024-05-01T12:30:05Z", at(1714566605)},
        {"2024-05-01t12:30:05z", at(1714566605)},
        {"2024-05-01 12:30:05+00:00", at(1714566605)},
        {"2024-05-01T14:30:05+02:00", at(1714566605)},
        {"2024-05-01T07:00:05-05:30", at(1714566605)},
        {"2024-05-01T12:30:05.25Z", at(1714566605, 250000000)},
        {"2024-05-01T12:30:05.1234567891Z", at(1714566605, 123456789)},
    };
    for (const auto& [text, expected] : cases) {
        auto parsed = timeutil::parse_rfc3339(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
}

TEST(Time, RejectsMalformedTexts) {
    // Shape and calendar both count: 2023 has no 29 February, hour 24 is refused, and an offset is
    // required and needs its colon.
    for (const char* text : {"", "2024-05-01", "2024-05-01T12:30:05", "2024-13-01T00:00:00Z",
                             "2023-02-29T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T12:30:05+0200",
                             "2024-05-01T12:30:05.Z", "2024-05-01T12:30:05Z trailing", "2024-5-01T12:30:05Z"}) {
        auto parsed = timeutil::parse_rfc3339(text);
        EXPECT_FALSE(parsed) << text;
    }
    EXPECT_EQ(timeutil::parse_rfc3339("yesterday").error().message(), "Invalid RFC 3339 time: \"yesterday\"");
}

}  // namespace

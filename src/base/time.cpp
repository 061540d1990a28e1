#include "base/time.hpp"

#include <date/date.h>

#include <cstdio>

namespace skerryclient_lib::timeutil {

namespace {

using namespace std::chrono;

bool digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

Error invalid(std::string_view text) { return Error("Invalid RFC 3339 time: \"" + std::string(text) + "\""); }

}  // namespace

std::int64_t now_ms() {
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string to_rfc3339_utc(SysNanos time) {
    auto day = floor<days>(time);
    date::year_month_day ymd{day};
    date::hh_mm_ss<nanoseconds> tod{time - day};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(tod.hours().count()), static_cast<int>(tod.minutes().count()),
                  static_cast<int>(tod.seconds().count()));
    std::string out = buffer;
    long long nanos = tod.subseconds().count();
    if (nanos != 0) {
        // The fewest of 3, 6 or 9 digits that show the fraction exactly.
        if (nanos % 1000000 == 0) std::snprintf(buffer, sizeof buffer, ".%03lld", nanos / 1000000);
        else if (nanos % 1000 == 0) std::snprintf(buffer, sizeof buffer, ".%06lld", nanos / 1000);
        else std::snprintf(buffer, sizeof buffer, ".%09lld", nanos);
        out += buffer;
    }
    out += "+00:00";
    return out;
}

std::string now_rfc3339_utc() { return to_rfc3339_utc(time_point_cast<nanoseconds>(system_clock::now())); }

Result<SysNanos> parse_rfc3339(std::string_view text) {
    int year, month, day, hour, minute, second;
    if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits(text, 11, 2, hour) ||
        text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
        return fail(invalid(text));
    date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                             date::day{static_cast<unsigned>(day)}};
    // A leap second (":60") is accepted and folded onto the next second.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return fail(invalid(text));

    std::size_t pos = 19;
    nanoseconds fraction{0};
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t start = pos;
        long long value = 0;
        long long scale = 100000000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value += (text[pos] - '0') * scale;  // digits beyond nanoseconds are dropped
            scale /= 10;
            ++pos;
        }
        if (pos == start) return fail(invalid(text));
        fraction = nanoseconds{value};
    }
    if (pos >= text.size()) return fail(invalid(text));
    minutes offset{0};
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        int oh, om;
        if (!digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
            !digits(text, pos + 4, 2, om) || oh > 23 || om > 59)
            return fail(invalid(text));
        offset = minutes{oh * 60 + om};
        if (text[pos] == '-') offset = -offset;
        pos += 6;
    } else {
        return fail(invalid(text));
    }
    if (pos != text.size()) return fail(invalid(text));

    SysNanos local = date::sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second} + fraction;
    return local - offset;
}

}  // namespace skerryclient_lib::timeutil

#include "shell/start_time.hpp"

#include <limits>

namespace skerryclient_lib::shell {

std::int64_t epoch_millis(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto since = now.time_since_epoch();
    if (since < decltype(since)::zero()) return 0;
    const auto secs = duration_cast<seconds>(since);
    const auto nanos = duration_cast<nanoseconds>(since - secs).count();
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t s = secs.count();
    if (s > (max - nanos / 1'000'000) / 1000) return max;
    return s * 1000 + nanos / 1'000'000;
}

}  // namespace skerryclient_lib::shell

#pragma once
// Waits for a condition rather than for a time, so that checks hold on a loaded machine.
#include <chrono>
#include <thread>

namespace skerry_test {

// Whether `condition` came true within `limit`, asked every few milliseconds.
template <class Condition>
bool eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Whether `value()` came to rest within `limit`: the same twice, `quiet` apart (a download that
// has stopped reading, a fake that has stopped sending).
template <class Value>
bool comes_to_rest(Value value, std::chrono::milliseconds quiet = std::chrono::milliseconds(50),
                   std::chrono::seconds limit = std::chrono::seconds(120)) {
    return eventually(
        [&] {
            const auto before = value();
            std::this_thread::sleep_for(quiet);
            return value() == before;
        },
        limit);
}

}  // namespace skerry_test

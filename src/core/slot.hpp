#pragma once
// A value behind its own mutex. std::mutex does not poison: a throw while it is held
// unlocks it and leaves the last written value in place.
#include <mutex>
#include <utility>

namespace skerryclient_lib {

template <typename T>
class Slot {
public:
    // Holds the lock for as long as it lives.
    class Guard {
    public:
        Guard(std::mutex& m, T& value) : lock_(m), value_(&value) {}
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

    private:
        std::unique_lock<std::mutex> lock_;
        T* value_;
    };

    Slot() = default;
    explicit Slot(T initial) : value_(std::move(initial)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    Guard lock() { return Guard(mutex_, value_); }

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Moves the value out, leaving a default-constructed one.
    T take() {
        std::lock_guard lock(mutex_);
        return std::exchange(value_, T{});
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace skerryclient_lib

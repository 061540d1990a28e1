#pragma once
// Where long work reports progress: the command frame binds this to the page's events,
// tests bind it to a recorder, benchmarks to nothing.
#include <functional>
#include <string>

#include "base/json.hpp"

namespace skerryclient_lib {

class EventSink {
public:
    virtual ~EventSink() = default;
    // Sends one named event with a JSON payload. Delivery failures are not reported.
    virtual void emit(const std::string& event, const Json& payload) = 0;
};

// An EventSink that drops everything.
class NullEventSink final : public EventSink {
public:
    void emit(const std::string&, const Json&) override {}
};

// An EventSink over a function.
class FunctionEventSink final : public EventSink {
public:
    explicit FunctionEventSink(std::function<void(const std::string&, const Json&)> fn) : fn_(std::move(fn)) {}
    void emit(const std::string& event, const Json& payload) override { fn_(event, payload); }

private:
    std::function<void(const std::string&, const Json&)> fn_;
};

}  // namespace skerryclient_lib

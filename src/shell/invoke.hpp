#pragma once
// What the desktop shell offers back-end code, independent of GTK: one invocation per page call,
// a resolver that answers it exactly once, and the application handle (events, windows, dialogs,
// managed state, the event loop). The GTK window, the development host and the tests implement Host.
#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::shell {

using Bytes = std::vector<std::uint8_t>;
// A call's arguments: a JSON object keyed by camelCase names, or raw bytes.
using Payload = std::variant<Json, Bytes>;
using RequestHeaders = std::vector<std::pair<std::string, std::string>>;

// Answers one page call. Copies share one answer: the first resolve/reject wins, later ones are
// ignored (and reported by answered() returning false). When the last copy is dropped without an
// answer, the call is rejected with "Command <name> ended without an answer".
class Resolver {
public:
    // ok = true: resolve the page's promise with `json_text`; false: reject it with `json_text`.
    using Deliver = std::function<void(bool ok, std::string json_text)>;

    Resolver() = default;
    Resolver(std::string command, Deliver deliver);

    const std::string& command() const;

    // Serializes and resolves; a serialization failure rejects with the serializer's message.
    bool resolve(const Json& value);
    bool resolve(const OrderedJson& value);
    bool resolve_null();
    // Rejects with the message as a JSON string.
    bool reject(const std::string& message);
    template <typename T>
    bool answer(const Result<T>& result);

    bool answered() const;

private:
    bool deliver(bool ok, std::string text);
    struct State {
        std::string command;
        Deliver deliver;
        std::atomic<bool> answered{false};
        // The last copy going away unanswered rejects, so the page's promise never hangs.
        ~State();
    };
    std::shared_ptr<State> state_;
};

// A window by label, as the commands see it.
class Window {
public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    virtual Result<bool> is_visible() = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<void> close() = 0;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// Native dialogs. All block the calling thread until the user answers; called from workers or
// from the event loop (the implementation runs them modally on the event loop either way).
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void message(const std::string& title, const std::string& text) = 0;
    virtual bool confirm(const std::string& title, const std::string& text) = 0;
    // nullopt when the user cancelled.
    virtual std::optional<std::string> pick_folder(const std::string& title) = 0;
    virtual std::optional<std::string> pick_file(const std::string& title, const std::vector<FileFilter>& filters) = 0;
};

// The shell's managed-state store: one shared object per type.
class StateStore {
public:
    template <typename T>
    void manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        items_[std::type_index(typeid(T))] = std::static_pointer_cast<void>(std::move(value));
    }
    template <typename T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        auto it = items_.find(std::type_index(typeid(T)));
        if (it == items_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> items_;
};

class Host {
public:
    virtual ~Host() = default;
    // Events go through the same ordered queue as answers: an event sent before a call is answered
    // reaches the page before that answer.
    virtual void emit(const std::string& event, const Json& payload) = 0;
    virtual void emit_to(const std::string& window_label, const std::string& event, const Json& payload) = 0;
    // nullptr when no window has that label.
    virtual std::shared_ptr<Window> window(const std::string& label) = 0;
    // Runs `task` on the event-loop thread, in order with events and answers.
    virtual void post(std::function<void()> task) = 0;
    // Ends the event loop; the process exits with `code`.
    virtual void exit(int code) = 0;
    virtual Dialogs& dialogs() = 0;
    virtual StateStore& state() = 0;
};

using AppHandle = std::shared_ptr<Host>;

struct Invocation {
    std::string command;
    Payload payload;
    RequestHeaders headers;
    AppHandle app;
    Resolver resolver;
    // The calling window.
    std::string window_label = "main";
};

// The call's JSON arguments; an empty object for raw bytes or a non-object payload.
const Json& arguments(const Invocation& call);

// The invoke handler: true when a command took the call (it answers), false when no command has
// that name (the shell then rejects "Command <name> not found").
using InvokeHandler = std::function<bool(Invocation)>;

template <typename T>
bool Resolver::answer(const Result<T>& result) {
    if (!result) return reject(result.error().message());
    if constexpr (std::is_void_v<T>) {
        return resolve_null();
    } else if constexpr (std::is_same_v<T, OrderedJson>) {
        return resolve(*result);
    } else {
        return resolve(Json(*result));
    }
}

}  // namespace skerryclient_lib::shell

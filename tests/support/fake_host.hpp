#pragma once
// An in-process shell for command tests: records events and answers in the one order the page
// would see them, offers scriptable windows and dialogs, and calls commands by name.
//
//     auto host = testing_support::FakeHost::create(skerryclient_lib::ipc::invoke_dispatch);
//     host->state().manage(app_state);                       // std::shared_ptr<AppState>
//     auto answer = host->invoke("get_game_log", {{"profileId", "p"}, {"position", 0}}).get();
//     EXPECT_TRUE(answer.ok);  EXPECT_EQ(answer.value()["position"], 0);
//     EXPECT_EQ(host->events_named("download-progress").size(), 3);
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/invoke.hpp"

namespace testing_support {

using skerryclient_lib::Json;
namespace shell = skerryclient_lib::shell;

struct Answer {
    std::string command;
    bool ok = false;
    std::string text;  // the JSON text the page receives
    // The answer parsed (a rejection's message as a JSON string).
    Json value() const;
    // A rejection's message; empty for a resolved answer.
    std::string error() const;
};

// One thing the page received, in order.
struct Delivery {
    enum class Kind { event, answer } kind;
    std::string window;  // for events sent to one window; empty for all
    std::string name;    // event name, or the answered command
    Json payload;        // event payload, or the parsed answer
    bool ok = true;      // answers only
};

class FakeWindow : public shell::Window {
public:
    explicit FakeWindow(std::string label, bool visible = false) : label_(std::move(label)), visible_(visible) {}

    std::string label() const override { return label_; }
    skerryclient_lib::Result<bool> is_visible() override;
    skerryclient_lib::Result<void> show() override;
    skerryclient_lib::Result<void> hide() override;
    skerryclient_lib::Result<void> unminimize() override;
    skerryclient_lib::Result<void> set_focus() override;
    skerryclient_lib::Result<void> close() override;

    bool visible() const;
    bool focused() const;
    bool closed() const;
    // The operation names called, in order ("show", "set_focus", ...).
    std::vector<std::string> calls() const;
    // Makes the named operation fail with `message` from now on.
    void fail_on(const std::string& operation, const std::string& message);

private:
    skerryclient_lib::Result<void> record(const std::string& operation);

    mutable std::mutex mutex_;
    std::string label_;
    bool visible_;
    bool focused_ = false;
    bool closed_ = false;
    std::vector<std::string> calls_;
    std::map<std::string, std::string> failures_;
};

class FakeDialogs : public shell::Dialogs {
public:
    struct Shown {
        std::string kind;  // "message", "confirm", "folder", "file"
        std::string title;
        std::string text;
        std::vector<shell::FileFilter> filters;
    };

    void message(const std::string& title, const std::string& text) override;
    bool confirm(const std::string& title, const std::string& text) override;
    std::optional<std::string> pick_folder(const std::string& title) override;
    std::optional<std::string> pick_file(const std::string& title, const std::vector<shell::FileFilter>& filters) override;

    // The next pickers' answers, in order; nullopt is a cancel. An unscripted picker cancels.
    void script_pick(std::optional<std::string> answer);
    void script_confirm(bool answer);
    std::vector<Shown> shown() const;

private:
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
    std::vector<std::optional<std::string>> picks_;
    std::vector<bool> confirms_;
};

class FakeHost : public shell::Host, public std::enable_shared_from_this<FakeHost> {
public:
    static std::shared_ptr<FakeHost> create(shell::InvokeHandler handler = {});

    // Calls a command as the page would; a name the handler does not take is rejected with
    // the shell's "Command <name> not found". The future is ready once the call is answered.
    std::future<Answer> invoke(const std::string& command, const Json& args = Json::object());
    std::future<Answer> invoke_bytes(const std::string& command, shell::Bytes payload);

    // Host
    void emit(const std::string& event, const Json& payload) override;
    void emit_to(const std::string& window_label, const std::string& event, const Json& payload) override;
    std::shared_ptr<shell::Window> window(const std::string& label) override;
    void post(std::function<void()> task) override;
    void exit(int code) override;
    shell::Dialogs& dialogs() override { return dialogs_; }
    shell::StateStore& state() override { return state_; }

    std::shared_ptr<FakeWindow> add_window(const std::string& label, bool visible = false);
    FakeDialogs& fake_dialogs() { return dialogs_; }
    // Runs the tasks posted so far, in order; returns how many ran.
    std::size_t run_posted();
    std::optional<int> exit_code() const;

    std::vector<Delivery> deliveries() const;
    std::vector<Delivery> events_named(const std::string& name) const;
    // Called on the sending thread for every event before it is recorded, to look at what else
    // holds at the moment it is sent.
    void observe_events(std::function<void(const std::string& event, const Json& payload)> observer);

private:
    FakeHost() = default;
    std::future<Answer> call(const std::string& command, shell::Payload payload);
    void record(Delivery delivery);

    shell::InvokeHandler handler_;
    mutable std::mutex mutex_;
    std::vector<Delivery> deliveries_;
    std::map<std::string, std::shared_ptr<FakeWindow>> windows_;
    std::vector<std::function<void()>> posted_;
    std::optional<int> exit_code_;
    std::function<void(const std::string&, const Json&)> observer_;
    FakeDialogs dialogs_;
    shell::StateStore state_;
};

}  // namespace testing_support

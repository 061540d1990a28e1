/*
 * Implements the in-process host with its windows and dialogs, all keeping what was done to them
 * for tests to read back. A command goes through call() to the handler, and its resolver both
 * records the answer and fulfils the caller's future. Events pass the observer and then join the
 * same delivery list as the answers. Posted tasks wait until run_posted() is called. Each fake
 * guards its state with its own non-recursive mutex, so the host's observer and posted tasks run
 * with the host's lock released.
 */
#include "support/fake_host.hpp"

namespace testing_support {

// Text that does not parse gives a null Json rather than an error.
Json Answer::value() const {
    auto parsed = skerryclient_lib::parse_json(text);
    return parsed ? *parsed : Json();
}

// A rejection whose text is a JSON string is returned without its quotes; any other text, such as
// an object or invalid JSON, is returned as it stands.
std::string Answer::error() const {
    if (ok) return {};
    auto v = value();
    return v.is_string() ? v.get<std::string>() : text;
}

// ---- FakeWindow

skerryclient_lib::Result<void> FakeWindow::record(const std::string& operation) {
    // The caller must already hold mutex_. The call is logged before the failure lookup, so
    // calls() also lists operations that were made to fail. Callers change their flags only after
    // this succeeds, which leaves a failed show() with the window's visibility unchanged.
    calls_.push_back(operation);
    auto it = failures_.find(operation);
    if (it != failures_.end()) return skerryclient_lib::fail(it->second);
    return {};
}

skerryclient_lib::Result<bool> FakeWindow::is_visible() {
    std::lock_guard lock(mutex_);
    SKERRY_CHECK(record("is_visible"));
    return visible_;
}

skerryclient_lib::Result<void> FakeWindow::show() {
    std::lock_guard lock(mutex_);
    SKERRY_CHECK(record("show"));
    visible_ = true;
    return {};
}

skerryclient_lib::Result<void> FakeWindow::hide() {
    std::lock_guard lock(mutex_);
    SKERRY_CHECK(record("hide"));
    visible_ = false;
    focused_ = false;
    return {};
}

skerryclient_lib::Result<void> FakeWindow::unminimize() {
    std::lock_guard lock(mutex_);
    return record("unminimize");
}

skerryclient_lib::Result<void> FakeWindow::set_focus() {
    std::lock_guard lock(mutex_);
    SKERRY_CHECK(record("set_focus"));
    focused_ = true;
    return {};
}

skerryclient_lib::Result<void> FakeWindow::close() {
    std::lock_guard lock(mutex_);
    SKERRY_CHECK(record("close"));
    closed_ = true;
    visible_ = false;
    return {};
}

bool FakeWindow::visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
}

bool FakeWindow::focused() const {
    std::lock_guard lock(mutex_);
    return focused_;
}

bool FakeWindow::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::vector<std::string> FakeWindow::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeWindow::fail_on(const std::string& operation, const std::string& message) {
    std::lock_guard lock(mutex_);
    // The entry stays until the same operation is set again. The key must match the string the
    // method passes to record(), for example "set_focus".
    failures_[operation] = message;
}

// ---- FakeDialogs

void FakeDialogs::message(const std::string& title, const std::string& text) {
    std::lock_guard lock(mutex_);
    shown_.push_back({"message", title, text, {}});
}

bool FakeDialogs::confirm(const std::string& title, const std::string& text) {
    std::lock_guard lock(mutex_);
    shown_.push_back({"confirm", title, text, {}});
    // Without a scripted answer the question counts as declined; scripted ones are used up in
    // order.
    if (confirms_.empty()) return false;
    bool answer = confirms_.front();
    confirms_.erase(confirms_.begin());
    return answer;
}

std::optional<std::string> FakeDialogs::pick_folder(const std::string& title) {
    std::lock_guard lock(mutex_);
    shown_.push_back({"folder", title, {}, {}});
    // Folder and file pickers take from the same queue, so answers are scripted in the order the
    // pickers open. After script_pick("/a") and script_pick(std::nullopt), the first picker of
    // either kind returns "/a" and the second cancels.
    if (picks_.empty()) return std::nullopt;
    auto answer = picks_.front();
    picks_.erase(picks_.begin());
    return answer;
}

std::optional<std::string> FakeDialogs::pick_file(const std::string& title,
                                                  const std::vector<shell::FileFilter>& filters) {
    std::lock_guard lock(mutex_);
    shown_.push_back({"file", title, {}, filters});
    if (picks_.empty()) return std::nullopt;
    auto answer = picks_.front();
    picks_.erase(picks_.begin());
    return answer;
}

void FakeDialogs::script_pick(std::optional<std::string> answer) {
    std::lock_guard lock(mutex_);
    picks_.push_back(std::move(answer));
}

void FakeDialogs::script_confirm(bool answer) {
    std::lock_guard lock(mutex_);
    confirms_.push_back(answer);
}

std::vector<FakeDialogs::Shown> FakeDialogs::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

// ---- FakeHost

std::shared_ptr<FakeHost> FakeHost::create(shell::InvokeHandler handler) {
    // The constructor is private, which rules out make_shared. The host has to be owned by a
    // shared_ptr because call() uses weak_from_this() and shared_from_this().
    std::shared_ptr<FakeHost> host(new FakeHost());
    host->handler_ = std::move(handler);
    return host;
}

std::future<Answer> FakeHost::invoke(const std::string& command, const Json& args) { return call(command, args); }

std::future<Answer> FakeHost::invoke_bytes(const std::string& command, shell::Bytes payload) {
    return call(command, std::move(payload));
}

std::future<Answer> FakeHost::call(const std::string& command, shell::Payload payload) {
    // Shared with the resolver's callback, so a handler may answer after call() has returned.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    // A weak reference keeps the callback itself from holding the host alive. If the host is gone
    // by the time of the answer, the future is still fulfilled and only the recording is skipped.
    std::weak_ptr<FakeHost> weak = weak_from_this();
    shell::Resolver resolver(command, [weak, promise, command](bool ok, std::string text) {
        Answer answer{command, ok, std::move(text)};
        // Recorded before the promise is set, so a test that has waited on the future finds the
        // answer in deliveries().
        if (auto host = weak.lock()) host->record({Delivery::Kind::answer, {}, command, answer.value(), ok});
        promise->set_value(std::move(answer));
    });
    shell::Invocation invocation{command, std::move(payload), {}, shared_from_this(), resolver};
    // A missing handler counts as a command not taken. The rejection then goes through the same
    // resolver, so it is recorded and reaches the future like other answers.
    bool taken = handler_ && handler_(std::move(invocation));
    if (!taken) resolver.reject("Command " + command + " not found");
    return future;
}

void FakeHost::record(Delivery delivery) {
    std::lock_guard lock(mutex_);
    deliveries_.push_back(std::move(delivery));
}

void FakeHost::observe_events(std::function<void(const std::string&, const Json&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void FakeHost::emit(const std::string& event, const Json& payload) {
    emit_to({}, event, payload);
}

void FakeHost::emit_to(const std::string& window_label, const std::string& event, const Json& payload) {
    std::function<void(const std::string&, const Json&)> observer;
    {
        std::lock_guard lock(mutex_);
        // Copied out so the observer runs unlocked and can itself call deliveries() or emit()
        // without deadlocking on mutex_.
        observer = observer_;
    }
    if (observer) observer(event, payload);
    record({Delivery::Kind::event, window_label, event, payload, true});
}

std::shared_ptr<shell::Window> FakeHost::window(const std::string& label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

void FakeHost::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
}

void FakeHost::exit(int code) {
    std::lock_guard lock(mutex_);
    // Only remembers the code, and a later call replaces it; the test program keeps running.
    exit_code_ = code;
}

std::shared_ptr<FakeWindow> FakeHost::add_window(const std::string& label, bool visible) {
    auto w = std::make_shared<FakeWindow>(label, visible);
    std::lock_guard lock(mutex_);
    // Adding a label again replaces the window that window() finds; pointers handed out earlier
    // still refer to the old one.
    windows_[label] = w;
    return w;
}

std::size_t FakeHost::run_posted() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        // The queue is emptied under the lock and run outside it, so a task may post more. Those
        // wait for the next call: if two tasks are queued and the first posts a third, this
        // returns 2 and the third stays queued.
        tasks.swap(posted_);
    }
    for (auto& t : tasks) t();
    return tasks.size();
}

std::optional<int> FakeHost::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

std::vector<Delivery> FakeHost::deliveries() const {
    std::lock_guard lock(mutex_);
    return deliveries_;
}

std::vector<Delivery> FakeHost::events_named(const std::string& name) const {
    std::lock_guard lock(mutex_);
    std::vector<Delivery> out;
    // The kind is checked as well as the name, since answers are stored in the same list under
    // their command's name.
    for (const auto& d : deliveries_)
        if (d.kind == Delivery::Kind::event && d.name == name) out.push_back(d);
    return out;
}

}  // namespace testing_support

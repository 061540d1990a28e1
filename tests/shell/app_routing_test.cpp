// Routing of page calls through the launcher's application: permission table first, then the
// plugin or the application's dispatcher, every call answered exactly once with the shell's texts.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>
#include <utility>

#include "../../config/app_config.hpp"
#include "support/fake_host.hpp"
#include "shell/app.hpp"
#include "shell/plugins/launcher_plugins.hpp"

namespace {

using namespace skerryclient_lib;

struct Outcome {
    bool ok;
    Json value;
};

class AppRouting : public ::testing::Test {
protected:
    void SetUp() override {
        host = testing_support::FakeHost::create();
        // Hidden, so a visibility query on "main" answers false.
        host->add_window("main", /*visible=*/false);
    }

    shell::Context context() {
        shell::Context c;
        c.config = *app_config::make_app_config();
        c.package = *app_config::make_package_info();
        return c;
    }

    // Sends one call from the "main" window and blocks until it is answered; `local` false makes
    // the caller a remote page.
    Outcome call(shell::Application& app, const std::string& command, bool local = true, Json args = Json::object()) {
        std::promise<Outcome> answer;
        auto future = answer.get_future();
        // The callback borrows the promise from this stack frame. A promise takes one value, so a
        // second answer would throw from set_value.
        shell::Resolver resolver(command, [&answer](bool ok, std::string text) {
            // Answers arrive as JSON text. Text that does not parse becomes null, which matches
            // none of the expected strings.
            answer.set_value({ok, parse_json(text).value_or(Json())});
        });
        app.invoke(shell::Invocation{command, std::move(args), {}, host, resolver, "main"},
                   permissions::Caller{"main", local});
        EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready) << command;
        return future.get();
    }

    std::shared_ptr<testing_support::FakeHost> host;
};

TEST_F(AppRouting, EachKindOfCallGetsItsAnswer) {
    std::vector<std::string> dispatched;
    shell::Builder builder;
    builder.plugin(shell::make_dialog_plugin("SkerryClient"))
        .plugin(shell::make_shell_plugin([](const std::string&) { return Result<void>{}; }))
        .invoke_handler([&](shell::Invocation call) {
            // Recorded before the handler decides, so commands it turns down are listed too.
            dispatched.push_back(call.command);
            // False means the command is not the handler's, and the application then rejects it:
            // "nope" ends as "Command nope not found".
            if (call.command != "launch_game") return false;
            call.resolver.resolve(Json("launched"));
            return true;
        });
    shell::Application app(std::move(builder), context());
    ASSERT_TRUE(app.setup(host).has_value());

    struct Case {
        std::string command;
        bool local;
        bool ok;
        Json value;
    };
    // The texts show which layer answered: "not allowed by ACL" comes from the permission table,
    // "not found" from beyond it. The app, window, menu and event plugins answer although the
    // builder registered only dialog and shell. `listen` is called with an empty object, so its
    // complaint about `event` shows that the call got as far as argument checking.
    const std::vector<Case> cases = {
        {"plugin:app|version", true, true, "1.3.14"},
        {"plugin:window|is_visible", true, true, false},
        // Granted, but nothing in the launcher uses them: a clear rejection, not a hang.
        {"plugin:window|title", true, false, "Command plugin:window|title not found"},
        {"plugin:dialog|save", true, false, "Command plugin:dialog|save not found"},
        {"plugin:menu|new", true, false, "Command plugin:menu|new not found"},
        {"plugin:window|show", true, false, "Command plugin:window|show not allowed by ACL"},
        {"plugin:event|listen", true, false, "invalid args `event` for command `listen`"},
        {"launch_game", true, true, "launched"},
        {"nope", true, false, "Command nope not found"},
        {"launch_game", false, false, "Command launch_game not allowed by ACL"},
    };
    for (const auto& c : cases) {
        auto out = call(app, c.command, c.local);
        EXPECT_EQ(out.ok, c.ok) << c.command;
        EXPECT_EQ(out.value, c.value) << c.command;
    }
    // The refused remote call never reached the dispatcher.
    EXPECT_EQ(dispatched, (std::vector<std::string>{"launch_game", "nope"}));
}

// The permission table lets the call through, but the empty builder registered no updater. The
// text therefore names the plugin, not the command as in "Command plugin:menu|new not found".
TEST_F(AppRouting, GrantedCommandOfAnUnregisteredPluginNamesThePlugin) {
    shell::Application app(shell::Builder{}, context());
    ASSERT_TRUE(app.setup(host).has_value());
    auto out = call(app, "plugin:updater|check");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.value, "plugin updater not found");
}

TEST_F(AppRouting, WindowQueryFollowsTheWindowAndReportsAMissingOne) {
    shell::Application app(shell::Builder{}, context());
    ASSERT_TRUE(app.setup(host).has_value());
    // Added after setup, so the query has to look windows up at the time of the call.
    host->add_window("other", /*visible=*/true);
    EXPECT_EQ(call(app, "plugin:window|is_visible", true, {{"label", "other"}}).value, true);
    auto missing = call(app, "plugin:window|is_visible", true, {{"label", "gone"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, "window not found");
}

TEST_F(AppRouting, ThrowingCommandRejectsInsteadOfUnwinding) {
    shell::Builder builder;
    builder.invoke_handler([](shell::Invocation call) -> bool {
        // Answers first and then throws as well. Passing the exception on as a second answer would
        // hit the promise in call(), which is already filled.
        if (call.command == "answered_then_threw") call.resolver.resolve(Json(1));
        throw std::runtime_error("disk on fire");
    });
    shell::Application app(std::move(builder), context());
    ASSERT_TRUE(app.setup(host).has_value());
    // The handler throws before answering, so the exception's own text becomes the rejection.
    auto out = call(app, "get_settings");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.value, "disk on fire");
    // The first answer stands.
    auto answered = call(app, "answered_then_threw");
    EXPECT_TRUE(answered.ok);
    EXPECT_EQ(answered.value, 1);
}

TEST_F(AppRouting, CallDroppedWithoutAnAnswerIsRejected) {
    shell::Builder builder;
    builder.invoke_handler([](shell::Invocation call) {
        // Taken, then lost on a worker that never answers.
        std::thread([held = std::move(call)] {}).join();
        // True claims the call, so the application does not reject it as unknown. The worker has
        // been joined by now and its copy of the call is gone.
        return true;
    });
    shell::Application app(std::move(builder), context());
    ASSERT_TRUE(app.setup(host).has_value());
    // Shared with the callback, so the promise lives as long as any copy of the resolver does.
    auto answer = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto future = answer->get_future();
    // Built by hand because call() keeps a resolver of its own alive while it waits. Here the test
    // holds none once invoke returns, so the last one can go and trigger the rejection.
    app.invoke(shell::Invocation{"get_profiles", Json::object(), {}, host,
                                 shell::Resolver("get_profiles",
                                                 [answer](bool ok, std::string text) {
                                                     answer->set_value({ok, std::move(text)});
                                                 }),
                                 "main"},
               permissions::Caller{"main", true});
    // Asserted, because get() would block forever on a promise that is never filled.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto [ok, text] = future.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_json(text).value_or(Json()), "Command get_profiles ended without an answer");
}

}  // namespace

#include "shell/plugins/core_plugins.hpp"

#include <atomic>
#include <thread>

#include "shell/app.hpp"

namespace skerryclient_lib::shell {

namespace {

class AppPlugin final : public Plugin {
public:
    explicit AppPlugin(const Context& context) : context_(context) {}
    std::string name() const override { return "app"; }
    bool handle(const std::string& command, Invocation& call) override {
        if (command == "name") return call.resolver.resolve(Json(context_.config.product_name)), true;
        if (command == "version") return call.resolver.resolve(Json(context_.config.version)), true;
        if (command == "identifier") return call.resolver.resolve(Json(context_.config.identifier)), true;
        // The shell is the launcher's own, so it shares the launcher's version.
        if (command == "shell_version") return call.resolver.resolve(Json(context_.config.version)), true;
        if (command == "supports_multiple_windows") return call.resolver.resolve(Json(false)), true;
        return false;
    }

private:
    const Context& context_;
};

class EventPlugin final : public Plugin {
public:
    std::string name() const override { return "event"; }
    void attach(const AppHandle& host) override { host_ = host; }
    bool handle(const std::string& command, Invocation& call) override {
        const Json& args = arguments(call);
        if (command == "listen") {
            if (!args.contains("event") || !args["event"].is_string())
                return call.resolver.reject("invalid args `event` for command `listen`"), true;
            return call.resolver.resolve(Json(next_id_.fetch_add(1) + 1)), true;
        }
        if (command == "unlisten") return call.resolver.resolve_null(), true;
        if (command == "emit" || command == "emit_to") {
            auto host = host_.lock();
            if (!host || !args.contains("event") || !args["event"].is_string())
                return call.resolver.reject("invalid args `event` for command `" + command + "`"), true;
            Json payload = args.value("payload", Json());
            if (command == "emit") {
                host->emit(args["event"].get<std::string>(), payload);
            } else {
                const Json& target = args.value("target", Json());
                std::string label = target.is_string() ? target.get<std::string>()
                                    : target.is_object() ? target.value("label", std::string())
                                                         : std::string();
                host->emit_to(label, args["event"].get<std::string>(), payload);
            }
            return call.resolver.resolve_null(), true;
        }
        return false;
    }

private:
    std::weak_ptr<Host> host_;
    std::atomic<long long> next_id_{0};
};

class WindowPlugin final : public Plugin {
public:
    std::string name() const override { return "window"; }
    void attach(const AppHandle& host) override { host_ = host; }
    bool handle(const std::string& command, Invocation& call) override {
        if (command != "is_visible") return false;
        auto host = host_.lock();
        std::string label = arguments(call).value("label", call.window_label);
        auto window = host ? host->window(label) : nullptr;
        if (!window) return call.resolver.reject("window not found"), true;
        return call.resolver.answer(window->is_visible()), true;
    }

private:
    std::weak_ptr<Host> host_;
};

// Core sets that are granted but have no command the launcher needs.
class EmptyPlugin final : public Plugin {
public:
    explicit EmptyPlugin(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    bool handle(const std::string&, Invocation&) override { return false; }

private:
    std::string name_;
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> make_core_plugins(const Context& context) {
    std::vector<std::unique_ptr<Plugin>> out;
    out.push_back(std::make_unique<AppPlugin>(context));
    out.push_back(std::make_unique<EventPlugin>());
    out.push_back(std::make_unique<WindowPlugin>());
    for (const char* name : {"image", "menu", "path", "resources", "tray", "webview"})
        out.push_back(std::make_unique<EmptyPlugin>(name));
    return out;
}

}  // namespace skerryclient_lib::shell

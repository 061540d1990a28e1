#include "shell/app.hpp"

#include <exception>

#include "shell/plugins/core_plugins.hpp"

namespace skerryclient_lib::shell {

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

Application::Application(Builder builder, Context context)
    : context_(std::move(context)), setup_(std::move(builder.setup_)), handler_(std::move(builder.handler_)) {
    // The shell's own plugins come first, as the page's bridge relies on the event plugin.
    for (auto& p : make_core_plugins(context_)) plugins_.push_back(std::move(p));
    for (auto& p : builder.plugins_) plugins_.push_back(std::move(p));
}

std::string Application::page_scripts() const {
    std::string out;
    for (const auto& p : plugins_) {
        auto script = p->page_script();
        if (!script.empty()) out += script + "\n";
    }
    return out;
}

Result<void> Application::setup(const AppHandle& host) {
    for (auto& p : plugins_) p->attach(host);
    if (setup_) return setup_(host);
    return {};
}

Plugin* Application::find_plugin(const std::string& name) const {
    for (const auto& p : plugins_)
        if (p->name() == name) return p.get();
    return nullptr;
}

void Application::invoke(Invocation call, const permissions::Caller& caller) {
    // A throwing command must not unwind into the event loop; the page gets the text instead.
    Resolver resolver = call.resolver;
    const std::string name = call.command;
    try {
        route(std::move(call), caller);
    } catch (const std::exception& e) {
        resolver.reject(e.what());
    } catch (...) {
        resolver.reject("Command " + name + " failed");
    }
}

void Application::route(Invocation call, const permissions::Caller& caller) {
    const std::string name = call.command;
    if (auto refusal = permissions::check(name, caller)) {
        call.resolver.reject(*refusal);
        return;
    }
    if (auto split = permissions::split_plugin_command(name)) {
        Plugin* plugin = find_plugin(split->plugin);
        if (!plugin) {
            call.resolver.reject("plugin " + split->plugin + " not found");
            return;
        }
        Resolver resolver = call.resolver;
        if (!plugin->handle(split->command, call)) resolver.reject("Command " + name + " not found");
        return;
    }
    Resolver resolver = call.resolver;
    if (!handler_ || !handler_(std::move(call))) resolver.reject("Command " + name + " not found");
}

}  // namespace skerryclient_lib::shell

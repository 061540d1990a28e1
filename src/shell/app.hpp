#pragma once
// The application: its configuration, plugins, setup hook and invoke handler, and the routing of
// every page call (permission check, then plugin or application command).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/permissions.hpp"
#include "shell/asset_table.hpp"
#include "shell/invoke.hpp"
#include "shell/plugin.hpp"

namespace skerryclient_lib::shell {

// What the shell needs to build the application.
struct Context {
    app_config::AppConfig config;
    app_config::PackageInfo package;
    const AssetTable* assets = nullptr;
    // Opens an address in the system's handler (links that leave the app go here).
    std::function<Result<void>(const std::string&)> open_external;
};

using SetupHook = std::function<Result<void>(const AppHandle&)>;

class Builder {
public:
    Builder& plugin(std::unique_ptr<Plugin> plugin);
    Builder& setup(SetupHook hook);
    Builder& invoke_handler(InvokeHandler handler);

private:
    friend class Application;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    SetupHook setup_;
    InvokeHandler handler_;
};

class Application {
public:
    Application(Builder builder, Context context);
    // Plugins keep a reference to the context: the application stays where it was made.
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    const Context& context() const { return context_; }
    // The plugins' page scripts, in registration order.
    std::string page_scripts() const;

    // Attaches the plugins to the host and runs the setup hook.
    Result<void> setup(const AppHandle& host);

    // Routes one page call from `caller`; the call's resolver is always answered.
    void invoke(Invocation call, const permissions::Caller& caller);

    Plugin* find_plugin(const std::string& name) const;

private:
    void route(Invocation call, const permissions::Caller& caller);

    Context context_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    SetupHook setup_;
    InvokeHandler handler_;
};

}  // namespace skerryclient_lib::shell

#include "shell/plugins/launcher_plugins.hpp"

namespace skerryclient_lib::shell {

namespace {

// The launcher's own update commands do the updating; this plugin only carries its configuration.
class UpdaterPlugin final : public Plugin {
public:
    explicit UpdaterPlugin(Json config) : config_(std::move(config)) {}
    std::string name() const override { return "updater"; }
    bool handle(const std::string& command, Invocation& call) override {
        if (command != "check" && command != "download" && command != "install" && command != "download_and_install")
            return false;
        const Json& endpoints = config_.value("endpoints", Json::array());
        if (!endpoints.is_array() || endpoints.empty())
            return call.resolver.reject("Updater does not have any endpoints set."), true;
        return call.resolver.reject("Updates are installed by the launcher itself"), true;
    }

private:
    Json config_;
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin(Json config) { return std::make_unique<UpdaterPlugin>(std::move(config)); }

}  // namespace skerryclient_lib::shell

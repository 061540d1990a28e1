#include <thread>

#include "shell/plugins/launcher_plugins.hpp"

namespace skerryclient_lib::shell {

namespace {

constexpr const char* kScript = R"JS((function () {
  const ipc = window.__SKERRY_IPC__;
  if (!ipc) return;
  window.alert = function (message) {
    ipc.invoke("plugin:dialog|message", { message: String(message) });
  };
  window.confirm = function (message) {
    return ipc.invoke("plugin:dialog|confirm", { message: String(message) });
  };
})();)JS";

class DialogPlugin final : public Plugin {
public:
    explicit DialogPlugin(std::string title) : title_(std::move(title)) {}
    std::string name() const override { return "dialog"; }
    std::string page_script() const override { return kScript; }
    void attach(const AppHandle& host) override { host_ = host; }

    bool handle(const std::string& command, Invocation& call) override {
        if (command != "message" && command != "confirm" && command != "open") return false;
        auto host = host_.lock();
        if (!host) return call.resolver.reject("The application is shutting down"), true;
        const Json& args = arguments(call);
        std::string title = args.contains("title") && args["title"].is_string() ? args["title"].get<std::string>()
                                                                                : title_;
        std::string message = args.contains("message") && args["message"].is_string()
                                  ? args["message"].get<std::string>()
                                  : std::string();
        // Dialogs block until the user answers; keep the event loop free meanwhile.
        std::thread([host, command, title, message, args, resolver = call.resolver]() mutable {
            Dialogs& d = host->dialogs();
            if (command == "message") {
                d.message(title, message);
                resolver.resolve_null();
            } else if (command == "confirm") {
                resolver.resolve(Json(d.confirm(title, message)));
            } else {
                auto picked = args.value("directory", false) ? d.pick_folder(title) : d.pick_file(title, {});
                picked ? resolver.resolve(Json(*picked)) : resolver.resolve_null();
            }
        }).detach();
        return true;
    }

private:
    std::string title_;
    std::weak_ptr<Host> host_;
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin(std::string default_title) {
    return std::make_unique<DialogPlugin>(std::move(default_title));
}

}  // namespace skerryclient_lib::shell

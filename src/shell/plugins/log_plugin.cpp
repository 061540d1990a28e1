#include "base/logging.hpp"
#include "shell/plugins/launcher_plugins.hpp"

namespace skerryclient_lib::shell {

namespace {

class LogPlugin final : public Plugin {
public:
    std::string name() const override { return "log"; }
    bool handle(const std::string& command, Invocation& call) override {
        if (command != "log") return false;
        const Json& args = arguments(call);
        logging::Level level = logging::Level::Info;
        if (args.contains("level")) {
            const Json& l = args["level"];
            std::string text = l.is_string() ? l.get<std::string>() : l.is_number_integer() ? std::to_string(l.get<int>()) : "";
            level = logging::parse_level(text).value_or(logging::Level::Info);
        }
        std::string target = "webview";
        if (args.contains("location") && args["location"].is_string()) target += ":" + args["location"].get<std::string>();
        const Json& message = args.value("message", Json(""));
        logging::log(level, target, message.is_string() ? message.get<std::string>() : message.dump());
        call.resolver.resolve_null();
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> make_log_plugin() { return std::make_unique<LogPlugin>(); }

}  // namespace skerryclient_lib::shell

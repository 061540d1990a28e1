#include <unistd.h>

#include <vector>

#include "base/file_read.hpp"
#include "base/logging.hpp"
#include "shell/plugins/launcher_plugins.hpp"

namespace skerryclient_lib::shell {

namespace {

// Starts the running program again with its own arguments, replacing this process.
void restart_self() {
    auto read = read_whole_file("/proc/self/cmdline");
    if (!read) {
        logging::error("skerryclient_lib::process", "Could not read the program's arguments: " + read.error().message());
        return;
    }
    const std::string raw = std::move(*read);
    std::vector<std::string> parts;
    for (std::size_t start = 0; start < raw.size();) {
        auto end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        parts.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char*> argv;
    for (auto& p : parts) argv.push_back(p.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
}

class ProcessPlugin final : public Plugin {
public:
    std::string name() const override { return "process"; }
    void attach(const AppHandle& host) override { host_ = host; }
    bool handle(const std::string& command, Invocation& call) override {
        if (command == "exit") {
            const Json& code = arguments(call).value("code", Json(0));
            call.resolver.resolve_null();
            if (auto host = host_.lock()) host->exit(code.is_number_integer() ? code.get<int>() : 0);
            return true;
        }
        if (command == "restart") {
            restart_self();
            logging::error("skerryclient_lib::shell", "restart failed");
            call.resolver.reject("Could not restart the launcher");
            return true;
        }
        return false;
    }

private:
    std::weak_ptr<Host> host_;
};

}  // namespace

std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace skerryclient_lib::shell

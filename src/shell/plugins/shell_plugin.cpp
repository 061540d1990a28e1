#include <cctype>
#include <thread>

#include "shell/plugins/launcher_plugins.hpp"

namespace skerryclient_lib::shell {

namespace {

constexpr const char* kScript = R"JS((function () {
  const ipc = window.__SKERRY_IPC__;
  if (!ipc) return;
  const external = /^(https?:\/\/|mailto:|tel:)/i;
  document.addEventListener("click", function (e) {
    let el = e.target;
    while (el && !(el.tagName === "A" && el.href)) el = el.parentElement;
    if (!el || el.target !== "_blank" || !external.test(el.href)) return;
    if (e.defaultPrevented) return;
    e.preventDefault();
    ipc.invoke("plugin:shell|open", { path: el.href });
  }, true);
})();)JS";

class ShellPlugin final : public Plugin {
public:
    explicit ShellPlugin(Opener opener) : opener_(std::move(opener)) {}
    std::string name() const override { return "shell"; }
    std::string page_script() const override { return kScript; }
    bool handle(const std::string& command, Invocation& call) override {
        if (command != "open") return false;
        const Json& path = arguments(call).value("path", Json());
        if (!path.is_string()) return call.resolver.reject("invalid args `path` for command `open`"), true;
        const std::string address = path.get<std::string>();
        // Only addresses for the browser, mail and phone handlers: never local files or programs.
        if (!is_openable_address(address)) return call.resolver.reject("Not allowed to open " + address), true;
        if (!opener_) return call.resolver.reject("No handler to open " + address), true;
        // The system handler may take a while to return; keep the event loop free.
        std::thread([opener = opener_, address, resolver = call.resolver]() mutable {
            resolver.answer(opener(address));
        }).detach();
        return true;
    }

private:
    Opener opener_;
};

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

bool is_openable_address(const std::string& address) {
    for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"}) {
        if (address.size() > prefix.size() + 1 && address.compare(0, prefix.size(), prefix) == 0)
            return word_char(address[prefix.size()]);
    }
    return false;
}

std::unique_ptr<Plugin> make_shell_plugin(Opener opener) { return std::make_unique<ShellPlugin>(std::move(opener)); }

}  // namespace skerryclient_lib::shell

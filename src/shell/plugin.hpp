#pragma once
// A shell plugin: a named set of "plugin:<name>|<command>" commands and an optional page script
// that runs before any of the page's own scripts.
#include <string>

#include "shell/invoke.hpp"

namespace skerryclient_lib::shell {

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string name() const = 0;
    virtual std::string page_script() const { return {}; }
    // Called once the host exists, before the setup hook.
    virtual void attach(const AppHandle&) {}
    // True when the plugin knows `command` (it then answers the resolver).
    virtual bool handle(const std::string& command, Invocation& call) = 0;
};

}  // namespace skerryclient_lib::shell

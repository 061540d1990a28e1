#pragma once
// A window that shows one outside web page (the Microsoft sign-in), apart from the application's
// own window: it has no command bridge and no app scheme, and every navigation passes a filter.
// The GTK shell puts an implementation into the managed-state store; a host without windows
// (the development host) has none.
#include <functional>
#include <string>

#include "base/result.hpp"

namespace skerryclient_lib::shell {

struct ExternalPageWindow {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
    std::string url;
    // Called on the event loop for every navigation, server redirects included; false refuses it.
    std::function<bool(const std::string& url)> on_navigation;
    // Called once when the user closes the window; not when close() closes it.
    std::function<void()> on_user_close;
};

class ExternalWindows {
public:
    virtual ~ExternalWindows() = default;
    // Closes an open window of the same label, then opens this one. Callable from any thread;
    // returns once the window exists (or could not be made). The handlers are dropped when the
    // window goes away.
    virtual Result<void> open(ExternalPageWindow window) = 0;
    // Closes the window of that label if it is open. Callable from any thread.
    virtual void close(const std::string& label) = 0;
};

}  // namespace skerryclient_lib::shell

#pragma once
// The page's bridge object `window.__SKERRY_IPC__`, installed before any page script:
//   invoke(cmd, args) -> Promise of the JSON result, rejected with the back-end's error text;
//   listen(event, handler) -> Promise of an unsubscribe function (itself returning a Promise).
// The back-end delivers events by calling `window.__SKERRY_IPC__.__event(name, payload)`.
#include <string>

namespace skerryclient_lib::shell {

enum class BridgeTransport {
    WebKit,   // the window's script message handler "invoke", answering {"ok", "result"|"error"}
    Devhost,  // POST /__invoke/<cmd> with the page's token; events from GET /__events (SSE)
};

// The bridge followed by the plugins' page scripts.
std::string bridge_script(BridgeTransport transport, const std::string& plugin_scripts);

// JavaScript that hands one event to the page's listeners.
std::string event_dispatch_script(const std::string& event, const std::string& payload_json);

}  // namespace skerryclient_lib::shell

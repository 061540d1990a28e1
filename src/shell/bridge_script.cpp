/*
 * Builds the JavaScript that gives a page its `window.__SKERRY_IPC__` object by joining string
 * fragments around one transport expression. The head stops in the middle of an assignment, the
 * chosen transport completes it, and the tail builds the listener table, invoke and listen on top.
 * Both transports therefore offer the same two functions, send(cmd, args) and connect(deliver).
 * Events come back through the `__event` function that the tail publishes, either from the
 * transport's own stream or from a script made by event_dispatch_script.
 */
#include "shell/bridge_script.hpp"

#include "base/json.hpp"

namespace skerryclient_lib::shell {

namespace {

// The answer arrives as JSON text, so it is parsed here, and throwing reply.error rejects the
// page's promise. connect does nothing because the host pushes events in by evaluating scripts.
constexpr const char* kWebKitTransport = R"JS({
    send(cmd, args) {
      return window.webkit.messageHandlers.invoke
        .postMessage(JSON.stringify({ cmd: cmd, args: args }))
        .then(function (raw) {
          const reply = JSON.parse(raw);
          if (reply.ok) return reply.result;
          throw reply.error;
        });
    },
    connect() {},
  })JS";

// With "#home&token=a%20b" the token becomes "a b" and the address keeps "#home". Since the
// fragment loses the token, sessionStorage is what brings it back after a reload. EventSource
// cannot send custom headers, so the event stream carries the token in its query instead.
constexpr const char* kDevhostTransport = R"JS((function () {
    const key = "skerryclient-devhost-token";
    let token = "";
    // The fragment holds the screen and the token as "&"-separated parts, in either order.
    const parts = location.hash.slice(1).split("&");
    const isToken = function (p) { return p.startsWith("token="); };
    const found = parts.find(isToken);
    if (found !== undefined) {
      try { token = decodeURIComponent(found.slice(6)); } catch (e) { token = found.slice(6); }
      try { sessionStorage.setItem(key, token); } catch (e) {}
      // Keep the token out of the address; the screen part stays exactly as it was.
      const rest = parts.filter(function (p) { return !isToken(p); }).join("&");
      history.replaceState(history.state, "", location.pathname + location.search + (rest ? "#" + rest : ""));
    } else {
      try { token = sessionStorage.getItem(key) || ""; } catch (e) {}
    }
    return {
      send(cmd, args) {
        return fetch("/__invoke/" + encodeURIComponent(cmd), {
          method: "POST",
          headers: { "Content-Type": "application/json", "X-Devhost-Token": token },
          body: JSON.stringify(args),
        }).then(function (r) {
          if (r.status !== 200) throw "The development host refused the call (HTTP " + r.status + ")";
          return r.json();
        }).then(function (reply) {
          if (reply.ok) return reply.result;
          throw reply.error;
        });
      },
      connect(deliver) {
        const source = new EventSource("/__events?token=" + encodeURIComponent(token));
        source.onmessage = function (e) {
          const m = JSON.parse(e.data);
          deliver(m.event, m.payload);
        };
      },
    };
  })())JS";

constexpr const char* kBridgeHead = R"JS((function () {
  if (window.__SKERRY_IPC__) return;
  const transport = )JS";

// An entry is stored before the back-end is asked, so an event that beats the answer still reaches
// the handler; a refusal removes it again. Delivery walks a copy of the table, which lets handlers
// subscribe or unsubscribe meanwhile.
constexpr const char* kBridgeTail = R"JS(;
  const listeners = new Map();
  function deliver(event, payload) {
    for (const entry of Array.from(listeners.values())) {
      if (entry.event !== event) continue;
      try { entry.handler(payload); } catch (e) { console.error(e); }
    }
  }
  function invoke(cmd, args) {
    try {
      return transport.send(String(cmd), args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(String(e));
    }
  }
  function listen(event, handler) {
    const entry = { event: String(event), handler: handler };
    const local = {};
    listeners.set(local, entry);
    return invoke("plugin:event|listen", { event: entry.event, target: { kind: "Any" } }).then(
      function (eventId) {
        return function () {
          listeners.delete(local);
          return invoke("plugin:event|unlisten", { event: entry.event, eventId: eventId });
        };
      },
      function (error) {
        listeners.delete(local);
        throw error;
      });
  }
  Object.defineProperty(window, "__SKERRY_IPC__", {
    value: Object.freeze({ invoke: invoke, listen: listen, __event: deliver }),
    writable: false,
    configurable: false,
  });
  transport.connect(deliver);
})();
)JS";

}  // namespace

std::string bridge_script(BridgeTransport transport, const std::string& plugin_scripts) {
    std::string out = kBridgeHead;
    out += transport == BridgeTransport::WebKit ? kWebKitTransport : kDevhostTransport;
    out += kBridgeTail;
    // Plugin scripts go last so that the bridge object already exists when they run.
    out += plugin_scripts;
    return out;
}

std::string event_dispatch_script(const std::string& event, const std::string& payload_json) {
    // The payload is pasted in as source text, so it must already be valid JSON. Event "tick" with
    // {"n":1} ends in `__event("tick",{"n":1});`. Invalid UTF-8 in the name is replaced rather
    // than making dump throw.
    return "window.__SKERRY_IPC__ && window.__SKERRY_IPC__.__event(" +
           Json(event).dump(-1, ' ', false, Json::error_handler_t::replace) + "," + payload_json + ");";
}

}  // namespace skerryclient_lib::shell

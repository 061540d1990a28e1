#include "shell/invoke.hpp"

namespace skerryclient_lib::shell {

Resolver::Resolver(std::string command, Deliver deliver) : state_(std::make_shared<State>()) {
    state_->command = std::move(command);
    state_->deliver = std::move(deliver);
}

Resolver::State::~State() {
    if (answered.load() || !deliver) return;
    try {
        deliver(false, Json("Command " + command + " ended without an answer")
                           .dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (...) {
        // Nothing may leave a destructor; the page keeps waiting as before.
    }
}

const std::string& Resolver::command() const {
    static const std::string empty;
    return state_ ? state_->command : empty;
}

bool Resolver::deliver(bool ok, std::string text) {
    if (!state_) return false;
    bool expected = false;
    if (!state_->answered.compare_exchange_strong(expected, true)) return false;
    if (state_->deliver) state_->deliver(ok, std::move(text));
    return true;
}

bool Resolver::resolve(const Json& value) {
    auto text = to_compact_json(value);
    if (!text) return reject(text.error().message());
    return deliver(true, std::move(*text));
}

bool Resolver::resolve(const OrderedJson& value) {
    auto text = to_compact_json(value);
    if (!text) return reject(text.error().message());
    return deliver(true, std::move(*text));
}

bool Resolver::resolve_null() { return deliver(true, "null"); }

bool Resolver::reject(const std::string& message) {
    // Error texts may carry bytes from files or services; never let them fail the rejection.
    return deliver(false, Json(message).dump(-1, ' ', false, Json::error_handler_t::replace));
}

const Json& arguments(const Invocation& call) {
    static const Json empty = Json::object();
    const Json* json = std::get_if<Json>(&call.payload);
    return json && json->is_object() ? *json : empty;
}

bool Resolver::answered() const { return state_ && state_->answered.load(); }

}  // namespace skerryclient_lib::shell

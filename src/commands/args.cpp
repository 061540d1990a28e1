#include <stdexcept>

#include "commands/frame.hpp"

namespace skerryclient_lib::commands {

void Args::put(std::string_view key, Value value) { values_.insert_or_assign(std::string(key), std::move(value)); }

const Args::Value& Args::find(std::string_view key, Kind kind) const {
    auto it = values_.find(key);
    if (it == values_.end()) throw std::logic_error("argument " + std::string(key) + " was not declared");
    if (it->second.kind != kind) throw std::logic_error("argument " + std::string(key) + " read as another kind");
    return it->second;
}

const std::string& Args::text(std::string_view key) const {
    return find(key, Kind::text).json.get_ref<const std::string&>();
}

std::optional<std::string> Args::optional_text(std::string_view key) const {
    const auto& v = find(key, Kind::optional_text);
    if (!v.present) return std::nullopt;
    return v.json.get<std::string>();
}

bool Args::flag(std::string_view key) const { return find(key, Kind::flag).json.get<bool>(); }

std::optional<bool> Args::optional_flag(std::string_view key) const {
    const auto& v = find(key, Kind::optional_flag);
    if (!v.present) return std::nullopt;
    return v.json.get<bool>();
}

std::uint32_t Args::u32(std::string_view key) const { return find(key, Kind::u32).json.get<std::uint32_t>(); }
std::uint64_t Args::u64(std::string_view key) const { return find(key, Kind::u64).json.get<std::uint64_t>(); }

std::optional<std::uint16_t> Args::optional_u16(std::string_view key) const {
    const auto& v = find(key, Kind::optional_u16);
    if (!v.present) return std::nullopt;
    return v.json.get<std::uint16_t>();
}

std::optional<std::uint64_t> Args::optional_u64(std::string_view key) const {
    const auto& v = find(key, Kind::optional_u64);
    if (!v.present) return std::nullopt;
    return v.json.get<std::uint64_t>();
}

const Json& Args::json(std::string_view key) const { return find(key, Kind::json).json; }

std::optional<Json> Args::optional_json(std::string_view key) const {
    const auto& v = find(key, Kind::optional_json);
    if (!v.present) return std::nullopt;
    return v.json;
}

Call::Call(std::string command, Args a, std::shared_ptr<AppState> state, shell::AppHandle app)
    : args(std::move(a)), command_(std::move(command)), state_(std::move(state)), app_(std::move(app)) {}

AppState& Call::state() const {
    if (!state_) throw std::logic_error("command " + command_ + " does not take the state");
    return *state_;
}

void Call::emit(const std::string& event, const Json& payload) const {
    if (app_) app_->emit(event, payload);
}

FunctionEventSink Call::events() const {
    return FunctionEventSink([app = app_](const std::string& event, const Json& payload) {
        if (app) app->emit(event, payload);
    });
}

void CommandTable::add(Command command) {
    if (index_.contains(command.name))
        throw std::logic_error("command " + std::string(command.name) + " is declared twice");
    // Names view string literals, so the index survives the vector growing.
    index_.emplace(command.name, entries_.size());
    entries_.push_back(std::move(command));
}

const Command* CommandTable::find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

}  // namespace skerryclient_lib::commands

#pragma once
// How a command is declared and run. A command is one table entry: its name, whether it runs
// on the event loop (sync) or on a blocking worker (async), what it takes besides the payload
// (state, app), its argument keys in decoding order with their kinds, and its body. The frame
// decodes the arguments (first failure rejects with the argument's text, no body runs), runs
// the body, maps its error to the outermost message, answers exactly once, and for async
// commands takes the launch flag and opens/closes the transfer when the entry asks for it.
//
// Example, in src/commands/<area>_commands.cpp:
//
//     #include "commands/frame.hpp"
//     namespace skerryclient_lib::commands {
//     void add_version_commands(CommandTable& table) {
//         table.add({
//             .name = "download_version",
//             .mode = Mode::async,
//             .takes = Takes::state_and_app,
//             .params = {{"versionId", Kind::text}},
//             .transfer = true,                      // open before the body, close after it
//             .body = [](Call& call) -> Reply {       // runs on a blocking worker
//                 auto game_dir = game_directory(call.state());   // your own helper
//                 auto sink = call.events();          // EventSink over the page's events
//                 SKERRY_CHECK(minecraft::install_version(game_dir, call.args.text("versionId"), sink));
//                 return nullptr;                     // answers null
//             },
//         });
//     }
//     }
//
// and one line `X(version)` in the area list of src/commands/table.cpp.
//
// A body returns Reply (Result<OrderedJson>): a Json converts to it keeping its sorted keys,
// an OrderedJson record keeps its declared order, nullptr answers null, an Error rejects with
// its outermost message. An exception escaping an async body answers
// "Background task failed: task <id> panicked with message \"<what>\"".
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/events.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "shell/invoke.hpp"

namespace skerryclient_lib {
struct AppState;
}

namespace skerryclient_lib::commands {

enum class Mode { sync, async };

// What the body receives besides the payload, in the table's terms ([state], [app]).
enum class Takes { none, state, app, state_and_app };

// Argument kinds. Optional kinds treat a missing key and null alike as absent.
enum class Kind {
    text,           // a string
    optional_text,  // a string
    flag,           // true or false
    optional_flag,  // true or false
    u32,            // an integer 0..2^32-1 (5.0 and 1e3 rejected)
    u64,            // an integer 0..2^64-1
    optional_u16,   // an integer 0..65535
    optional_u64,   // an integer 0..2^64-1
    json,           // any value, null included; missing rejected
    optional_json,  // any value but null
    records,        // an array of records, decoded by Param::decode_records
};

struct Param {
    std::string_view key;
    Kind kind = Kind::text;
    // Kind::records only: turns the array into the command's own value (read back with
    // Args::records<T>); its error is reported as the argument's reason.
    std::function<Result<std::any>(const Json&)> decode_records = {};
};

// Decoded arguments, read by key with the accessor of the declared kind. Reading a key that the
// entry did not declare, or with another kind's accessor, is a programming fault (throws).
class Args {
public:
    const std::string& text(std::string_view key) const;
    std::optional<std::string> optional_text(std::string_view key) const;
    bool flag(std::string_view key) const;
    std::optional<bool> optional_flag(std::string_view key) const;
    std::uint32_t u32(std::string_view key) const;
    std::uint64_t u64(std::string_view key) const;
    std::optional<std::uint16_t> optional_u16(std::string_view key) const;
    std::optional<std::uint64_t> optional_u64(std::string_view key) const;
    const Json& json(std::string_view key) const;
    std::optional<Json> optional_json(std::string_view key) const;
    template <typename T>
    const T& records(std::string_view key) const {
        return std::any_cast<const T&>(find(key, Kind::records).records);
    }

    // Used by the decoder.
    struct Value {
        Kind kind;
        bool present = false;
        Json json;  // text, flag, numbers and JSON values, as decoded
        std::any records;
    };
    void put(std::string_view key, Value value);

private:
    const Value& find(std::string_view key, Kind kind) const;
    std::map<std::string, Value, std::less<>> values_;
};

// One call as a body sees it.
class Call {
public:
    Call(std::string command, Args args, std::shared_ptr<AppState> state, shell::AppHandle app);

    const std::string& command() const { return command_; }
    Args args;
    // Only for entries that take the state; the frame has checked that it is managed.
    AppState& state() const;
    std::shared_ptr<AppState> state_ptr() const { return state_; }
    // The calling application; every real call has one (Takes::app only records what the
    // command's table entry declares).
    const shell::AppHandle& app() const { return app_; }
    // Events to every window, in order with the call's answer.
    void emit(const std::string& event, const Json& payload) const;
    // An EventSink over emit(), for feature functions that report progress.
    FunctionEventSink events() const;

private:
    std::string command_;
    std::shared_ptr<AppState> state_;
    shell::AppHandle app_;
};

using Reply = Result<OrderedJson>;
using Body = std::function<Reply(Call&)>;

struct Command {
    std::string_view name;
    Mode mode = Mode::sync;
    Takes takes = Takes::none;
    std::vector<Param> params = {};
    // Async only: handler work after decoding and before the launch flag and the transfer
    // (a fixed refusal, say). An error rejects the call and no body runs.
    std::function<Result<void>(Call&)> prepare = {};
    // Async only: refuse with "A launch or launcher update is already in progress" while the
    // launch flag is taken; otherwise hold it until the body's outcome.
    bool launch_flag = false;
    // Async only: open a transfer before the body and close it after its outcome.
    bool transfer = false;
    // Async only, for a body that downloads without being a transfer: its downloads count as
    // running, so that a pause or cancel reaches them, while the transfer state is neither
    // reset nor cleared.
    bool downloads = false;
    Body body = {};
    // Async only: runs on the body's outcome (a throw already turned into its failure text) once
    // the launch flag and the transfer are released and before the answer, for the last event a
    // command sends about its own end.
    std::function<void(Call&, const Reply&)> finish = {};
};

// The fixed set of commands, looked up by exact name.
class CommandTable {
public:
    // A second entry with an existing name is a programming fault (throws).
    void add(Command command);
    const Command* find(std::string_view name) const;
    const std::vector<Command>& entries() const { return entries_; }

private:
    std::vector<Command> entries_;
    std::unordered_map<std::string_view, std::size_t> index_;
};

// Runs one call of `command` as the frame does: a sync command before returning, an async one
// on a blocking worker (this returns at once).
void run_command(const Command& command, shell::Invocation invocation);

// The argument error texts, shared with handlers that decode more themselves.
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason);
std::string state_not_managed(std::string_view command);

}  // namespace skerryclient_lib::commands

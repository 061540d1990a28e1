/*
 * Carries one call from its raw payload to its single answer. run_command runs a sync command in
 * place and queues an async one on the blocking pool; both decode through decode_call, which
 * fetches the state first and then the arguments in declared order. run_async wraps the body in
 * further steps whose order matters: prepare, launch flag, transfer, body, release, finish,
 * answer. A failure before the body rejects the call at once and skips finish.
 */
#include "commands/frame.hpp"

#include <exception>

#include "base/json_decode.hpp"
#include "commands/blocking_pool.hpp"
#include "commands/launch_flag.hpp"
#include "commands/state_lookup.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::commands {

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string state_not_managed(std::string_view command) {
    return "state not managed for field `state` on command `" + std::string(command) +
           "`. You must call `.manage()` before using this command";
}

namespace {

// A new optional kind must be listed here as well; the default would make it required.
bool is_optional(Kind kind) {
    switch (kind) {
        case Kind::optional_text:
        case Kind::optional_flag:
        case Kind::optional_u16:
        case Kind::optional_u64:
        case Kind::optional_json:
            return true;
        default:
            return false;
    }
}

// Checks one present, non-absent value against its kind; the decoded form is kept as JSON.
Result<Args::Value> decode_value(const Param& param, const Json& value) {
    Args::Value out{param.kind, true, {}, {}};
    // Shared tail of the simple kinds: passes on the decoder's error or stores the decoded value
    // as JSON. It takes auto because each decoder returns a different type.
    auto keep = [&](auto decoded) -> Result<Args::Value> {
        if (!decoded) return fail(std::move(decoded.error()));
        out.json = *decoded;
        return out;
    };
    switch (param.kind) {
        case Kind::text:
        case Kind::optional_text:
            return keep(json_decode::string(value));
        case Kind::flag:
        case Kind::optional_flag:
            return keep(json_decode::boolean(value));
        case Kind::u32:
            return keep(json_decode::u32(value));
        case Kind::u64:
        case Kind::optional_u64:
            return keep(json_decode::u64(value));
        case Kind::optional_u16:
            return keep(json_decode::u16(value));
        case Kind::json:
        case Kind::optional_json:
            out.json = value;
            return out;
        case Kind::records: {
            SKERRY_CHECK(json_decode::array(value));
            // Without a decoder the array itself is stored, so the body reads it back as
            // records<Json>.
            if (!param.decode_records) {
                out.records = value;
                return out;
            }
            auto records = param.decode_records(value);
            if (!records) return fail(std::move(records.error()));
            out.records = std::move(*records);
            return out;
        }
    }
    return fail("unknown argument kind");
}

Result<Args::Value> decode_param(std::string_view command, const Param& param, const shell::Payload& payload) {
    // Tested before the optional kinds, so a bytes payload is rejected even when the parameter
    // could be absent. A command with no parameters never gets here and accepts one.
    if (std::holds_alternative<shell::Bytes>(payload)) {
        return fail(invalid_args(command, param.key,
                                 "command " + std::string(command) + " expected a value for key " +
                                     std::string(param.key) + " but the IPC call used a bytes payload"));
    }
    // A payload that is JSON but not an object holds no keys.
    const Json& object = std::get<Json>(payload);
    const Json* value = nullptr;
    if (object.is_object()) {
        auto it = object.find(param.key);
        if (it != object.end()) value = &*it;
    }
    // Must come before the missing-key test, which would otherwise reject absent optionals. A null
    // for a required kind passes both tests and reaches decode_value, where Kind::json accepts it.
    if (is_optional(param.kind) && (!value || value->is_null())) return Args::Value{param.kind, false, {}, {}};
    if (!value) {
        return fail(invalid_args(command, param.key,
                                 "command " + std::string(command) + " missing required key " + std::string(param.key)));
    }
    auto decoded = decode_value(param, *value);
    // Adds the key and command to the decoder's reason: a bad limit reads "invalid args `limit`
    // for command `search_modrinth_mods`: " and then the reason.
    if (!decoded) return fail(invalid_args(command, param.key, decoded.error().message()));
    return decoded;
}

bool takes_state(Takes takes) { return takes == Takes::state || takes == Takes::state_and_app; }

// State comes before arguments, so a call that lacks both is rejected for the state. Commands that
// do not take it get a null pointer in their Call.
Result<Call> decode_call(const Command& command, const shell::Invocation& invocation) {
    std::shared_ptr<AppState> state;
    if (takes_state(command.takes)) {
        state = managed_state(invocation.app);
        if (!state) return fail(state_not_managed(command.name));
    }
    Args args;
    for (const auto& param : command.params) {
        SKERRY_TRY(value, decode_param(command.name, param, invocation.payload));
        args.put(param.key, std::move(value));
    }
    return Call(std::string(command.name), std::move(args), std::move(state), invocation.app);
}

// Runs on the caller's thread and ignores prepare, launch_flag, transfer, downloads and finish, so
// setting those on a sync entry has no effect.
void run_sync(const Command& command, shell::Invocation& invocation) {
    auto call = decode_call(command, invocation);
    if (!call) {
        invocation.resolver.reject(call.error().message());
        return;
    }
    Reply reply;
    try {
        reply = command.body(*call);
    } catch (const std::exception& e) {
        reply = fail(e.what());
    } catch (...) {
        reply = fail("command " + std::string(command.name) + " failed");
    }
    invocation.resolver.answer(reply);
}

// Runs handler code on a worker and turns a throw into the pool's failure text.
template <typename F>
auto guarded(F&& f) -> decltype(f()) {
    const auto id = BlockingPool::next_task_id();
    try {
        return f();
    } catch (const std::exception& e) {
        const std::string what = e.what();
        return fail("Background task failed: " + panic_description(id, &what));
    } catch (...) {
        return fail("Background task failed: " + panic_description(id, nullptr));
    }
}

void run_async(const Command& command, shell::Invocation& invocation) {
    auto call = decode_call(command, invocation);
    if (!call) {
        invocation.resolver.reject(call.error().message());
        return;
    }
    if (command.prepare) {
        auto prepared = guarded([&] { return command.prepare(*call); });
        if (!prepared) {
            invocation.resolver.reject(prepared.error().message());
            return;
        }
    }
    // Taken only after prepare succeeds, so a call refused there never holds the flag. Being a
    // local, the guard is also released on an early return.
    std::optional<LaunchGuard> guard;
    if (command.launch_flag) {
        guard = LaunchGuard::try_take();
        if (!guard) {
            invocation.resolver.reject(launch_busy_message);
            return;
        }
    }
    // The body's checkpoints answer for its own work: a cancel pressed before it began, or
    // on other work, does not stop it; a body that is no transfer work is held or stopped by none.
    std::optional<transfer_control::Work> work;
    std::optional<transfer_control::Outside> outside;
    // transfer wins if an entry sets both flags. Exactly one of the two scopes is open while the
    // body runs.
    if (command.transfer) work.emplace(transfer_control::Work::Kind::transfer);
    else if (command.downloads) work.emplace(transfer_control::Work::Kind::downloads);
    else outside.emplace();
    Reply reply = guarded([&] { return command.body(*call); });
    // The flag and the transfer are released before the page hears the outcome, so its next
    // call already finds them free.
    guard.reset();
    work.reset();
    outside.reset();
    // finish sees the outcome as const, so it can report the result but not change the answer.
    if (command.finish) {
        // A closing event that cannot be sent must not cost the call its answer.
        try {
            command.finish(*call, reply);
        } catch (...) {
        }
    }
    invocation.resolver.answer(reply);
}

}  // namespace

void run_command(const Command& command, shell::Invocation invocation) {
    if (command.mode == Mode::sync) {
        run_sync(command, invocation);
        return;
    }
    // Copied before the invocation moves into the task, so that a refused submission can still be
    // answered.
    shell::Resolver resolver = invocation.resolver;
    // The command is captured by reference and run later, so its table entry must outlive the task
    // and must not move.
    auto submitted = BlockingPool::shared().submit(
        [&command, invocation = std::move(invocation)]() mutable { run_async(command, invocation); });
    if (!submitted) resolver.reject(submitted.error().message());
}

}  // namespace skerryclient_lib::commands

// Java runtime commands: the system and launcher Javas, the launch test and the Temurin downloads.
#include "commands/frame.hpp"
#include "base/text.hpp"
#include "core/app_state.hpp"
#include "core/settings.hpp"
#include "runtimes/java.hpp"
#include "runtimes/temurin.hpp"

namespace skerryclient_lib::commands {

namespace {

// A Java path chosen by the user: trimmed, and "auto" or blank means none.
std::optional<std::string> chosen_path(const std::optional<std::string>& value) {
    // " auto " and "   " both give nothing. The comparison is case-sensitive, so "Auto" is kept as
    // a path.
    if (!value) return std::nullopt;
    const auto trimmed = text::trim(*value);
    if (trimmed.empty() || trimmed == "auto") return std::nullopt;
    return std::string(trimmed);
}

// Looks at the system only, so it needs no launcher state.
Reply check_system_java(Call&) { return java::check_system(); }

Reply check_bundled_java(Call& call) { return java::check_default(call.state().paths).to_json(); }

// An empty list still answers as [].
Reply list_bundled_java_runtimes(Call& call) {
    OrderedJson rows = OrderedJson::array();
    for (const auto& record : java::list_bundled(call.state().paths)) rows.push_back(record.to_json());
    return rows;
}

Reply detect_java_installations(Call& call) { return java::detect_installations(call.state().paths); }

// Picks the Java to test in three steps: the path in the call, then the stored setting, then the
// launcher's default runtime. Sending "auto" with "/opt/jdk/bin/java" stored therefore tests the
// stored one.
Reply test_java_launch(Call& call) {
    const auto& state = call.state();
    const auto argument = chosen_path(call.args.optional_text("javaPath"));
    // The stored choice and the launcher's own runtime are read on every call.
    std::optional<std::string> stored;
    const Json settings = settings::load(state.paths, state.hardware);
    // Settings that are not an object, or a "javaPath" that is not a string, count as no stored
    // choice and do not fail the test.
    if (settings.is_object()) {
        auto it = settings.find("javaPath");
        // Goes through the same filter as the argument, so a stored "auto" also falls through to
        // the default runtime.
        if (it != settings.end() && it->is_string()) stored = chosen_path(it->get<std::string>());
    }
    const auto fallback = java::check_default(state.paths).path;
    std::optional<std::string> path = argument ? argument : stored ? stored : fallback;
    return java::test(path);
}

// Shared by both setup commands, which differ only in where `major` comes from. Success answers
// with the path of the runtime; a failure is passed on as the error.
Reply setup_java_reply(Call& call, std::uint32_t major) {
    auto sink = call.events();
    // Left out, the flag means false, so a new download has to be asked for.
    const bool force = call.args.optional_flag("forceRedownload").value_or(false);
    SKERRY_TRY(path, setup_java(sink, call.state().paths, major, force));
    return path;
}

// The version is fixed here and not taken from the page; `setup_bundled_java_runtime` is the one
// that lets the caller choose.
Reply setup_bundled_java(Call& call) { return setup_java_reply(call, 25); }

Reply setup_bundled_java_runtime(Call& call) { return setup_java_reply(call, call.args.u32("majorVersion")); }

}  // namespace

// Both setup commands must declare "forceRedownload", because the shared `setup_java_reply` reads
// it for either. They also take the app besides the state, since that helper opens an event sink.
void add_java_commands(CommandTable& table) {
    table.add({.name = "check_system_java", .mode = Mode::async, .body = check_system_java});
    table.add({.name = "check_bundled_java", .mode = Mode::async, .takes = Takes::state, .body = check_bundled_java});
    table.add({.name = "list_bundled_java_runtimes",
               .mode = Mode::async,
               .takes = Takes::state,
               .body = list_bundled_java_runtimes});
    table.add({.name = "detect_java_installations",
               .mode = Mode::async,
               .takes = Takes::state,
               .body = detect_java_installations});
    // "javaPath" is optional, so the page can test whatever the launcher would pick by itself.
    table.add({.name = "test_java_launch",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"javaPath", Kind::optional_text}},
               .body = test_java_launch});
    table.add({.name = "setup_bundled_java",
               .mode = Mode::async,
               .takes = Takes::state_and_app,
               .params = {{"forceRedownload", Kind::optional_flag}},
               .transfer = true,
               .body = setup_bundled_java});
    table.add({.name = "setup_bundled_java_runtime",
               .mode = Mode::async,
               .takes = Takes::state_and_app,
               .params = {{"majorVersion", Kind::u32}, {"forceRedownload", Kind::optional_flag}},
               .transfer = true,
               .body = setup_bundled_java_runtime});
}

}  // namespace skerryclient_lib::commands

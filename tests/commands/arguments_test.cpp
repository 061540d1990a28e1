// Argument decoding as every command sees it: each kind's accepted values and error texts.
#include <gtest/gtest.h>

#include <ostream>

#include "commands/frame.hpp"
#include "support/fake_host.hpp"

namespace {

using namespace skerryclient_lib;
using namespace skerryclient_lib::commands;
using testing_support::FakeHost;

// One command per kind, echoing what it decoded.
const CommandTable& kinds_table() {
    // Built on the first call and kept until the program ends, so the pointers that find returns
    // stay valid while commands run.
    static const CommandTable table = [] {
        CommandTable t;
        // Makes a body that reads its argument back through the accessor for the given kind. The
        // kind passed here must match the one declared in params, because the two are written
        // separately in each entry below.
        auto echo = [](std::string_view key, Kind kind) {
            // The body runs long after echo has returned, so it owns a copy of the key instead of
            // keeping the view.
            return [key = std::string(key), kind](Call& c) -> Reply {
                switch (kind) {
                    case Kind::text: return c.args.text(key);
                    // The word "absent" stands for an empty optional. That keeps it apart from a
                    // JSON null and from values such as false or 0, which have to come back as
                    // themselves.
                    case Kind::optional_text: return c.args.optional_text(key) ? OrderedJson(*c.args.optional_text(key)) : OrderedJson("absent");
                    case Kind::flag: return c.args.flag(key);
                    case Kind::optional_flag: return c.args.optional_flag(key) ? OrderedJson(*c.args.optional_flag(key)) : OrderedJson("absent");
                    case Kind::u32: return c.args.u32(key);
                    case Kind::u64: return c.args.u64(key);
                    case Kind::optional_u16: return c.args.optional_u16(key) ? OrderedJson(*c.args.optional_u16(key)) : OrderedJson("absent");
                    case Kind::optional_u64: return c.args.optional_u64(key) ? OrderedJson(*c.args.optional_u64(key)) : OrderedJson("absent");
                    case Kind::json: return OrderedJson(c.args.json(key));
                    case Kind::optional_json: return c.args.optional_json(key) ? OrderedJson(*c.args.optional_json(key)) : OrderedJson("absent");
                    case Kind::records: return OrderedJson(c.args.records<Json>(key));
                }
                // Reached only for a kind that has no case above.
                return nullptr;
            };
        };
        t.add({.name = "take_text", .params = {{"v", Kind::text}}, .body = echo("v", Kind::text)});
        t.add({.name = "take_opt_text", .params = {{"v", Kind::optional_text}}, .body = echo("v", Kind::optional_text)});
        t.add({.name = "take_flag", .params = {{"v", Kind::flag}}, .body = echo("v", Kind::flag)});
        t.add({.name = "take_opt_flag", .params = {{"v", Kind::optional_flag}}, .body = echo("v", Kind::optional_flag)});
        t.add({.name = "take_u32", .params = {{"v", Kind::u32}}, .body = echo("v", Kind::u32)});
        t.add({.name = "take_u64", .params = {{"v", Kind::u64}}, .body = echo("v", Kind::u64)});
        t.add({.name = "take_opt_u16", .params = {{"v", Kind::optional_u16}}, .body = echo("v", Kind::optional_u16)});
        t.add({.name = "take_opt_u64", .params = {{"v", Kind::optional_u64}}, .body = echo("v", Kind::optional_u64)});
        t.add({.name = "take_json", .params = {{"v", Kind::json}}, .body = echo("v", Kind::json)});
        t.add({.name = "take_opt_json", .params = {{"v", Kind::optional_json}}, .body = echo("v", Kind::optional_json)});
        // A records parameter brings its own decoder. What it returns is held in a std::any, which
        // gives a value back only under its exact type, so the Json stored here has to agree with
        // the records<Json> call in echo.
        t.add({.name = "take_records",
               .params = {{"v", Kind::records,
                           [](const Json& v) -> Result<std::any> {
                               // Looping over a JSON null visits nothing, so this check alone
                               // would let null through; the "expected a sequence" rejection in
                               // the cases below is not produced here. The text given to fail
                               // becomes the reason after the usual "invalid args" prefix.
                               for (const auto& r : v)
                                   if (!r.is_object() || !r.contains("hash")) return fail("missing field `hash`");
                               return std::any(v);
                           }}},
               .body = echo("v", Kind::records)});
        // Has two required arguments and a body that ignores them, so its tests depend only on the
        // order in which arguments are decoded.
        t.add({.name = "take_two",
               .params = {{"first", Kind::text}, {"second", Kind::u32}},
               .body = [](Call&) -> Reply { return nullptr; }});
        return t;
    }();
    return table;
}

// Builds a host whose handler looks the command up in kinds_table and runs it. It answers false
// for a name the table lacks and true once the invocation has been taken over.
std::shared_ptr<FakeHost> kinds_host() {
    return FakeHost::create([](shell::Invocation inv) {
        const auto* command = kinds_table().find(inv.command);
        if (!command) return false;
        // The lookup has to come first, since inv is moved from here. The command itself lives in
        // the static table and is not affected by the move.
        run_command(*command, std::move(inv));
        return true;
    });
}

// One call and its expected outcome: ok decides whether answer is compared with the resolved text
// or with the error message.
struct Case {
    const char* command;
    const char* args;  // the payload as JSON text
    bool ok;
    const char* answer;  // resolved JSON text, or the rejection's message
};
// Names the case in test output instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.command << " " << c.args; }

class ArgumentKinds : public ::testing::TestWithParam<Case> {};

TEST_P(ArgumentKinds, DecodeOrRejectWithTheReadersText) {
    const auto& c = GetParam();
    auto host = kinds_host();
    // The payload is parsed from text, so number forms such as 5.0 and 1e3 reach the decoder as a
    // caller would write them. get waits until the command has been answered.
    auto answer = host->invoke(c.command, *parse_json(c.args)).get();
    EXPECT_EQ(answer.ok, c.ok) << answer.text;
    if (c.ok) {
        EXPECT_EQ(answer.text, c.answer);
    } else {
        EXPECT_EQ(answer.error(), c.answer);
    }
}

// Joins adjacent string literals, so both arguments must be literals themselves.
// REJECT("take_u32", "x") becomes "invalid args `v` for command `take_u32`: x". The key is fixed
// as v, which is why the take_two tests spell out their messages.
#define REJECT(cmd, reason) "invalid args `v` for command `" cmd "`: " reason

// Integers are tried at both edges: 4294967295 fits u32 and 4294967296 does not. A number out of
// range is an "invalid value", while another JSON type is an "invalid type", and 5.0 counts as
// floating point although it is whole. For optional kinds a null equals a missing key; for
// required ones the two give different errors, except that Kind::json accepts null as a value. The
// object sent as b, a comes back as a, b, so the order of keys is not kept.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ArgumentKinds,
    ::testing::Values(
        Case{"take_text", R"({"v":"hello"})", true, R"("hello")"},
        Case{"take_text", R"({})", false, REJECT("take_text", "command take_text missing required key v")},
        Case{"take_text", R"({"v":null})", false, REJECT("take_text", "invalid type: null, expected a string")},
        Case{"take_text", R"({"v":5})", false, REJECT("take_text", "invalid type: integer `5`, expected a string")},
        Case{"take_text", R"({"v":[1]})", false, REJECT("take_text", "invalid type: sequence, expected a string")},
        Case{"take_text", R"({"v":{}})", false, REJECT("take_text", "invalid type: map, expected a string")},
        // A payload that is not an object holds no keys.
        Case{"take_text", R"([1,2])", false, REJECT("take_text", "command take_text missing required key v")},
        Case{"take_opt_text", R"({})", true, R"("absent")"},
        Case{"take_opt_text", R"({"v":null})", true, R"("absent")"},
        Case{"take_opt_text", R"({"v":true})", false, REJECT("take_opt_text", "invalid type: boolean `true`, expected a string")},
        Case{"take_flag", R"({"v":false})", true, "false"},
        Case{"take_flag", R"({"v":"true"})", false, REJECT("take_flag", R"(invalid type: string "true", expected a boolean)")},
        Case{"take_flag", R"({"v":1})", false, REJECT("take_flag", "invalid type: integer `1`, expected a boolean")},
        Case{"take_opt_flag", R"({"v":null})", true, R"("absent")"},
        Case{"take_u32", R"({"v":4294967295})", true, "4294967295"},
        Case{"take_u32", R"({"v":0})", true, "0"},
        Case{"take_u32", R"({"v":4294967296})", false, REJECT("take_u32", "invalid value: integer `4294967296`, expected u32")},
        Case{"take_u32", R"({"v":-1})", false, REJECT("take_u32", "invalid value: integer `-1`, expected u32")},
        Case{"take_u32", R"({"v":5.0})", false, REJECT("take_u32", "invalid type: floating point `5.0`, expected u32")},
        Case{"take_u32", R"({"v":1e3})", false, REJECT("take_u32", "invalid type: floating point `1000.0`, expected u32")},
        Case{"take_u32", R"({"v":null})", false, REJECT("take_u32", "invalid type: null, expected u32")},
        Case{"take_u32", R"({})", false, REJECT("take_u32", "command take_u32 missing required key v")},
        Case{"take_u64", R"({"v":18446744073709551615})", true, "18446744073709551615"},
        Case{"take_u64", R"({"v":-5})", false, REJECT("take_u64", "invalid value: integer `-5`, expected u64")},
        Case{"take_opt_u16", R"({"v":65535})", true, "65535"},
        Case{"take_opt_u16", R"({"v":65536})", false, REJECT("take_opt_u16", "invalid value: integer `65536`, expected u16")},
        Case{"take_opt_u16", R"({"v":-1})", false, REJECT("take_opt_u16", "invalid value: integer `-1`, expected u16")},
        Case{"take_opt_u16", R"({"v":"25565"})", false, REJECT("take_opt_u16", R"(invalid type: string "25565", expected u16)")},
        Case{"take_opt_u16", R"({"v":null})", true, R"("absent")"},
        Case{"take_opt_u64", R"({"v":2.5})", false, REJECT("take_opt_u64", "invalid type: floating point `2.5`, expected u64")},
        Case{"take_opt_u64", R"({})", true, R"("absent")"},
        Case{"take_json", R"({"v":null})", true, "null"},
        Case{"take_json", R"({"v":{"b":1,"a":[2]}})", true, R"({"a":[2],"b":1})"},
        Case{"take_json", R"({})", false, REJECT("take_json", "command take_json missing required key v")},
        Case{"take_opt_json", R"({"v":null})", true, R"("absent")"},
        Case{"take_opt_json", R"({"v":0})", true, "0"},
        Case{"take_records", R"({"v":[{"hash":"a"}]})", true, R"([{"hash":"a"}])"},
        Case{"take_records", R"({"v":null})", false, REJECT("take_records", "invalid type: null, expected a sequence")},
        Case{"take_records", R"({"v":[{"url":"x"}]})", false, REJECT("take_records", "missing field `hash`")},
        Case{"take_records", R"({})", false, REJECT("take_records", "command take_records missing required key v")}));

TEST(ArgumentDecoding, StopsAtTheFirstBadArgumentInDeclaredOrder) {
    auto host = kinds_host();
    // Both values are wrong, but only the complaint about first is reported, so decoding ends
    // there.
    auto both_bad = host->invoke("take_two", Json{{"first", 1}, {"second", -1}}).get();
    EXPECT_EQ(both_bad.error(), "invalid args `first` for command `take_two`: invalid type: integer `1`, expected a string");
    // With first valid, decoding moves on to second, which is missing. The message names the key
    // both in the prefix and in the reason.
    auto second_bad = host->invoke("take_two", Json{{"first", "x"}}).get();
    EXPECT_EQ(second_bad.error(), "invalid args `second` for command `take_two`: command take_two missing required key second");
}

// A bytes payload has no keys to look up. It gets an error text of its own, unlike a JSON payload
// that is not an object, such as [1,2], which is reported as a missing key.
TEST(ArgumentDecoding, BytesPayloadIsRejectedForTheFirstKey) {
    auto host = kinds_host();
    // take_opt_json is included because its argument is optional: with bytes it is rejected as
    // well, where an empty object would have given "absent".
    for (const char* command : {"take_two", "take_opt_json"}) {
        auto answer = host->invoke_bytes(command, {1, 2, 3}).get();
        // The error names the first declared parameter, which is first for take_two and v for the
        // other command.
        const std::string key = std::string(command) == "take_two" ? "first" : "v";
        EXPECT_EQ(answer.error(), "invalid args `" + key + "` for command `" + command + "`: command " + command +
                                      " expected a value for key " + key + " but the IPC call used a bytes payload");
    }
}

}  // namespace

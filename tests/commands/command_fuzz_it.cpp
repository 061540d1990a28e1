// Hostile arguments for every command of the registered table, sent the way the page sends them:
// over the development host's HTTP bridge to a real child process. The host runs from an empty
// working folder inside a scratch tree, with every outside service on a closed loopback port and a
// stand-in for the desktop opener that only records what it was given.
//
// The list of commands comes from the table itself, so a command is covered the day it is added.
// A command that quits the program, or waits on a person, goes into kLeftOut with the reason.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/file_read.hpp"
#include "base/json.hpp"
#include "base/url.hpp"
#include "commands/table.hpp"
#include "config/endpoints.hpp"
#include "support/devhost_process.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace skerryclient_lib;
using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

// Keys are compared with the command's exact name. The reason is for the reader, as the test only
// looks up the key.
const std::map<std::string, std::string> kLeftOut = {
    {"close_launcher", "quits the program"},
    {"install_launcher_update", "replaces the program and quits once an update is applied"},
};

// Text that only a library's or the runtime's own error can produce.
const char* const kInternalText[] = {
    "json.exception", "panicked", "basic_", "std::", "stoi", "stoul", "stoll", "vector::", "bad_alloc",
    "bad_any_cast", "bad_optional", "bad_function", "out_of_range", "invalid_argument", "filesystem error",
    "type must be", "cannot use operator", "ios_base", "iostream",
};

// Serves as the client's read timeout and as the figure in the failure message.
constexpr auto kCallLimit = 10s;

// Depth 3 gives `[[[]]]`.
std::string nested_text(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A hostile value as JSON text, with a name for the report.
struct Value {
    std::string name;
    // Pasted into the body as it stands, so it may hold text that a JSON value could not.
    std::string json;
};

std::vector<Value> hostile_values() {
    // Quotes and escapes the text, so a line feed or NUL arrives as a valid JSON escape. Cases
    // that cannot be made this way are written raw: 18446744073709551616 is one above the largest
    // u64, and a lone surrogate is not valid text.
    auto str = [](const std::string& s) { return Json(s).dump(); };
    return {
        {"zero", "0"},
        {"negative", "-1"},
        {"fraction", "1.5"},
        {"beyond u64", "18446744073709551616"},
        {"true", "true"},
        {"null", "null"},
        {"empty array", "[]"},
        {"empty object", "{}"},
        {"array of junk", R"([1, "x", null, {"id": 5}])"},
        {"object of junk", R"({"id": [], "name": 7, "url": "file:///etc/passwd"})"},
        {"empty text", str("")},
        {"blank text", str(" \t\n ")},
        {"huge text", str(std::string(200000, 'A'))},
        {"NUL inside", str(std::string("a\0b", 3))},
        {"parent escape", str("../../x")},
        {"encoded escape", str("%2e%2e/x")},
        {"dot dot", str("..")},
        {"absolute file", str("/etc/passwd")},
        {"home shorthand", str("~/.ssh")},
        {"option", str("--help")},
        {"line feed", str("a\nb")},
        {"file URL", str("file:///etc/passwd")},
        {"javascript URL", str("javascript:alert(1)")},
        {"ftp URL", str("ftp://127.0.0.1/x")},
        {"app URL", str("skerry://localhost/x")},
        {"not UTF-8 escape", R"("\ud800")"},
        // The body adds one level: 255 inside gives a body of 256, the deepest accepted.
        {"deep inside the limit", nested_text(kMaxJsonDepth - 1)},
        {"deeper than the limit", nested_text(kMaxJsonDepth + 1)},
    };
}

// A plausible value of the declared kind, for the keys not under attack; nothing for the
// optional ones, which then count as absent.
std::optional<std::string> plausible(commands::Kind kind) {
    using commands::Kind;
    // Kinds not listed give nothing, and the callers then leave the key out of the body.
    switch (kind) {
        case Kind::text: return R"("x")";
        case Kind::flag: return "false";
        case Kind::u32:
        case Kind::u64: return "1";
        case Kind::json: return "{}";
        case Kind::records: return "[]";
        default: return std::nullopt;
    }
}

struct Call {
    std::string command;
    std::string case_name;
    std::string body;
};

// Builds eight whole-body cases, which a command without parameters gets too. Each parameter then
// adds one call per hostile value and one with its key missing. With 28 values, a command with two
// parameters gets 8 + 2 * 29 = 66 calls.
std::vector<Call> calls_for(const commands::Command& command) {
    const std::string name(command.name);
    std::vector<Call> calls;
    for (const char* body : {"", "{}", "[]", "\"text\"", "7", "null", "not json", "{\"a\":"})
        calls.push_back({name, std::string("body ") + body, body});
    const auto values = hostile_values();
    for (std::size_t target = 0; target < command.params.size(); ++target) {
        for (const auto& value : values) {
            std::string body = "{";
            for (std::size_t i = 0; i < command.params.size(); ++i) {
                // Only the target gets the hostile value. The others stay plausible, so a refusal
                // of some other key does not hide how this one is handled.
                std::optional<std::string> v = i == target ? std::optional(value.json) : plausible(command.params[i].kind);
                if (!v) continue;
                // More than the opening brace means that a pair is already there. The index would
                // not do, because the first keys may have been skipped: with key 0 absent, key 1
                // must not start with a comma.
                if (body.size() > 1) body += ",";
                // The key is escaped by the JSON library, while the value goes in unparsed, so
                // malformed text reaches the host unchanged.
                body += Json(std::string(command.params[i].key)).dump() + ":" + *v;
            }
            body += "}";
            calls.push_back({name, std::string(command.params[target].key) + " = " + value.name, std::move(body)});
        }
        // The key missing while the others are there.
        std::string body = "{";
        for (std::size_t i = 0; i < command.params.size(); ++i) {
            if (i == target) continue;
            auto v = plausible(command.params[i].kind);
            if (!v) continue;
            if (body.size() > 1) body += ",";
            body += Json(std::string(command.params[i].key)).dump() + ":" + *v;
        }
        calls.push_back({name, std::string(command.params[target].key) + " missing", body + "}"});
    }
    return calls;
}

// A loopback port with nothing listening on it.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind() lets the system choose a free one. getsockname() then
    // reads back which it was, in network byte order.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A folder that cannot be opened gives an empty set, the same as an empty folder.
std::set<std::string> entries_of(const stdfs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
}

bool is_web_link(const std::string& target) {
    auto parsed = url::parse(target);
    return parsed && (parsed->scheme == "http" || parsed->scheme == "https");
}

class CommandFuzz : public ::testing::Test {
protected:
    // Prepares everything the child reads at its start (opener, endpoints file, environment)
    // before starting it, and takes the snapshot of the scratch tree last.
    void SetUp() override {
        stdfs::create_directories(home_);
        stdfs::create_directories(work_);
        stdfs::create_directories(bin_);
        // The desktop opener: records each target, opens nothing.
        const auto opener = bin_ / "xdg-open";
        // Ends each argument with a NUL, which no argument can contain, so targets with spaces or
        // line feeds can still be told apart. Appending keeps the records of earlier runs.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\0' \"$@\" >> \"" << opened_.string() << "\"\n";
        stdfs::permissions(opener, stdfs::perms::owner_all);

        Json endpoints = Json::object();
        const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port());
        // All roles share the one closed port, so a command that tries to reach a service is
        // refused on this machine and sends nothing to the network.
        for (const auto& role : endpoints::roles()) endpoints[role.key] = closed;
        const auto endpoints_file = home_ / "endpoints.json";
        std::ofstream(endpoints_file) << endpoints.dump();

        const char* path = std::getenv("PATH");
        // The scratch bin folder comes first in PATH, so a lookup of xdg-open by name finds the
        // recorder before an installed one.
        std::vector<std::pair<std::string, std::string>> env = {
            {"SKERRYCLIENT_ENDPOINTS", endpoints_file.string()},
            {"PATH", bin_.string() + ":" + (path ? path : "/usr/bin:/bin")},
            {"TMPDIR", (home_ / "tmp").string()},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home_ / "no-bus").string()},
        };
        stdfs::create_directories(home_ / "tmp");
        // The child starts in the empty working folder.
        const auto before = stdfs::current_path();
        // A child inherits its parent's working folder, so the test process moves there just for
        // the start. It moves back before the ASSERT below, which would leave SetUp() early.
        stdfs::current_path(work_);
        auto started = devhost_.start(home_, env);
        stdfs::current_path(before);
        ASSERT_TRUE(started) << started.error().message();
        // Taken after the start, so folders made by the setup or by the starting host do not count
        // as new.
        roots_before_ = entries_of(scratch_.path());
    }

    struct Outcome {
        // Stays false when the request fails, the status is not 200, or the body is not an object
        // with an `ok` key. An error reported by a command still counts as answered.
        bool answered = false;
        Json envelope;
        std::chrono::milliseconds took{0};
    };

    // Posts the body unchanged with the host's own token and origin. The time is taken before the
    // reply is parsed, so it covers the HTTP exchange alone.
    Outcome send(httplib::Client& client, const Call& call) {
        const httplib::Headers headers{{"X-Devhost-Token", devhost_.token()}, {"Origin", devhost_.origin()}};
        const auto start = std::chrono::steady_clock::now();
        auto res = client.Post("/__invoke/" + call.command, headers, call.body, "application/json");
        Outcome out;
        out.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (!res || res->status != 200) return out;
        auto parsed = parse_json(res->body);
        if (!parsed || !parsed->is_object() || !parsed->contains("ok")) return out;
        out.answered = true;
        out.envelope = std::move(*parsed);
        return out;
    }

    // The paths below are built from this member, so it must come first. The host process is
    // declared last and is therefore destroyed before the scratch folder.
    skerry_test::ScratchDir scratch_;
    stdfs::path home_ = scratch_ / "home";
    stdfs::path work_ = scratch_ / "a/b/work";
    stdfs::path bin_ = scratch_ / "bin";
    // Lies inside the scratch home, so the recorder's file does not show up as a new entry beside
    // it.
    stdfs::path opened_ = scratch_ / "home/opened";
    std::set<std::string> roots_before_;
    testing_support::DevhostProcess devhost_;
};

TEST_F(CommandFuzz, EveryRegisteredCommandSurvivesHostileArguments) {
    // Each worker takes whole commands, so one command's calls run in order.
    constexpr std::size_t kWorkers = 4;
    std::vector<std::vector<Call>> work(kWorkers);
    std::size_t commands = 0, total = 0;
    for (const auto& command : commands::command_table().entries()) {
        if (kLeftOut.contains(std::string(command.name))) continue;
        auto more = calls_for(command);
        total += more.size();
        // Deals commands out in turn: with four workers, commands 0 and 4 go to worker 0 and
        // command 5 to worker 1.
        auto& mine = work[commands++ % kWorkers];
        mine.insert(mine.end(), more.begin(), more.end());
    }
    // An empty table would otherwise pass without a single call.
    ASSERT_GT(commands, 0u);

    // SKERRY_FUZZ_VERBOSE=1 prints every call with its time and answer.
    const bool verbose = std::getenv("SKERRY_FUZZ_VERBOSE") != nullptr;
    std::mutex mutex;
    std::vector<std::string> problems;
    std::chrono::milliseconds slowest{0};
    std::string slowest_call;
    // Run by all workers at once, each with its own client. The call is sent outside the lock so
    // that the workers overlap; the lock covers the shared problem list, the slowest call and the
    // output.
    auto run = [&](const std::vector<Call>& calls) {
        httplib::Client client(devhost_.origin());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(kCallLimit).count());
        for (const auto& call : calls) {
            const auto out = send(client, call);
            const std::string where = call.command + " (" + call.case_name + ")";
            std::lock_guard lock(mutex);
            // Once more than 20 problems are known, each worker stops at its next result, so a
            // broken host does not cost a full timeout for every remaining call.
            if (problems.size() > 20) return;
            if (out.took > slowest) {
                slowest = out.took;
                slowest_call = where;
            }
            if (!out.answered) {
                problems.push_back(where + ": no answer within " + std::to_string(kCallLimit.count()) + " s");
                continue;
            }
            if (verbose)
                std::cout << out.took.count() << " ms " << where << " => "
                          << out.envelope.dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 200) << "\n";
            // A refusal is a fine answer to hostile input. Only its text is examined, and an error
            // that is not a string is searched in its JSON form.
            if (out.envelope["ok"] != false) continue;
            const std::string error = out.envelope["error"].is_string() ? out.envelope["error"].get<std::string>()
                                                                        : out.envelope["error"].dump();
            for (const char* bad : kInternalText)
                if (error.find(bad) != std::string::npos) {
                    problems.push_back(where + ": library text in the error: " + error.substr(0, 300));
                    // One problem per call is enough, even when several fragments match.
                    break;
                }
        }
    };
    std::vector<std::thread> workers;
    for (const auto& calls : work) workers.emplace_back(run, std::cref(calls));
    // After the joins no other thread touches the results, so they are read below without the
    // lock.
    for (auto& w : workers) w.join();
    for (const auto& p : problems) ADD_FAILURE() << p;
    std::cout << "[ fuzz     ] " << total << " calls over " << commands << " commands; slowest "
              << slowest.count() << " ms: " << slowest_call << "\n";

    httplib::Client client(devhost_.origin());
    // The host lives and still answers.
    EXPECT_FALSE(devhost_.wait_for_exit(0ms).value_or(std::nullopt)) << "the host ended";
    auto status = send(client, {"get_transfer_status", "after", "{}"});
    EXPECT_TRUE(status.answered);
    EXPECT_EQ(status.envelope["ok"], true) << status.envelope;

    // Nothing appeared in the working folder or beside the scratch home.
    EXPECT_EQ(entries_of(work_), std::set<std::string>{});
    // The working folder lies two levels down so that climbing out is noticed: `../../x` from
    // scratch/a/b/work is scratch/a/x, which would appear here beside `b`.
    EXPECT_EQ(entries_of(scratch_ / "a"), std::set<std::string>{"b"});
    EXPECT_EQ(entries_of(scratch_ / "a/b"), std::set<std::string>{"work"});
    EXPECT_EQ(entries_of(scratch_.path()), roots_before_);

    // The opener saw only existing folders and web links.
    auto opened = read_whole_file(opened_);
    std::size_t targets = 0;
    // The file exists only if the opener ran. Without it there is nothing to check and the count
    // stays 0.
    if (opened) {
        std::size_t start = 0;
        // Cuts the record at each NUL: in `a`, NUL, `bc`, NUL the targets start at 0 and 2, and
        // start then reaches the size, 5, and ends the loop.
        while (start < opened->size()) {
            auto end = opened->find('\0', start);
            // A last target without its NUL runs to the end of the file.
            if (end == std::string::npos) end = opened->size();
            const std::string target = opened->substr(start, end - start);
            start = end + 1;
            ++targets;
            std::error_code ec;
            // /etc passes as an existing folder, while /etc/passwd is absolute but a file and
            // fails unless it is a web link. The error code keeps an unusable path from throwing.
            const bool folder = stdfs::path(target).is_absolute() && stdfs::is_directory(target, ec);
            EXPECT_TRUE(folder || is_web_link(target)) << "the opener was given " << target.substr(0, 200);
        }
    }
    std::cout << "[ fuzz     ] the opener was given " << targets << " targets\n";
}

}  // namespace

// fake-services: serves the routes of a JSON description on 127.0.0.1 for browser and end-to-end
// tests. Prints its base URL as the first line, then serves until killed or stdin closes.
//
//   fake-services [--http] [--port N] [--ca-out FILE] DESCRIPTION.json
//
// DESCRIPTION: {"routes": [{"path": "/p", "method": "GET",
//                           one of "file": F | "dir": D | "json": V | "text": T | "requests": true,
//                           "contentType": "...", "fault": {"status", "truncateAt", "corrupt",
//                           "delayMs", "drop", "trickleBytes", "trickleEveryMs", "times"}}]}
// Files and folders are relative to the description's folder. A "requests" route answers the
// requests served so far, oldest first, as [{"method", "path"}] (a test asking what was fetched when).
//
// "json" and "text" routes may also carry
//   "headers": {"Name": "value"}  sent with the answer (a page on another origin needs CORS);
//   "when": "text" or ["text", ...]  answer only requests whose decoded query holds every text.
// Routes of one path are tried in the order given and the first that matches answers; with none,
// 404. A fault belongs to the path, whichever of its routes answers.
//
// While serving, each line on stdin is one more route in the same form (a service publishing
// something new): it replaces the route with the same path, method and "when", else is added,
// and the program answers "ok" or "error: ..." on stdout once it is in place.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/http.hpp"
#include "base/json.hpp"
#include "fake_server.hpp"

namespace {

namespace stdfs = std::filesystem;
using skerryclient_lib::Json;
using skerryclient_lib::Result;

Result<skerry_test::Fault> read_fault(const Json& f) {
    if (!f.is_object()) return skerryclient_lib::fail("\"fault\" must be an object");
    skerry_test::Fault out;
    out.status = f.value("status", 0);
    if (f.contains("truncateAt")) out.truncate_at = f["truncateAt"].get<std::size_t>();
    out.corrupt = f.value("corrupt", false);
    out.delay = std::chrono::milliseconds(f.value("delayMs", 0));
    out.drop = f.value("drop", false);
    out.trickle_bytes = f.value("trickleBytes", std::size_t{0});
    out.trickle_every = std::chrono::milliseconds(f.value("trickleEveryMs", 100));
    out.times = f.value("times", -1);
    return out;
}

// The "json" and "text" routes of one path, tried in order.
struct PathRoutes {
    struct Variant {
        std::string method;
        std::vector<std::string> when;
        skerry_test::Reply reply;
    };
    std::mutex mutex;
    std::vector<Variant> variants;

    void put(Variant v) {
        std::lock_guard lock(mutex);
        for (auto& have : variants) {
            if (have.method == v.method && have.when == v.when) {
                have = std::move(v);
                return;
            }
        }
        variants.push_back(std::move(v));
    }

    skerry_test::Reply answer(const skerry_test::RecordedRequest& r) {
        const std::string method = r.method == "HEAD" ? "GET" : r.method;
        const std::string query = skerryclient_lib::http::form_decode(r.query);
        std::lock_guard lock(mutex);
        for (const auto& v : variants) {
            if (v.method != "*" && v.method != method) continue;
            bool holds = true;
            for (const auto& text : v.when) holds = holds && query.find(text) != std::string::npos;
            if (holds) return v.reply;
        }
        return skerry_test::reply(404, "not found");
    }
};

class Routes {
  public:
    Routes(skerry_test::FakeServer& server, stdfs::path root) : server_(server), root_(std::move(root)) {}

    Result<void> add(const Json& r) {
        if (!r.is_object() || !r.contains("path") || !r["path"].is_string())
            return skerryclient_lib::fail("every route needs a \"path\"");
        const std::string path = r["path"].get<std::string>();
        const std::string type = r.value("contentType", std::string());
        const std::string method = r.value("method", std::string("GET"));
        const bool inline_body = r.contains("json") || r.contains("text");
        if (!inline_body && (r.contains("headers") || r.contains("when")))
            return skerryclient_lib::fail("route " + path +
                                          ": \"headers\" and \"when\" need \"json\" or \"text\"");
        if (r.value("requests", false)) {
            server_.route("GET", path, [&server = server_](const skerry_test::RecordedRequest&) {
                Json seen = Json::array();
                for (const auto& req : server.requests())
                    seen.push_back({{"method", req.method}, {"path", req.path}});
                return skerry_test::reply(200, seen.dump(), "application/json");
            });
        } else if (r.contains("file")) {
            server_.serve_file(path, root_ / r["file"].get<std::string>(), type);
        } else if (r.contains("dir")) {
            server_.serve_dir(path, root_ / r["dir"].get<std::string>());
        } else if (inline_body) {
            PathRoutes::Variant v;
            v.method = method;
            if (r.contains("json")) {
                v.reply.body = r["json"].dump();
                v.reply.content_type = "application/json";
            } else {
                v.reply.body = r["text"].get<std::string>();
                v.reply.content_type = type.empty() ? "text/plain" : type;
            }
            if (r.contains("headers")) {
                if (!r["headers"].is_object())
                    return skerryclient_lib::fail("route " + path + ": \"headers\" must be an object");
                for (const auto& [name, value] : r["headers"].items())
                    v.reply.headers.emplace_back(name, value.get<std::string>());
            }
            if (r.contains("when")) {
                const Json& when = r["when"];
                if (when.is_string()) {
                    v.when.push_back(when.get<std::string>());
                } else if (when.is_array()) {
                    for (const auto& text : when) v.when.push_back(text.get<std::string>());
                } else {
                    return skerryclient_lib::fail("route " + path +
                                                  ": \"when\" must be a text or a list of texts");
                }
            }
            auto& slot = by_path_[path];
            if (!slot) {
                slot = std::make_shared<PathRoutes>();
                server_.route("*", path, [routes = slot](const skerry_test::RecordedRequest& req) {
                    return routes->answer(req);
                });
            }
            slot->put(std::move(v));
        } else {
            return skerryclient_lib::fail("route " + path +
                                          " needs \"file\", \"dir\", \"json\", \"text\" or \"requests\"");
        }
        if (r.contains("fault")) {
            auto fault = read_fault(r["fault"]);
            if (!fault) return skerryclient_lib::fail("route " + path + ": " + fault.error().message());
            server_.fault(path, *fault);
        }
        return {};
    }

  private:
    skerry_test::FakeServer& server_;
    stdfs::path root_;
    std::map<std::string, std::shared_ptr<PathRoutes>> by_path_;
};

Result<Json> read_description(const stdfs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return skerryclient_lib::fail("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    auto doc = skerryclient_lib::parse_json(text.str());
    if (!doc) return doc;
    if (!doc->is_object() || !(*doc)["routes"].is_array())
        return skerryclient_lib::fail("the description must be an object with a \"routes\" list");
    return doc;
}

int usage() {
    std::fprintf(stderr, "usage: fake-services [--http] [--port N] [--ca-out FILE] DESCRIPTION.json\n");
    return 2;
}

int run(int argc, char** argv) {
    bool tls = true;
    int port = 0;
    std::string ca_out;
    std::string description;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--http") {
            tls = false;
        } else if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--ca-out" && i + 1 < argc) {
            ca_out = argv[++i];
        } else if (!arg.starts_with("--") && description.empty()) {
            description = arg;
        } else {
            return usage();
        }
    }
    if (description.empty()) return usage();

    auto doc = read_description(description);
    if (!doc) {
        std::fprintf(stderr, "fake-services: %s\n", doc.error().chain().c_str());
        return 1;
    }
    if (tls && !ca_out.empty()) {
        std::error_code ec;
        stdfs::copy_file(skerry_test::test_ca_file(), ca_out, stdfs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "fake-services: cannot write %s: %s\n", ca_out.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    skerry_test::FakeServer server(tls, port);
    Routes routes(server, stdfs::path(description).parent_path());
    for (const Json& r : (*doc)["routes"]) {
        if (auto added = routes.add(r); !added) {
            std::fprintf(stderr, "fake-services: %s\n", added.error().message().c_str());
            return 1;
        }
    }
    std::cout << server.base_url() << std::endl;
    // Serve until stdin closes (or the process is killed); each line is one more route.
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::string error;
        try {
            auto route = skerryclient_lib::parse_json(line);
            if (!route) {
                error = route.error().message();
            } else if (auto added = routes.add(*route); !added) {
                error = added.error().message();
            }
        } catch (const std::exception& e) {  // a member of the wrong type
            error = e.what();
        }
        std::cout << (error.empty() ? std::string("ok") : "error: " + error) << std::endl;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {  // a description member of the wrong type
        std::fprintf(stderr, "fake-services: %s\n", e.what());
        return 1;
    }
}

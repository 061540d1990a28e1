// fake-services: serves the routes of a JSON description on 127.0.0.1 for browser and end-to-end
// tests. Prints its base URL as the first line, then serves until killed or stdin closes.
//
//   fake-services [--http] [--port N] [--ca-out FILE] DESCRIPTION.json
//
// DESCRIPTION: {"routes": [{"path": "/p", "method": "GET",
//                           one of "file": F | "dir": D | "json": V | "text": T,
//                           "contentType": "...", "fault": {"status", "truncateAt", "corrupt",
//                           "delayMs", "drop", "trickleBytes", "trickleEveryMs", "times"}}]}
// Files and folders are relative to the description's folder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>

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

Result<void> add_route(skerry_test::FakeServer& server, const Json& r, const stdfs::path& root) {
    if (!r.is_object() || !r.contains("path") || !r["path"].is_string())
        return skerryclient_lib::fail("every route needs a \"path\"");
    const std::string path = r["path"].get<std::string>();
    const std::string type = r.value("contentType", std::string());
    const std::string method = r.value("method", std::string("GET"));
    if (r.contains("file")) {
        server.serve_file(path, root / r["file"].get<std::string>(), type);
    } else if (r.contains("dir")) {
        server.serve_dir(path, root / r["dir"].get<std::string>());
    } else if (r.contains("json")) {
        const std::string body = r["json"].dump();
        server.route(method, path, [body](const skerry_test::RecordedRequest&) {
            skerry_test::Reply reply;
            reply.body = body;
            reply.content_type = "application/json";
            return reply;
        });
    } else if (r.contains("text")) {
        const std::string body = r["text"].get<std::string>();
        const std::string content_type = type.empty() ? "text/plain" : type;
        server.route(method, path, [body, content_type](const skerry_test::RecordedRequest&) {
            skerry_test::Reply reply;
            reply.body = body;
            reply.content_type = content_type;
            return reply;
        });
    } else {
        return skerryclient_lib::fail("route " + path + " needs \"file\", \"dir\", \"json\" or \"text\"");
    }
    if (r.contains("fault")) {
        auto fault = read_fault(r["fault"]);
        if (!fault) return skerryclient_lib::fail("route " + path + ": " + fault.error().message());
        server.fault(path, *fault);
    }
    return {};
}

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
            std::fprintf(stderr, "fake-services: cannot write %s: %s\n", ca_out.c_str(), ec.message().c_str());
            return 1;
        }
    }
    skerry_test::FakeServer server(tls, port);
    const stdfs::path root = stdfs::path(description).parent_path();
    for (const Json& r : (*doc)["routes"]) {
        if (auto added = add_route(server, r, root); !added) {
            std::fprintf(stderr, "fake-services: %s\n", added.error().message().c_str());
            return 1;
        }
    }
    std::cout << server.base_url() << std::endl;
    // Serve until stdin closes (or the process is killed).
    std::string line;
    while (std::getline(std::cin, line)) {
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

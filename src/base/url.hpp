#pragma once
// Absolute URL parsing and reference resolution (libcurl's URL API).
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::url {

struct Url {
    std::string scheme;  // lower case
    std::string host;    // lower case; IPv6 addresses in brackets
    std::string port;    // as written; empty when the URL names none
    std::string path;    // "/" at least
    std::string query;   // without "?"; empty when none
    std::string text;    // the whole URL in its standard serialisation

    // The scheme's default port when none is written.
    std::string effective_port() const;
    // "scheme://host[:port]" with the port only when it is not the scheme's default.
    std::string origin() const;
};

// Parses an absolute URL; the error message is the parser's own text.
Result<Url> parse(std::string_view text);

// Resolves `reference` (absolute or relative) against the absolute URL `base`.
Result<Url> resolve(std::string_view base, std::string_view reference);

// Two URLs name the same origin: scheme, host and effective port.
bool same_origin(const Url& a, const Url& b);

// The host is this machine by name or address: "localhost", 127.0.0.0/8 or [::1].
bool is_loopback_host(std::string_view host);
// https anywhere, or plain http to this machine only (development and the tests' fakes).
bool is_https_or_loopback(const Url& url);

}  // namespace skerryclient_lib::url

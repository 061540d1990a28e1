#pragma once
// Bounded fetches for the skin code: a body past its cap is cut there, and the status line is
// told in the words the messages use ("400 Bad Request").
#include <cstddef>
#include <string>

#include "base/http.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::skin {

struct Fetched {
    long status = 0;
    std::string body;
    bool over_cap = false;  // the body went on past `cap`; `body` holds cap + 1 bytes
};

// Sends the request and reads at most cap + 1 bytes of the body. Errors are the transport's.
Result<Fetched> fetch_capped(http::Client& client, const http::Request& request, std::size_t cap);

// "404 Not Found": the code and its standard reason phrase.
std::string status_text(long status);

http::Request request_of(std::string method, std::string url, http::Headers headers = {});

http::Client client_with(std::chrono::seconds connect, std::chrono::seconds total);

}  // namespace skerryclient_lib::skin

#include "base/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "config/endpoints.hpp"
#include "base/text.hpp"

namespace skerryclient_lib::http {
namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

// State of one transfer, shared with libcurl's callbacks.
struct Transfer {
    CURL* easy = nullptr;
    const BodySink* sink = nullptr;
    const Checkpoint* checkpoint = nullptr;
    const std::function<Result<void>(const Response&)>* on_headers = nullptr;
    Response response;
    bool headers_done = false;
    // An error raised by one of the caller's callbacks; returned unchanged.
    std::optional<Error> callback_error;

    void fill_response_info() {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = status;
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0) response.content_length = static_cast<std::uint64_t>(length);
        else response.content_length.reset();
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective) response.effective_url = effective;
    }

    // Runs a caller's callback; a failure (or a throw, which must not cross libcurl) stops the transfer.
    template <typename F>
    bool guarded(F&& f) {
        try {
            Result<void> r = f();
            if (r) return true;
            callback_error = std::move(r.error());
        } catch (const std::exception& e) {
            callback_error = Error(std::string("HTTP callback failed: ") + e.what());
        } catch (...) {
            callback_error = Error("HTTP callback failed");
        }
        return false;
    }

    bool finish_headers() {
        if (headers_done) return true;
        headers_done = true;
        fill_response_info();
        if (!on_headers || !*on_headers) return true;
        return guarded([&] { return (*on_headers)(response); });
    }

    bool check() {
        if (!checkpoint || !*checkpoint) return true;
        return guarded([&] { return (*checkpoint)(); });
    }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new response of a redirect chain (or after "100 Continue"): keep only the last one's headers.
        t->response.headers.clear();
        return line.size();
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0)
        t->response.headers.emplace_back(text::ascii_lower(text::trim(line.substr(0, colon))),
                                         std::string(text::trim(line.substr(colon + 1))));
    return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!t->finish_headers() || !t->check()) return CURL_WRITEFUNC_ERROR;
    if (!t->guarded([&] { return (*t->sink)(std::string_view(data, n)); })) return CURL_WRITEFUNC_ERROR;
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->check() ? 0 : 1;
}

long as_millis(std::chrono::milliseconds d) { return static_cast<long>(d.count()); }

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    const std::string want = text::ascii_lower(name);
    for (const auto& [k, v] : headers)
        if (text::ascii_lower(k) == want) return v;
    return std::nullopt;
}

struct SessionShare::Impl {
    CURLSH* share = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Impl*>(user)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Impl*>(user)->locks[data].unlock(); }
};

SessionShare::SessionShare() : impl_(std::make_unique<Impl>()) {
    global_init();
    impl_->share = curl_share_init();
    if (!impl_->share) return;
    curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

SessionShare::~SessionShare() {
    if (impl_->share) curl_share_cleanup(impl_->share);
}

void* SessionShare::handle() const { return impl_->share; }

struct Client::Impl {
    CURL* easy = nullptr;
    // Drives the easy handle so that the caller's checkpoint runs on a short clock even while no
    // byte arrives (libcurl's own progress callback may wait a second then). It also holds the
    // connection pool, kept across requests.
    CURLM* multi = nullptr;
    char error_text[CURL_ERROR_SIZE] = {};

    Impl() {
        global_init();
        easy = curl_easy_init();
        multi = curl_multi_init();
    }
    ~Impl() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
    }

    // curl_easy_perform with the checkpoint run between waits of at most kCheckEvery.
    CURLcode perform(Transfer& t) {
        if (!multi) return curl_easy_perform(easy);
        constexpr int kCheckEvery = 50;  // ms
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) return curl_easy_perform(easy);
        CURLcode result = CURLE_OK;
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (auto done = finished()) {
                result = *done;
                break;
            }
            if (!t.check()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            if (curl_multi_poll(multi, nullptr, 0, kCheckEvery, nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
        }
        curl_multi_remove_handle(multi, easy);
        return result;
    }

private:
    std::optional<CURLcode> finished() {
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) return msg->data.result;
        return std::nullopt;
    }
};

Client::Client(ClientOptions options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}
Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

Result<Response> Client::send(const Request& request, const Checkpoint& checkpoint) {
    std::string body;
    const BodySink collect = [&body](std::string_view block) -> Result<void> {
        body.append(block);
        return {};
    };
    SKERRY_TRY(response, stream(request, collect, checkpoint));
    response.body = std::move(body);
    return response;
}

Result<Response> Client::stream(const Request& request, const BodySink& sink, const Checkpoint& checkpoint,
                                const std::function<Result<void>(const Response&)>& on_headers) {
    if (!impl_) impl_ = std::make_unique<Impl>();
    CURL* easy = impl_->easy;
    const std::string failure = "error sending request for url (" + request.url + ")";
    if (!easy) return fail(failure + ": could not create an HTTP handle");

    // Reset keeps the handle's open connections, so the next request to the same host reuses one.
    curl_easy_reset(easy);
    impl_->error_text[0] = '\0';
    Transfer t;
    t.easy = easy;
    t.sink = &sink;
    t.checkpoint = &checkpoint;
    t.on_headers = &on_headers;

    Slist headers;
    for (const auto& [name, value] : request.headers) {
        // "Name;" is libcurl's way to send a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next) return fail(failure + ": out of memory");
        (void)headers.release();
        headers.reset(next);
    }

    const auto total = request.total_timeout.value_or(options_.total_timeout);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, impl_->error_text);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, as_millis(options_.connect_timeout));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, as_millis(total));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, request.stall_limit ? 1L : options_.low_speed_bytes);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(request.stall_limit ? request.stall_limit->count()
                                                           : options_.low_speed_time.count()));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options_.max_redirects);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    const bool stay_on_https = request.https_redirects_only && request.url.starts_with("https://");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, stay_on_https ? "https" : "http,https");
    if (const std::string ca = endpoints::ca_file(); !ca.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    if (options_.share && options_.share->handle()) curl_easy_setopt(easy, CURLOPT_SHARE, options_.share->handle());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header_line);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);

    if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
    } else if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    }

    const CURLcode rc = impl_->perform(t);
    // The handle keeps pointers to these; drop them before they go out of scope.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    if (t.callback_error) return fail(std::move(*t.callback_error));
    if (rc != CURLE_OK) {
        // Begun on https, only a redirect can have led to another protocol.
        if (stay_on_https && rc == CURLE_UNSUPPORTED_PROTOCOL) {
            char* effective = nullptr;
            curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
            return fail(failure + ": refused a redirect off https to " + (effective ? effective : "another protocol"));
        }
        const std::string detail = impl_->error_text[0] ? impl_->error_text : curl_easy_strerror(rc);
        return fail(failure + ": " + detail);
    }
    // A body-less answer never reached the body callback.
    if (!t.finish_headers()) return fail(std::move(*t.callback_error));
    t.fill_response_info();
    return std::move(t.response);
}

namespace {

// One request of get_all: its handle, its answer so far, and the cap on its body.
struct BatchItem {
    std::size_t index = 0;
    CURL* easy = nullptr;
    Response response;
    std::uint64_t max_bytes = 0;
    bool too_large = false;
    char error_text[CURL_ERROR_SIZE] = {};
};

size_t on_batch_header(char* data, size_t size, size_t count, void* user) {
    auto* item = static_cast<BatchItem*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        item->response.headers.clear();
        return line.size();
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0)
        item->response.headers.emplace_back(text::ascii_lower(text::trim(line.substr(0, colon))),
                                            std::string(text::trim(line.substr(colon + 1))));
    return line.size();
}

size_t on_batch_body(char* data, size_t size, size_t count, void* user) {
    auto* item = static_cast<BatchItem*>(user);
    const size_t n = size * count;
    if (item->response.body.size() + n > item->max_bytes) {
        item->too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    item->response.body.append(data, n);
    return n;
}

void configure_get(CURL* easy, const std::string& url, const ClientOptions& options, BatchItem& item) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, item.error_text);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, as_millis(options.connect_timeout));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, as_millis(options.total_timeout));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.low_speed_time.count()));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.max_redirects);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Over HTTP/2 the requests share one connection rather than each opening its own.
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    if (const std::string ca = endpoints::ca_file(); !ca.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    if (options.share && options.share->handle())
        curl_easy_setopt(easy, CURLOPT_SHARE, options.share->handle());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_batch_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &item);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_batch_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &item);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &item);
}

Result<Response> batch_outcome(BatchItem& item, CURLcode rc, const std::string& url) {
    const std::string failure = "error sending request for url (" + url + ")";
    if (item.too_large) return fail(failure + ": the answer is too large");
    if (rc != CURLE_OK) {
        const std::string detail = item.error_text[0] ? item.error_text : curl_easy_strerror(rc);
        return fail(failure + ": " + detail);
    }
    long status = 0;
    curl_easy_getinfo(item.easy, CURLINFO_RESPONSE_CODE, &status);
    item.response.status = status;
    char* effective = nullptr;
    curl_easy_getinfo(item.easy, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective) item.response.effective_url = effective;
    item.response.content_length = item.response.body.size();
    return std::move(item.response);
}

}  // namespace

void get_all(const std::vector<std::string>& urls, const ClientOptions& options, std::size_t parallel,
             std::uint64_t max_bytes, const Checkpoint& checkpoint,
             const std::function<void(std::size_t, Result<Response>)>& done) {
    if (urls.empty()) return;
    global_init();
    CURLM* multi = curl_multi_init();
    if (!multi) {
        for (std::size_t i = 0; i < urls.size(); ++i)
            done(i, fail("error sending request for url (" + urls[i] + "): could not create an HTTP handle"));
        return;
    }
    std::vector<std::unique_ptr<BatchItem>> items(urls.size());
    std::size_t next = 0;
    std::size_t running_count = 0;
    const std::size_t width = std::max<std::size_t>(1, parallel);
    const auto start_more = [&] {
        while (running_count < width && next < urls.size()) {
            auto item = std::make_unique<BatchItem>();
            item->index = next;
            item->max_bytes = max_bytes;
            item->easy = curl_easy_init();
            if (!item->easy || (configure_get(item->easy, urls[next], options, *item),
                                curl_multi_add_handle(multi, item->easy) != CURLM_OK)) {
                if (item->easy) curl_easy_cleanup(item->easy);
                done(next, fail("error sending request for url (" + urls[next] +
                                "): could not create an HTTP handle"));
                ++next;
                continue;
            }
            items[next] = std::move(item);
            ++next;
            ++running_count;
        }
    };
    start_more();
    while (running_count > 0) {
        int still = 0;
        if (curl_multi_perform(multi, &still) != CURLM_OK) break;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            BatchItem* item = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&item));
            const CURLcode rc = msg->data.result;
            curl_multi_remove_handle(multi, item->easy);
            --running_count;
            done(item->index, batch_outcome(*item, rc, urls[item->index]));
            curl_easy_cleanup(item->easy);
            item->easy = nullptr;
        }
        start_more();
        if (running_count == 0) break;
        if (checkpoint && !checkpoint()) break;
        if (curl_multi_poll(multi, nullptr, 0, 50, nullptr) != CURLM_OK) break;
    }
    for (auto& item : items) {
        if (!item || !item->easy) continue;
        curl_multi_remove_handle(multi, item->easy);
        curl_easy_cleanup(item->easy);
    }
    curl_multi_cleanup(multi);
}

std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

std::string form_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && text::hex_digit_value(text[i + 1]) >= 0 &&
                   text::hex_digit_value(text[i + 2]) >= 0) {
            out += static_cast<char>(text::hex_digit_value(text[i + 1]) * 16 +
                                     text::hex_digit_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::map<std::string, std::string> decode_query(std::string_view query) {
    std::map<std::string, std::string> out;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        const std::string name = form_decode(pair.substr(0, eq));
        out[name] = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    }
    return out;
}

}  // namespace skerryclient_lib::http

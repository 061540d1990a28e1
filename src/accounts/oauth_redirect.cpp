#include "accounts/oauth_redirect.hpp"

#include <map>

#include "accounts/oauth.hpp"
#include "base/base64.hpp"
#include "base/digest.hpp"
#include "base/http.hpp"
#include "base/url.hpp"
#include "base/uuid.hpp"
#include "config/endpoints.hpp"

namespace skerryclient_lib::oauth {

namespace {

// By scheme, host, port and path: a mere text prefix would also take ".../oauth20_desktop.srfX".
bool is_redirect(const url::Url& candidate) {
    auto expected = url::parse(redirect_uri());
    return expected && url::same_origin(*expected, candidate) && expected->path == candidate.path;
}

}  // namespace

Result<Json> build_authorize_url_command() {
    const std::string verifier = uuid::Uuid::new_v4().simple() + uuid::Uuid::new_v4().simple();
    const auto digest = digest::of_bytes(digest::Algorithm::sha256, verifier);
    const std::string challenge = base64::encode(digest, base64::Alphabet::url_safe, base64::Padding::without);
    const std::string state = uuid::Uuid::new_v4().hyphenated();
    const std::string base = endpoints::url("microsoftLogin", "/oauth20_authorize.srf");
    if (auto parsed = url::parse(base); !parsed) return fail(parsed.error());
    const std::string query = form_encode({{"client_id", client_id()},
                                           {"response_type", "code"},
                                           {"redirect_uri", redirect_uri()},
                                           {"scope", "XboxLive.signin offline_access"},
                                           {"code_challenge", challenge},
                                           {"code_challenge_method", "S256"},
                                           {"state", state},
                                           {"prompt", "select_account"}});
    return Json{{"url", base + "?" + query}, {"state", state}, {"code_verifier", verifier}};
}

Result<std::string> checked_sign_in_url(const std::string& oauth_url) {
    SKERRY_TRY(parsed, url::parse(oauth_url));
    auto origin = url::parse(endpoints::base("microsoftLogin"));
    if (parsed.scheme != "https" || !origin || !url::same_origin(parsed, *origin))
        return fail("Microsoft sign-in must open on " + (origin ? origin->origin() : std::string("the sign-in site")));
    return parsed.text;
}

RedirectOutcome code_from_redirect(const std::string& url, const std::string& expected_state) {
    auto parsed = url::parse(url);
    if (!parsed || !is_redirect(*parsed)) return std::monostate{};
    const auto query = http::decode_query(parsed->query);
    if (auto error = query.find("error"); error != query.end()) {
        auto description = query.find("error_description");
        return RedirectError{"Microsoft sign-in failed: " + (description != query.end() ? description->second : error->second)};
    }
    auto state = query.find("state");
    if (state == query.end() || state->second != expected_state)
        return RedirectError{"Microsoft sign-in state did not match. Please try again."};
    if (auto code = query.find("code"); code != query.end()) return RedirectCode{code->second};
    return std::monostate{};
}

struct RedirectChannel::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<RedirectMessage> message;
    bool senders_gone = false;
    bool receiver_gone = false;
};

struct RedirectChannel::Sender::Token {
    std::shared_ptr<State> state;
    ~Token() {
        std::lock_guard lock(state->mutex);
        state->senders_gone = true;
        state->changed.notify_all();
    }
};

RedirectChannel::RedirectChannel() : state_(std::make_shared<State>()) {
    token_ = std::make_shared<Sender::Token>();
    token_->state = state_;
}

RedirectChannel::Sender RedirectChannel::sender() const {
    Sender sender;
    sender.token_ = token_;
    return sender;
}

void RedirectChannel::Sender::send(RedirectMessage message) const {
    if (!token_) return;
    auto& state = *token_->state;
    std::lock_guard lock(state.mutex);
    if (state.message || state.receiver_gone) return;
    state.message = std::move(message);
    state.changed.notify_all();
}

std::optional<RedirectMessage> RedirectChannel::wait_until(std::chrono::steady_clock::time_point deadline) {
    // From here on only the handed-out senders keep the channel alive.
    token_.reset();
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_until(lock, deadline, [&] { return state_->message || state_->senders_gone; });
    state_->receiver_gone = true;
    return state_->message;
}

bool redirect_navigation_handler(const std::string& url, const std::string& expected_state,
                                 const RedirectChannel::Sender& sender) {
    const auto outcome = code_from_redirect(url, expected_state);
    if (std::holds_alternative<std::monostate>(outcome)) return true;
    if (const auto* code = std::get_if<RedirectCode>(&outcome))
        sender.send({RedirectMessage::Kind::code, code->code});
    else
        sender.send({RedirectMessage::Kind::error, std::get<RedirectError>(outcome).message});
    return false;
}

}  // namespace skerryclient_lib::oauth

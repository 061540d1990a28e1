#pragma once
// The browser half of the Microsoft sign-in: the authorize URL with its PKCE pair and state, the
// reading of the redirect, and the one-result channel from the sign-in window to the waiting
// command. Nothing here knows the window: the shell calls the navigation handler.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::oauth {

inline constexpr const char* kSignInWindowLabel = "skerryclient-oauth";
inline constexpr const char* kSignInWindowTitle = "Sign in to Microsoft · SkerryClient";
inline constexpr const char* kSignInTimedOut = "Microsoft sign-in timed out or was cancelled";

// {"url", "state", "code_verifier"} with fresh random values.
Result<Json> build_authorize_url_command();

// Refuses an "oauthUrl" that is not https on the configured Microsoft sign-in origin: the window
// shows only Microsoft's own pages.
Result<std::string> checked_sign_in_url(const std::string& oauth_url);

// Nothing when the URL is not the redirect (or is the redirect without a code yet), else the
// code or the error.
struct RedirectCode {
    std::string code;
};
struct RedirectError {
    std::string message;
};
using RedirectOutcome = std::variant<std::monostate, RedirectCode, RedirectError>;
RedirectOutcome code_from_redirect(const std::string& url, const std::string& expected_state);

// One message from the window: the code, an error text, or that the user closed the window.
struct RedirectMessage {
    enum class Kind { code, error, closed } kind;
    std::string text;
};

class RedirectChannel {
public:
    struct State;
    class Sender {
    public:
        // The first message wins; later ones, and any after the receiver left, are dropped.
        void send(RedirectMessage message) const;

    private:
        friend class RedirectChannel;
        struct Token;
        std::shared_ptr<Token> token_;
    };

    RedirectChannel();
    // Sending ends; the channel counts as abandoned once every copy of every sender is gone.
    Sender sender() const;
    // The first message, or nothing when the deadline passed or every sender went away first.
    std::optional<RedirectMessage> wait_until(std::chrono::steady_clock::time_point deadline);

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<Sender::Token> token_;  // the senders share this; the channel drops it on wait
};

// For each navigation of the sign-in window: true lets it load; the redirect is refused and its
// code or error sent on the channel.
bool redirect_navigation_handler(const std::string& url, const std::string& expected_state,
                                 const RedirectChannel::Sender& sender);

}  // namespace skerryclient_lib::oauth

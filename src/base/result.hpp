#pragma once
// Errors and results: every fallible call returns Result<T>. An Error carries a message and an
// optional cause; the front-end only ever sees the outermost message.
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace skerryclient_lib {

class Error {
public:
    Error() = default;
    explicit Error(std::string message) : message_(std::move(message)) {}
    Error(std::string message, Error cause)
        : message_(std::move(message)), cause_(std::make_shared<Error>(std::move(cause))) {}

    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }

    // Wraps this error as the cause of a new one with the given message.
    Error context(std::string message) const& { return Error(std::move(message), *this); }
    Error context(std::string message) && { return Error(std::move(message), std::move(*this)); }

    // "outer: inner: innermost", for logs (never for the page).
    std::string chain() const {
        std::string out = message_;
        for (const Error* c = cause(); c; c = c->cause()) out += ": " + c->message();
        return out;
    }

    // An operating-system error: its description followed by " (os error N)".
    static Error os(int errnum);
    static Error os(const std::error_code& ec);

private:
    std::string message_;
    std::shared_ptr<const Error> cause_;
};

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }
inline std::unexpected<Error> fail(std::string message, Error cause) {
    return std::unexpected(Error(std::move(message), std::move(cause)));
}

// Adds context to the error of a result, leaving a value untouched.
template <typename T>
Result<T> with_context(Result<T> r, std::string message) {
    if (!r) return std::unexpected(std::move(r.error()).context(std::move(message)));
    return r;
}

}  // namespace skerryclient_lib

// Returns early from the enclosing function with the error of `expr`, else yields its value.
#define SKERRY_TRY(var, expr)                                               \
    auto var##_result_ = (expr);                                           \
    if (!var##_result_) return std::unexpected(std::move(var##_result_.error())); \
    auto var = std::move(*var##_result_)

#define SKERRY_CHECK(expr)                                                  \
    do {                                                                    \
        auto skerry_check_result_ = (expr);                                 \
        if (!skerry_check_result_)                                          \
            return std::unexpected(std::move(skerry_check_result_.error())); \
    } while (0)

#include "platform/opener.hpp"

#include <mutex>

#include "base/process.hpp"

namespace skerryclient_lib::opener {

namespace {

std::mutex opener_mutex;

Opener& current() {
    static Opener opener = system_open;
    return opener;
}

}  // namespace

Result<void> open(const std::string& target) {
    Opener opener;
    {
        std::lock_guard lock(opener_mutex);
        opener = current();
    }
    return opener(target);
}

Opener set_opener(Opener opener) {
    std::lock_guard lock(opener_mutex);
    return std::exchange(current(), std::move(opener));
}

Result<void> system_open(const std::string& target) {
    // xdg-open takes no "--"; a target that starts with "-" would be read as an option.
    if (target.empty() || target.front() == '-') return fail("Refusing to open a target that looks like an option");
    process::Options options;
    options.stdin_ = process::Stdio::null();
    options.stdout_ = process::Stdio::null();
    options.stderr_ = process::Stdio::null();
    SKERRY_TRY(child, process::spawn("xdg-open", {target}, options));
    SKERRY_TRY(status, child.wait());
    if (!status.success()) return fail("xdg-open ended with " + status.describe());
    return {};
}

}  // namespace skerryclient_lib::opener

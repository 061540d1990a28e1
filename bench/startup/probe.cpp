// Preloaded into the launcher window by the start-up benchmark: the first answer the shell hands
// back to the page is reported on the file descriptor named by SKERRY_BENCH_PROBE_FD.
// Nothing else changes: the call goes on to WebKit untouched.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

struct _WebKitScriptMessageReply;
struct _JSCValue;

namespace {

using ReturnValue = void (*)(_WebKitScriptMessageReply*, _JSCValue*);
std::atomic<bool> reported{false};

void report_first_answer() {
    if (reported.exchange(true)) return;
    const char* fd = std::getenv("SKERRY_BENCH_PROBE_FD");
    if (!fd) return;
    const char line[] = "answered\n";
    (void)!::write(std::atoi(fd), line, sizeof line - 1);
}

}  // namespace

extern "C" void webkit_script_message_reply_return_value(_WebKitScriptMessageReply* reply, _JSCValue* value) {
    static auto real = reinterpret_cast<ReturnValue>(::dlsym(RTLD_NEXT, "webkit_script_message_reply_return_value"));
    report_first_answer();
    if (real) real(reply, value);
}

#include "base/result.hpp"

#include <cstring>

namespace skerryclient_lib {

Error Error::os(int errnum) {
    // strerror_r (GNU form) is thread-safe, unlike strerror.
    char buf[256];
    const char* text = strerror_r(errnum, buf, sizeof buf);
    return Error(std::string(text) + " (os error " + std::to_string(errnum) + ")");
}

Error Error::os(const std::error_code& ec) {
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return os(ec.value());
    return Error(ec.message());
}

}  // namespace skerryclient_lib

#include "platform/bundle.hpp"

#include <fstream>
#include <system_error>

namespace skerryclient_lib::bundle {

namespace stdfs = std::filesystem;

Bundle for_executable(const stdfs::path& executable) {
    const stdfs::path contents = executable.parent_path().parent_path();
    Bundle out;
    out.resource_path = contents / "Resources";
    std::ifstream in(contents / "bundle-identifier");
    std::string line;
    if (in && std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) out.identifier = line;
    }
    return out;
}

Result<stdfs::path> current_executable() {
    std::error_code ec;
    auto exe = stdfs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(Error::os(ec).context("Could not resolve the running executable"));
    return exe;
}

Result<Bundle> main_bundle() {
    SKERRY_TRY(exe, current_executable());
    return for_executable(exe);
}

}  // namespace skerryclient_lib::bundle

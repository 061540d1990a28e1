#include "platform/log_dir.hpp"

#include "platform/app_dirs.hpp"

namespace skerryclient_lib::log_dir {

Result<std::filesystem::path> shell_log_dir() {
    SKERRY_TRY(base, app_dirs::app_data_dir());
    return base / "logs";
}

}  // namespace skerryclient_lib::log_dir

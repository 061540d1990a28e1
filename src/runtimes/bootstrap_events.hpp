#pragma once
// The "bootstrap-progress" event: "stage", "message" and "percentage" (a floating-point number,
// null when not finite), and for downloads "downloaded" and "total".
#include <cstdint>
#include <string>

#include "base/events.hpp"

namespace skerryclient_lib::commands {

void emit_bootstrap_progress(EventSink& events, const std::string& stage, const std::string& message, double percentage);
void emit_bootstrap_download_progress(EventSink& events, const std::string& stage, const std::string& message,
                                      double percentage, std::uint64_t downloaded, std::uint64_t total);

}  // namespace skerryclient_lib::commands

#include "runtimes/bootstrap_events.hpp"

#include <cmath>

namespace skerryclient_lib::commands {

namespace {

Json percentage_json(double percentage) { return std::isfinite(percentage) ? Json(percentage) : Json(nullptr); }

}  // namespace

void emit_bootstrap_progress(EventSink& events, const std::string& stage, const std::string& message, double percentage) {
    events.emit("bootstrap-progress",
                Json{{"stage", stage}, {"message", message}, {"percentage", percentage_json(percentage)}});
}

void emit_bootstrap_download_progress(EventSink& events, const std::string& stage, const std::string& message,
                                      double percentage, std::uint64_t downloaded, std::uint64_t total) {
    events.emit("bootstrap-progress", Json{{"stage", stage},
                                           {"message", message},
                                           {"percentage", percentage_json(percentage)},
                                           {"downloaded", downloaded},
                                           {"total", total}});
}

}  // namespace skerryclient_lib::commands

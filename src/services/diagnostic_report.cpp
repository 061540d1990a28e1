#include "services/diagnostic_report.hpp"

#include <cmath>
#include <cstdlib>

#include "base/text.hpp"
#include "services/build_identity.hpp"

namespace skerryclient_lib::commands {

Json diagnostic_report(const DiagnosticInputs& in) {
    auto optional_text = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
    Json report;
    report["id"] = in.id;
    report["message"] = "[TEST_CLIENT_LOGIC] Manual diagnostic report from Settings";
    report["stack"] = "";
    report["errorType"] = "TEST_CLIENT_LOGIC";
    report["errorCode"] = "manual-diagnostic";
    report["component"] = "settings";
    report["action"] = "sendTestException";
    report["appVersion"] = std::string(launcher_version());
    report["os"] = "macos";
    report["osVersion"] = "macos";
    report["locale"] = in.locale ? *in.locale : std::string("unknown");
    report["profileId"] = optional_text(in.profile_id);
    report["modLoader"] = optional_text(in.mod_loader);
    report["logTail"] = in.log_tail;
    report["sessionId"] = optional_text(in.session_id);
    report["occurredAt"] = in.occurred_at;
    report["hardware"] = Json{{"cpu", in.cpu},
                              {"gpu", in.gpu},
                              {"ramGb", std::isfinite(in.total_memory_gb) ? Json(in.total_memory_gb) : Json(nullptr)}};
    report["test"] = true;
    return report;
}

std::optional<std::string> report_locale() {
    const char* lang = std::getenv("LANG");
    if (!lang) return std::nullopt;
    std::string value(lang);
    if (text::from_utf8_lossy(value) != value) return std::nullopt;
    return value;
}

std::string redact_secrets(std::string text) {
    // The game's own argument and the variables the launcher hands it; values end at white space.
    static constexpr std::string_view markers[] = {"--accessToken ", "SKERRYCLIENT_CACHE_KEY=",
                                                   "SKERRYCLIENT_ACCOUNT_BRIDGE="};
    for (std::string_view marker : markers) {
        std::size_t at = 0;
        while ((at = text.find(marker, at)) != std::string::npos) {
            const std::size_t start = at + marker.size();
            std::size_t end = start;
            while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '\r' && text[end] != '\t' &&
                   text[end] != '"')
                ++end;
            text.replace(start, end - start, "[redacted]");
            at = start + 10;
        }
    }
    return text;
}

}  // namespace skerryclient_lib::commands

#pragma once
// The manual diagnostic report that Settings sends to the maker's service.
#include <optional>
#include <string>

#include "base/json.hpp"

namespace skerryclient_lib::commands {

struct DiagnosticInputs {
    std::string id;  // the report id, a random UUID
    std::string cpu;
    std::string gpu;
    double total_memory_gb = 0.0;
    std::optional<std::string> session_id;
    std::optional<std::string> profile_id;  // the selected profile, if any
    std::optional<std::string> mod_loader;
    std::string log_tail;
    std::optional<std::string> locale;  // LANG as read; none when unset or not Unicode
    std::string occurred_at;            // RFC 3339, UTC
};

// The report object, keys in byte order.
Json diagnostic_report(const DiagnosticInputs& in);

// LANG as the report wants it: the value when set and valid UTF-8, else none.
std::optional<std::string> report_locale();

// The log excerpt with sign-in secrets replaced, since it leaves the machine.
std::string redact_secrets(std::string text);

}  // namespace skerryclient_lib::commands

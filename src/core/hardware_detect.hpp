#pragma once
// The parts of the hardware detection, open for tests: the programs it runs and the parsers
// of their output.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hardware.hpp"
#include "platform/system_info.hpp"

namespace skerryclient_lib::hardware {

struct ProgramOutput {
    std::string standard_output;
    std::string standard_error;
};

// Runs one report program to its end; nothing when it cannot be started.
using Program = std::function<std::optional<ProgramOutput>()>;

struct DetectionPrograms {
    Program display_report;  // "system_profiler SPDisplaysDataType"
    Program version_report;  // "sw_vers -productVersion"
    Program java;            // "java -version"
};

// How long any one report program may take before it is killed.
inline constexpr std::chrono::seconds kProgramTimeLimit{20};

// The programs of this machine: the platform stand-ins and the "java" of the search path.
DetectionPrograms system_programs();

// A child program (looked up through PATH when the name has no slash), run with the time limit.
Program child_program(std::string program, std::vector<std::string> args);

// Processor and memory fields, with the "deferred" texts in the rest.
HardwareInfo from_system_info(const platform::SystemInfo& info);
HardwareInfo detect_with(const platform::SystemInfo& info, const DetectionPrograms& programs);

// The distinct non-empty "Chipset Model:" values, in order.
std::vector<std::string> parse_display_report(std::string_view report);
// The first line of a Java version banner, trimmed.
std::string java_banner_line(std::string_view banner);

}  // namespace skerryclient_lib::hardware

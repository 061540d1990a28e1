#pragma once
// Reading a modpack archive held in memory. Entry contents are read with a cap on what they may
// unpack to, so a small archive cannot expand into gigabytes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::content {

struct PackEntry {
    std::string name;  // as stored
    bool is_directory = false;
    bool is_regular = false;  // anything neither (links, devices) is refused by callers
};

// Receives an entry's content in blocks, then `end` (when given) once its last block has come.
struct EntrySink {
    std::function<Result<void>(std::string_view block)> block;
    std::function<Result<void>()> end = {};
};

// Visits every entry in archive order. `visit` returns a sink to read the entry's content, or
// nullopt to skip it; at most `max_entry_bytes` are unpacked per entry read, and the error
// `too_large` is answered beyond that. `check`, when given, is asked before each entry and each
// block; its error stops the walk as it is (a cancel).
Result<void> walk_pack(std::string_view bytes,
                       const std::function<Result<std::optional<EntrySink>>(const PackEntry&)>& visit,
                       std::uint64_t max_entry_bytes, std::string_view too_large,
                       const std::function<Result<void>()>& check = {});

// The whole content of the entry named exactly `name`, nullopt when there is none.
Result<std::optional<std::string>> read_pack_entry(std::string_view bytes, std::string_view name,
                                                   std::uint64_t max_bytes, std::string_view too_large);

}  // namespace skerryclient_lib::content

#pragma once
#include <string>
#include <string_view>

namespace skerryclient_lib {

// A non-empty text usable as one file or directory name: ASCII letters, digits, "-", "." and "_"
// are kept (letter case too), each run of white space becomes one "-", everything else is dropped,
// "-", "." and "_" are trimmed from both ends, and an empty result becomes "item".
std::string slugify(std::string_view text);

}  // namespace skerryclient_lib

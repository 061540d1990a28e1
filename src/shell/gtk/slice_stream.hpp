#pragma once
// An input stream that ends after a given number of bytes of another, so a file slice is served
// without reading the file into memory.
#include <gio/gio.h>

#include <cstdint>

namespace skerryclient_lib::shell::gtk {

// Reads at most `length` bytes from `base`'s current position; takes its own reference on
// `base` and closes it when closed.
GInputStream* slice_stream_new(GInputStream* base, std::uint64_t length);

}  // namespace skerryclient_lib::shell::gtk

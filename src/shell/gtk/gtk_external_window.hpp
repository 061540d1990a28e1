#pragma once
// Outside-page windows (the Microsoft sign-in) for the GTK shell.
#include <memory>

#include "shell/external_window.hpp"

namespace skerryclient_lib::shell::gtk {

// Windows with their own ephemeral web context: no app scheme, no command bridge, nothing kept
// after they close.
std::shared_ptr<ExternalWindows> make_external_windows();

}  // namespace skerryclient_lib::shell::gtk

/*
 * Enters the launcher through run(), which ends the process itself.
 */
#include "app/startup.hpp"

namespace skerryclient {

[[noreturn]] void main() { skerryclient_lib::run(); }

}  // namespace skerryclient

int main() { skerryclient::main(); }

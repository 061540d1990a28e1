#pragma once
// config/ sits beside src/, outside the include root; reach it either way.
#if __has_include("config/endpoints.hpp")
#include "config/endpoints.hpp"
#else
#include "../../config/endpoints.hpp"
#endif

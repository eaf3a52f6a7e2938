#pragma once

// Included first into the test builds of the two sources that hold the service's addresses
// (tests/CMakeLists.txt): there LAUNCHER_API_BASE_URL and UPDATE_CONFIGURATION_URL read these
// variables of the environment, so a test points the launcher at its servers on free ports. The
// product's build never sees this file. An unset variable gives "", which no request can use.

#include <cstdlib>

inline const char* UrlFromEnvironment(const char* variable) noexcept
{
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

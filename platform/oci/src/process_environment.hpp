// A variable of the process's environment, as the vendor's client reads it:
// on Windows from the process's own block, which the C runtime's copy taken
// at start-up does not follow.
#ifndef OCISUB_PROCESS_ENVIRONMENT_HPP
#define OCISUB_PROCESS_ENVIRONMENT_HPP

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace ocisub {

// The empty text when the variable is not set.
inline std::string environment_value(const char *name) {
#if defined(_WIN32)
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) return "";
    std::string value(size, '\0');
    value.resize(GetEnvironmentVariableA(name, &value[0], size));
    return value;
#else
    const char *value = std::getenv(name);
    return value ? value : "";
#endif
}

}  // namespace ocisub

#endif

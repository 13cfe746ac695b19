// Test support: the environment of the test process, as the process layer
// reads it. On Windows that is the process's own block (what
// GetEnvironmentVariable reads), not the C runtime's copy of it, and a
// variable may be set to the empty text there too.
#pragma once

#include <optional>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace testsupport {

#if defined(_WIN32)
const char PATH_LIST_SEPARATOR = ';';

inline void set_env(const char *name, const std::string &value) {
    SetEnvironmentVariableA(name, value.c_str());
}
inline void unset_env(const char *name) {
    SetEnvironmentVariableA(name, nullptr);
}
inline std::optional<std::string> get_env(const char *name) {
    DWORD n = GetEnvironmentVariableA(name, nullptr, 0);
    if (n == 0) return std::nullopt;
    std::string value(n, '\0');
    value.resize(GetEnvironmentVariableA(name, &value[0], n));
    return value;
}
#else
const char PATH_LIST_SEPARATOR = ':';

inline void set_env(const char *name, const std::string &value) {
    ::setenv(name, value.c_str(), 1);
}
inline void unset_env(const char *name) {
    ::unsetenv(name);
}
inline std::optional<std::string> get_env(const char *name) {
    const char *value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}
#endif

// Sets a variable for one scope and puts back what was there before.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value) : name_(name), saved_(get_env(name)) { set_env(name, value); }
    ~ScopedEnv() {
        if (saved_)
            set_env(name_, *saved_);
        else
            unset_env(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    std::optional<std::string> saved_;
};

}  // namespace testsupport

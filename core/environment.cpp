/*
 * Asks the process layer for a variable's length first, then fetches the value into a string sized
 * to fit.
 */
#include "environment.h"

#include <proc/process.h>

std::string environment_value(const char *name) {
    char none[1];
    std::size_t length = 0;
    if (proc_get_env(name, none, 0, &length) == PROC_NOT_FOUND) return {};
    std::string value(length + 1, '\0');
    if (proc_get_env(name, &value[0], value.size(), nullptr) != PROC_OK) return {};
    value.resize(length);
    return value;
}

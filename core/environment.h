// Reading the server process's environment through the process layer.
#ifndef CORE_ENVIRONMENT_H
#define CORE_ENVIRONMENT_H

#include <string>

// The whole value of the variable; empty when it is not set, and when it is
// set empty, which the callers treat alike (a folder or program looked for
// at the root of the file system).
std::string environment_value(const char *name);

#endif

// Loading a deliverable as the server does: a shared object here, a DLL on
// Windows. A module stays loaded for the rest of the process, as a server
// keeps its extensions.
#pragma once

#include <string>

namespace tcsim {

// ".so" or ".dll".
extern const char MODULE_SUFFIX[];

// The loaded module, or nullptr with `problem` saying why not.
void *load_module(const std::string &path, std::string &problem);

// The address of `name` in the module, or nullptr.
void *module_symbol(void *module, const std::string &name);

}  // namespace tcsim

#include "module.hpp"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <dlfcn.h>
#endif

namespace tcsim {

#ifdef _WIN32
const char MODULE_SUFFIX[] = ".dll";

void *load_module(const std::string &path, std::string &problem) {
    // Its own folder is searched first for the DLLs it imports (the server's
    // and the database client's), as the server's loader does.
    HMODULE module =
        ::LoadLibraryExW(std::filesystem::u8path(path).wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) problem = "cannot load " + path + " (Windows error " + std::to_string(::GetLastError()) + ")";
    return reinterpret_cast<void *>(module);
}

void *module_symbol(void *module, const std::string &name) {
    return reinterpret_cast<void *>(::GetProcAddress(static_cast<HMODULE>(module), name.c_str()));
}
#else
const char MODULE_SUFFIX[] = ".so";

void *load_module(const std::string &path, std::string &problem) {
    void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) problem = ::dlerror();
    return handle;
}

void *module_symbol(void *module, const std::string &name) {
    return ::dlsym(module, name.c_str());
}
#endif

}  // namespace tcsim

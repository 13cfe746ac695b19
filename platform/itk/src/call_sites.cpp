// Call sites: which place in which module made each API call. The exported
// function hands its return address to enter_call; while the host counts,
// the calls are held per (function, address) and the addresses are told as
// module and offset only when the host asks, once per address.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "server.hpp"

namespace tcs {

struct CallSiteCounts {
    struct Site {
        int first_nth = 0, last_nth = 0;
        std::size_t calls = 0;
        std::size_t first_order = 0;  // the sites' order of first calls
    };
    std::unordered_map<std::string, int> calls_of;  // by function
    std::map<std::pair<std::string, const void *>, Site> sites;
};

void CallSiteCountsDeleter::operator()(CallSiteCounts *counts) const {
    delete counts;
}

void note_call_site(CallSiteCounts &counts, const char *function, const void *caller) {
    int nth = ++counts.calls_of[function];
    auto [at, first] = counts.sites.try_emplace({function, caller});
    CallSiteCounts::Site &site = at->second;
    if (first) {
        site.first_nth = nth;
        site.first_order = counts.sites.size();
    }
    site.last_nth = nth;
    ++site.calls;
}

void count_call_sites(bool on) {
    Server &s = server();
    if (on)
        s.call_sites.reset(new CallSiteCounts);
    else
        s.call_sites.reset();
}

namespace {

std::string file_name_of(const std::string &path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The module that holds `address` and where in it; "?" and the address
// itself when none does.
std::pair<std::string, std::uintptr_t> module_and_offset(const void *address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
#ifdef _WIN32
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH];
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(address), &module)) {
        DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            char utf8[4 * MAX_PATH];
            int n =
                WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), utf8, sizeof utf8, nullptr, nullptr);
            if (n > 0)
                return {file_name_of(std::string(utf8, static_cast<std::size_t>(n))),
                        at - reinterpret_cast<std::uintptr_t>(module)};
        }
    }
#else
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fname && info.dli_fbase)
        return {file_name_of(info.dli_fname), at - reinterpret_cast<std::uintptr_t>(info.dli_fbase)};
#endif
    return {"?", at};
}

}  // namespace

std::vector<CallSite> call_sites() {
    const Server &s = server();
    if (!s.call_sites) return {};
    std::vector<std::pair<std::size_t, CallSite>> ordered;
    std::map<const void *, std::pair<std::string, std::uintptr_t>> placed;
    for (const auto &[key, site] : s.call_sites->sites) {
        auto where = placed.find(key.second);
        if (where == placed.end()) where = placed.emplace(key.second, module_and_offset(key.second)).first;
        ordered.push_back(
            {site.first_order,
             {key.first, where->second.first, where->second.second, site.first_nth, site.last_nth, site.calls}});
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<CallSite> sites;
    for (auto &entry : ordered) sites.push_back(std::move(entry.second));
    return sites;
}

}  // namespace tcs

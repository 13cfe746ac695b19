// The host's listener, shared by every platform's implementation.
#include "events_internal.hpp"

#include <proc/events.hpp>

#ifdef _WIN32
#include <windows.h>
#endif

namespace proc {

namespace {

std::function<void(const StartEvent &)> &listener() {
    static std::function<void(const StartEvent &)> instance;
    return instance;
}

#ifdef _WIN32
using HostListener = void (*)(const proc_start_note *);

// The host program's listener, looked for once: the module the process was
// started from is the host, whichever module this copy of the layer is in.
HostListener host_listener() {
    static const HostListener found = reinterpret_cast<HostListener>(
        reinterpret_cast<void *>(::GetProcAddress(::GetModuleHandleW(nullptr), HOST_LISTENER_EXPORT)));
    return found;
}
#endif

}  // namespace

void set_event_listener(std::function<void(const StartEvent &)> l) { listener() = std::move(l); }

void hear_start(const proc_start_note &note) {
    if (!listener()) return;
    StartEvent e;
    e.program = note.program ? note.program : "";
    for (int i = 1; note.argv && note.argv[0] && note.argv[i]; ++i) e.arguments.emplace_back(note.argv[i]);
    e.waited = note.waited != 0;
    e.status = static_cast<proc_status>(note.status);
    e.exit_code = note.exit_code;
    listener()(e);
}

void report_start(const char *program, const char *const argv[], bool waited, proc_status status,
                  int exit_code) {
    proc_start_note note{program, argv, waited ? 1 : 0, status, exit_code};
    if (listener()) {
        hear_start(note);
        return;
    }
#ifdef _WIN32
    if (HostListener host = host_listener()) host(&note);
#endif
}

}  // namespace proc

// The host's listener, shared by every platform's implementation.
#include "events_internal.hpp"

#include <proc/events.hpp>

#include <atomic>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/types.h>
#endif

namespace proc {

namespace {

// Built on first use, so a listener set while other files' static objects are still being
// constructed finds it ready.
std::function<void(const StartEvent &)> &listener() {
    static std::function<void(const StartEvent &)> instance;
    return instance;
}

#ifdef _WIN32
using HostListener = void (*)(const proc_start_note *);

// The host program's listener, looked for once: the module the process was
// started from is the host, whichever module this copy of the layer is in.
HostListener host_listener() {
    // A null result is kept as well: a host without this export is looked up once and then
    // skipped.
    static const HostListener found = reinterpret_cast<HostListener>(
        reinterpret_cast<void *>(::GetProcAddress(::GetModuleHandleW(nullptr), HOST_LISTENER_EXPORT)));
    return found;
}

// And the host's limit on waited starts, found the same way.
using HostLimit = long (*)();

HostLimit host_limit() {
    static const HostLimit found = reinterpret_cast<HostLimit>(
        reinterpret_cast<void *>(::GetProcAddress(::GetModuleHandleW(nullptr), HOST_WAIT_LIMIT_EXPORT)));
    return found;
}
#endif

std::atomic<long> limit_ms{0};

// Lock-free, so that a signal handler may read the table.
const int GROUP_SLOTS = 512;
// A slot holding 0 is free, so all start free and 0 cannot serve as an id.
std::atomic<long long> groups[GROUP_SLOTS];
std::atomic<bool> ending{false};

// On POSIX the negated pid addresses the whole process group, not just its leader.
void end_group(long long id) {
#ifdef _WIN32
    ::TerminateJobObject(reinterpret_cast<HANDLE>(static_cast<intptr_t>(id)), 1);
#else
    ::kill(-static_cast<pid_t>(id), SIGKILL);
#endif
}

}  // namespace

void set_wait_limit(long milliseconds) {
    limit_ms = milliseconds > 0 ? milliseconds : 0;
}

long wait_limit() {
    return limit_ms;
}

long effective_wait_limit() {
    long own = limit_ms;
#ifdef _WIN32
    // A limit set in this copy wins; the host is asked only when it is 0.
    if (own == 0)
        if (HostLimit host = host_limit()) own = host();
#endif
    return own;
}

int enlist_group(long long id) {
    for (int slot = 0; slot < GROUP_SLOTS; ++slot) {
        long long free_slot = 0;
        // A failed exchange overwrites free_slot with the slot's occupant, hence the fresh 0 on
        // each pass.
        if (groups[slot].compare_exchange_strong(free_slot, id)) {
            // The id is stored before the flag is read, while end_all_groups sets the flag before
            // scanning. A group enlisted during the scan is therefore ended by at least one side.
            if (ending) end_group(id);
            return slot;
        }
    }
    // With all 512 slots taken the group runs unlisted, and delist_group ignores the -1.
    if (ending) end_group(id);
    return -1;
}

// Call this before the pid is reaped or the job handle closed; afterwards the id could name
// something else.
void delist_group(int slot) {
    if (slot >= 0) groups[slot] = 0;
}

void end_all_groups() {
    ending = true;
    for (std::atomic<long long> &slot : groups)
        if (long long id = slot.load()) end_group(id);
}

void set_event_listener(std::function<void(const StartEvent &)> l) {
    listener() = std::move(l);
}

void hear_start(const proc_start_note &note) {
    if (!listener()) return;
    StartEvent e;
    e.program = note.program ? note.program : "";
    // Starts at 1 because argv[0] is the name asked for: {"a", "-x", NULL} yields just "-x".
    for (int i = 1; note.argv && note.argv[0] && note.argv[i]; ++i) e.arguments.emplace_back(note.argv[i]);
    e.waited = note.waited != 0;
    e.status = static_cast<proc_status>(note.status);
    e.exit_code = note.exit_code;
    e.outlived_limit = note.outlived_limit != 0;
    listener()(e);
}

void report_start(const char *program, const char *const argv[], bool waited, proc_status status, int exit_code,
                  bool outlived_limit) {
    proc_start_note note{program, argv, waited ? 1 : 0, status, exit_code, outlived_limit ? 1 : 0};
    if (listener()) {
        hear_start(note);
        return;
    }
#ifdef _WIN32
    if (HostListener host = host_listener()) host(&note);
#endif
}

}  // namespace proc

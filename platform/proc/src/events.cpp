// The host's listener, shared by every platform's implementation.
#include "events_internal.hpp"

#include <proc/events.hpp>

namespace proc {

static std::function<void(const StartEvent &)> &listener() {
    static std::function<void(const StartEvent &)> instance;
    return instance;
}

void set_event_listener(std::function<void(const StartEvent &)> l) { listener() = std::move(l); }

void report_start(const char *program, const char *const argv[], bool waited, proc_status status,
                  int exit_code) {
    if (!listener()) return;
    StartEvent e;
    e.program = program ? program : "";
    for (int i = 1; argv && argv[i]; ++i) e.arguments.emplace_back(argv[i]);
    e.waited = waited;
    e.status = status;
    e.exit_code = exit_code;
    listener()(e);
}

}  // namespace proc

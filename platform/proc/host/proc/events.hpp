// What the host hears from the process layer: every program start, with
// the program that ran, its arguments and how it ended. The libraries never
// see this; it is how a rehearsal shows which outside program ran for what.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "proc/process.h"

// A start as one module tells another: C types only, since each module has
// a C++ runtime of its own.
struct proc_start_note {
    const char *program;       // the file that ran, or the name asked for when none was found
    const char *const *argv;   // argv[0] onwards, ending with NULL
    int waited;
    int status;                // a proc_status
    int exit_code;
};

namespace proc {

struct StartEvent {
    std::string program;                 // the file that ran, or the name asked for when none was found
    std::vector<std::string> arguments;  // argv[1] onwards, as passed
    bool waited = false;                 // proc_run_and_wait rather than proc_start_detached
    proc_status status = PROC_OK;
    int exit_code = 0;                   // for a waited start that ended normally (or its signal)
};

// One listener at a time; an empty function stops the events.
void set_event_listener(std::function<void(const StartEvent &)> listener);

// On Windows the process layer travels inside each deliverable, and a
// deliverable's copy has no listener of its own: it tells the host program
// instead, through the C function the host exports under this name, when
// the host has one (a server has not). The host's function passes the note
// on with hear_start.
const char HOST_LISTENER_EXPORT[] = "proc_host_heard_start";
void hear_start(const proc_start_note &note);

}  // namespace proc

// What the host hears from the process layer: every program start, with
// the program that ran, its arguments and how it ended. The libraries never
// see this; it is how a rehearsal shows which outside program ran for what.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "proc/process.h"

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

}  // namespace proc

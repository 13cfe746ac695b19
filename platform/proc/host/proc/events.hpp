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
    const char *program;      // the file that ran, or the name asked for when none was found
    const char *const *argv;  // argv[0] onwards, ending with NULL
    int waited;
    int status;  // a proc_status
    int exit_code;
    int outlived_limit;  // ended by the layer at the host's wait limit
};

namespace proc {

struct StartEvent {
    std::string program;                 // the file that ran, or the name asked for when none was found
    std::vector<std::string> arguments;  // argv[1] onwards, as passed
    bool waited = false;                 // proc_run_and_wait rather than proc_start_detached
    proc_status status = PROC_OK;
    int exit_code = 0;            // for a waited start that ended normally (or its signal)
    bool outlived_limit = false;  // still running at the host's wait limit, and ended there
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

// ---- stand-ins for scripts, for hosts on Windows ---------------------------------

// A rehearsal host lays out jobs of the script host beside stand-in
// programs that do their work; where a machine's script host cannot run
// such a job, the job would not run at all. So before the layer hands a
// script it found to the script host, it asks the host program, through the
// C function exported under this name (a server exports none):
//
//   int proc_host_stand_in(const wchar_t *script, wchar_t *program, size_t size)
//
// `script` is the file found. 0: the host has no program for it, and the
// script host runs it. 1: `program` (`size` units, terminator included)
// holds the path of the program to start in its place, directly, with the
// same arguments. Any other answer, or a path without its terminator in
// `size`, starts nothing (PROC_NOT_STARTED). The start's event names the
// script, as the libraries asked for it.
const char HOST_STAND_IN_EXPORT[] = "proc_host_stand_in";

// ---- limits on waited programs, for hosts ----------------------------------------

// How long each waited start of the libraries may run, in milliseconds (0,
// the default: no limit). While a limit is set, a waited program runs in a
// process group of its own (on Windows a job object of its own), and one
// still running at the limit is ended there with everything in its group:
// the library's call returns as for a program ended by SIGKILL (on Windows
// with exit code 1), and the start's event says that the limit ended it.
// The host's own setting serves the deliverables' copies of the layer on
// Windows through the export below.
void set_wait_limit(long milliseconds);
long wait_limit();
const char HOST_WAIT_LIMIT_EXPORT[] = "proc_host_wait_limit";

// A host's own waited start: argv as for proc_run_and_wait, the program in
// a process group (job object) of its own, waited for at most `limit_ms`
// (0: as long as it runs). Whatever is left in the group when the program
// has ended, or when the limit is reached, is ended as well. Not told to the
// listener.
struct GroupEnd {
    proc_status status = PROC_NOT_STARTED;
    int exit_code = 0;            // as proc_run_and_wait gives it
    bool outlived_limit = false;  // ended at the limit
};
GroupEnd run_in_own_group(const char *const argv[], long limit_ms);

// Ends every program now running in a group of its own (through
// run_in_own_group or under a wait limit) with its group, and every one
// started so from now on: for a host's handler of SIGINT and SIGTERM, in
// which it is safe to call (on Windows: a console control handler).
void end_all_groups();

// A group the host started in its own way, ended with the others by
// end_all_groups while it is enlisted (`id` as a group's: on POSIX its
// leader's pid). enlist gives the slot for delist, or -1 when the table is
// full; a group enlisted after end_all_groups is ended at once.
int enlist_group(long long id);
void delist_group(int slot);

#ifndef _WIN32
// A host's own work in a child of this process (POSIX: there is no fork on
// Windows): the child, in a process group of its own, runs `work` and ends
// with what it returns (70 when it throws), without the exit handlers; on
// Linux it also ends when this process does. `started` is told the child's
// pid (its group's id) as soon as it runs. Waited for at most `limit_ms`
// (0: as long as it runs), and ended with its group as run_in_own_group
// ends its program. The caller has no other threads: the child runs on
// from the fork.
GroupEnd run_forked_in_own_group(const std::function<int()> &work, long limit_ms,
                                 const std::function<void(long long)> &started = {});
#endif

}  // namespace proc

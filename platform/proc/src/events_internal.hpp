// Inside the process layer: telling the host's listener of a start.
#pragma once

#include "proc/process.h"
#include <proc/events.hpp>

namespace proc {

// `program` is the file started, or the name asked for when none was found.
void report_start(const char *program, const char *const argv[], bool waited, proc_status status, int exit_code,
                  bool outlived_limit = false);

// The limit for the libraries' waited starts: the host's (set_wait_limit),
// on Windows asked of the host program when this copy of the layer has none.
long effective_wait_limit();

// The programs running in groups of their own, for end_all_groups
// (enlist_group, delist_group in proc/events.hpp): a fixed table that a
// signal handler may read. `id` is the group's (on POSIX the program's pid,
// on Windows the job's handle).

}  // namespace proc

// Inside the process layer: telling the host's listener of a start.
#pragma once

#include "proc/process.h"

namespace proc {

// `program` is the file started, or the name asked for when none was found.
void report_start(const char *program, const char *const argv[], bool waited, proc_status status,
                  int exit_code);

}  // namespace proc

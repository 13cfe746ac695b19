// The statuses' descriptions, the same on every platform.
#include "proc/process.h"

// Turns a status into a fixed English string; a value that matches no case falls through to the
// last return, so the caller never gets null.
extern "C" const char *proc_status_text(proc_status status) {
    switch (status) {
    case PROC_OK: return "ok";
    case PROC_NOT_STARTED: return "program could not be started";
    case PROC_ENDED_BY_SIGNAL: return "program ended by a signal";
    case PROC_WAIT_FAILED: return "end of program could not be observed";
    case PROC_NOT_FOUND: return "not found";
    case PROC_BUFFER_TOO_SMALL: return "buffer too small";
    case PROC_BAD_ARGUMENT: return "bad argument";
    }
    return "unknown status";
}

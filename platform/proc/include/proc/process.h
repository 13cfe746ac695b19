// process.h - starting outside programs and reading the environment.
//
// The extension libraries start their stamping programs and the dashboard
// through this one narrow C interface, so that the code calling it is the same
// on every platform and only the implementation beside it changes (POSIX and
// Windows). Programs are always started directly, never through a command
// interpreter: each argument reaches the program exactly as given, whatever it
// contains.
//
// On Windows texts are in the server's code page, GBK (936): arguments,
// names and values are converted to and from UTF-16, and a text that is not
// GBK starts nothing (PROC_NOT_STARTED) and finds nothing (PROC_NOT_FOUND).
// Each argument is quoted on the command line by the rules of the Microsoft
// C runtime, which splits it back. A script (.wsf, .js, .vbs) is run by the
// system folder's console script host, cscript.exe, in batch mode; a batch
// file (.bat, .cmd), which only a command interpreter runs, is neither found
// nor started.
// No program ends by a signal there: every end is an exit code.
#ifndef PROC_PROCESS_H
#define PROC_PROCESS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum proc_status {
    PROC_OK = 0,                // done; for a waited start the program ended normally
    PROC_NOT_STARTED = 1,       // the program is missing, not executable or not loadable
    PROC_ENDED_BY_SIGNAL = 2,   // started, then ended by a signal (no exit code)
    PROC_WAIT_FAILED = 3,       // started, but its end could not be observed
    PROC_NOT_FOUND = 4,         // no such program on the search path, or no such variable
    PROC_BUFFER_TOO_SMALL = 5,  // the caller's buffer cannot hold the answer
    PROC_BAD_ARGUMENT = 6       // a required pointer is missing or argv is empty
} proc_status;

// Starts argv[0] with the arguments argv[0..] (the list ends with NULL) and
// waits until it ends. A name without a directory part is looked up on PATH
// with proc_find_program. On PROC_OK *exit_code is the program's exit code; on
// PROC_ENDED_BY_SIGNAL it is the number of the signal. A program that cannot be
// started gives PROC_NOT_STARTED, never an exit code.
proc_status proc_run_and_wait(const char *const argv[], int *exit_code);

// Starts a program like proc_run_and_wait but returns as soon as the program
// has been started; the caller never waits for it and no ended child is left
// behind in the calling process. On Windows its window is hidden and it gets
// none of the caller's standard handles: the one program started so is the
// dashboard, which runs on the server host and outlives the call.
proc_status proc_start_detached(const char *const argv[]);

// Writes into path (size bytes, terminator included) the file that starting
// name would run: the first executable regular file name in the directories of
// PATH, or name itself when it holds a "/". An empty PATH entry stands for the
// current directory. Without PATH nothing is found.
//
// On Windows PATH's entries are separated by ";" and may stand in quotes; an
// empty entry names no folder (the current one is never searched); a name
// holds a folder when it has a "\\", "/" or ":"; a name without extension
// means NAME.exe; any file that is not a folder counts.
proc_status proc_find_program(const char *name, char *path, size_t size);

// Copies the value of the environment variable name into value (size bytes,
// terminator included). When length is not NULL it receives the length of the
// value without terminator, also on PROC_BUFFER_TOO_SMALL, so the caller can
// size its buffer; value then holds the empty text (when size > 0), never a
// cut value. A variable that is not set gives PROC_NOT_FOUND.
proc_status proc_get_env(const char *name, char *value, size_t size, size_t *length);

// A short English description of a status, for console lines.
const char *proc_status_text(proc_status status);

#ifdef __cplusplus
}
#endif

#endif
